// Solve hand-over of the completing call: the wait, the driver, and the
// read-back of the results from PAR5.DAT into the host's arguments.
//
// The host only learns the outcome from RESV: every level that has no
// result (the run was incomplete, the driver could not finish it, or the
// read-back failed) comes back as 37.0, never with an older value, and XRES
// keeps no earlier results at the run's result positions.

#include "handover.hpp"

#include <algorithm>

#include "driver.hpp"
#include "errcodes.hpp"
#include "fmt.hpp"
#include "handoff.hpp"
#include "lines.hpp"
#include "marks.hpp"
#include "platform.hpp"

namespace kav::decomp {

using solver::NLEV;

int32_t stale_positions(const EntryState& e) {
    int32_t n = 0;
    for (int32_t k = 0; k < solver::NPROB; ++k) n += e.NCOL[k] > 2 ? e.NCOL[k] - 2 : 0;
    return std::min(n, e.xres_cols);
}

void no_results(double* RESV, double* XRES, int32_t positions) {
    for (int32_t l = 0; l < NLEV; ++l) RESV[l] = err::STNONE;
    for (int64_t q = 0; q < int64_t{positions} * NLEV; ++q) XRES[q] = 0.0;
}

void solve_handover(DecompState& ds, int16_t* IFLAG, double* RESV, double* XRES) {
    EntryState& e = ds.ent;
    if (!e.run_ok) {
        // An earlier call of the run ended with an error or a stop: the
        // hand-off files are incomplete, so there is nothing to solve.
        if (e.fail_ierr != 0)
            ds.pnt.write(fmt::lines::error_line(), {e.fail_kprob, e.fail_ierr});
        else
            ds.pnt.write(fmt::lines::banner3(), {e.fail_stop});
        e.IERR = e.fail_ierr;
        no_results(RESV, XRES, stale_positions(e));
        return;
    }

    sleep_ms(e.wait_ms);
    decomp(ds);

    int st = e.par5.open(data_path("C:\\KAV\\PAR5.DAT"), BinUnit::Mode::sequential, BinUnit::Access::read);
    if (st != 0) {
        ds.pnt.write(fmt::lines::status_line(), {static_cast<int32_t>(st)});
        e.IERR = err::OPEN_PAR5_AFTER;
        ds.pnt.write(fmt::lines::error_line(), {e.KPROB, e.IERR});
        no_results(RESV, XRES, stale_positions(e));
        return;
    }
    handoff::In in{e.par5};
    const int16_t flag = in.get<int16_t>();
    if (!in.bad()) *IFLAG = flag;
    handoff::ResultsHead head{};
    handoff::get(in, head);
    // The count must be the one the run's subproblems give, or the values
    // would not fit the host's result array.
    int32_t expect = 0;
    const int32_t nsub = e.NSUB < 0 ? 0 : (e.NSUB > solver::NPROB ? solver::NPROB : e.NSUB);
    for (int32_t k = 0; k < nsub; ++k) expect += e.NCOL[k] - 2;
    if (in.bad() || head.NVRES != expect) {
        e.IERR = err::STORE_OR_SEEK;
        ds.pnt.write(fmt::lines::error_line(), {mark::ALL_PROBLEMS, e.IERR});
        no_results(RESV, XRES, stale_positions(e));
        return;
    }
    for (int32_t l = 0; l < NLEV; ++l) RESV[l] = head.RESV[l];
    e.xres_cols = std::max(e.xres_cols, int32_t{head.NVRES});
    const int32_t nl = e.NLEVEL + 1 < 1 ? 1 : (e.NLEVEL + 1 > NLEV ? NLEV : e.NLEVEL + 1);
    for (int32_t l = 1; l <= nl; ++l) {
        for (int32_t j = 1; j <= head.NVRES; ++j) {
            const double x = in.get<double>();
            if (in.bad()) {
                e.IERR = err::READ_RESULT;
                ds.pnt.write(fmt::lines::error_line(), {mark::ALL_PROBLEMS, e.IERR});
                no_results(RESV, XRES, stale_positions(e));
                return;
            }
            XRES[static_cast<int64_t>(j - 1) * NLEV + (l - 1)] = x;
        }
    }
}

}  // namespace kav::decomp
