// Set-up pieces of the decomposition that the library's driver and kavmpi
// share: the scaling of a subproblem tableau, the master tableau of a level
// and the place of a sensitivity increment.
#include "setup.hpp"

#include <cmath>
#include <vector>

#include "errcodes.hpp"
#include "labels.hpp"
#include "lines.hpp"
#include "marks.hpp"
#include "kernel.hpp"
#include "master.hpp"

namespace kav::solver {

namespace {

// A row scale below ROW_SMALL is divided by ROW_SHRINK: rows of small
// magnitudes are scaled up rather than down.
constexpr double ROW_SMALL = 100.0;
constexpr double ROW_SHRINK = 1000.0;

// Smallest and largest magnitude above ATINY (0.001) of a row or column.
struct Range {
    double lo, hi;
    // Widens the range by |v| when |v| is above 0.001 (smaller entries do
    // not count).
    void take(double v) {
        const double a = std::fabs(v);
        if (a > kernel::ATINY) {
            if (a < lo) lo = a;
            if (a > hi) hi = a;
        }
    }
    // Something was taken (the range starts empty, lo = BIG > hi = -BIG,
    // whatever BIG the program uses).
    bool found() const { return hi >= lo; }
};

}  // namespace

bool scale_tableau(State& fam, int32_t k) {
    SolverState& sv = fam.sv;
    const int32_t m = sv.M, n = sv.N;
    if (m < 1 || n < 1) {  // no entry: the objective row has no range
        sv.IERR = err::NO_MAGNITUDE;
        return false;
    }
    // Smallest and largest magnitude of every row, in one sweep down the
    // columns (the same in any order).
    std::vector<double> lo(static_cast<size_t>(m)), hi(static_cast<size_t>(m));
    kernel::Tableau tb{&sv.t(1, 1), sv.ldt(), static_cast<int16_t>(m), static_cast<int16_t>(n), nullptr, nullptr};
    kernel::row_ranges(tb, fam.pf.kc.big, lo.data(), hi.data());
    auto found = [](double l, double h) { return h >= l; };
    if (!found(lo[0], hi[0])) {
        sv.IERR = err::NO_MAGNITUDE;
        return false;
    }
    sv.OSCL[k] = std::sqrt(hi[0] * lo[0]);
    // Rows 2.. up to the first without a range are scaled, as a pass row
    // after row would leave them before it stopped there.
    int32_t end = m + 1;
    for (int32_t i = 2; i <= m; ++i) {
        if (!found(lo[i - 1], hi[i - 1])) {
            end = i;
            break;
        }
        double s = std::sqrt(hi[i - 1] * lo[i - 1]);
        if (s < ROW_SMALL) s = s / ROW_SHRINK;
        sv.RSCL[k][i] = s;
    }
    const double oscl = sv.OSCL[k];
    const double* rscl = sv.RSCL[k];
    if (end > m) sv.CSCL[k][1] = 1.0;
    // Column by column: the rows' quotients, then (all rows having a range)
    // the column's own scale over them and its quotients.
    for (int32_t j = 1; j <= n; ++j) {
        double* tj = &sv.t(1, j);
        tj[0] = -tj[0] / oscl;
        double clo, chi;
        kernel::divide_range(tj + 1, rscl + 2, end - 2, fam.pf.kc.big, clo, chi);
        if (end <= m || j == 1) continue;
        Range r{clo, chi};
        r.take(tj[0]);
        const double s = r.found() ? std::sqrt(r.hi * r.lo) : 1.0;
        sv.CSCL[k][j] = s;
        kernel::divide_all(tj, m, s);
    }
    if (end <= m) {
        sv.IERR = err::NO_MAGNITUDE;
        return false;
    }
    return true;
}

void setup_master(State& fam) {
    const Problem& pb = fam.pb;
    SolverState& sv = fam.sv;
    MasterState& ms = fam.ms;
    ms.NROWM = static_cast<int16_t>(pb.NSUB + pb.NCROW - 1);
    for (int32_t i = 1; i <= ms.NROWM; ++i) ms.tm(i, 1) = 0.0;
    ms.ICOLM[1] = 0;
    ms.IROWM[1] = 0;
    ms.IROWMS[1] = 0;
    for (int32_t i = 2; i <= pb.NSUB + 1; ++i) {
        ms.tm(i, 1) = 1.0;
        ms.IROWM[i] = -(lbl::CONV + (i - 1));
    }
    for (int32_t i = pb.NSUB + 2; i <= ms.NROWM; ++i) {
        ms.tm(i, 1) = sv.RHSC[i - pb.NSUB];
        ms.IROWM[i] = 1 - i;
    }
    for (int32_t i = 2; i <= ms.NROWM; ++i) ms.IROWMS[i] = ms.IROWM[i];
    ms.NCOLM = 1;
    for (int32_t k = 0; k <= NPROB; ++k) sv.PIC[k] = 0.0;
    for (int32_t i = 0; i <= LDC; ++i) sv.PIM[i] = 0.0;
}

bool increment_place(int16_t c, int16_t r, int32_t m, int32_t n, int32_t& row, int32_t& col) {
    col = c == 0 ? 1 : (c < lbl::ZO ? c + 1 : c - lbl::ZO + 1);
    row = r == 0 ? 1 : (-r < lbl::EQ ? 1 - r : -r - lbl::EQ + 1);
    return col >= 1 && col <= n && row >= 1 && row <= m;
}

}  // namespace kav::solver
