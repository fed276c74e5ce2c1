// DECOMP: the solver proper of the decomposition build.
//
// Every sensitivity level is a pass of its own: the hand-off files are
// opened and read from their start, each subproblem tableau is rebuilt,
// changed by the level's increments, scaled and put into the tableau store,
// the master is built from the convexity rows and the common resources, and
// the search runs.  Between levels the files are closed and the driver
// waits 500 ms.  Every way out ends in the final output, which writes the
// results behind the flag word of PAR5.DAT.
//
// Every count read from the hand-off files is checked against the capacity
// it fills before anything is stored: PAR1/PAR2 problems give 120, PAR3
// problems 130, packed-matrix data 140.

#include "driver.hpp"

#include <algorithm>
#include <cmath>

#include "branch.hpp"
#include "branch_stack.hpp"
#include "cycle.hpp"
#include "decomp_state.hpp"
#include "errcodes.hpp"
#include "handoff.hpp"
#include "lines.hpp"
#include "marks.hpp"
#include "packed.hpp"
#include "select.hpp"
#include "setup.hpp"
#include "store.hpp"

namespace kav::decomp {

namespace {

using namespace solver;

// Waits of the driver: before each level and at the end of the solve (the
// time the files of the original platform needed to settle).
constexpr int32_t LEVEL_WAIT_MS = 500;
// Banner lines written at the end of a solve.
constexpr int32_t END_MARKS = 100;

// How a step of the driver ends.
enum class Flow {
    go,          // carry on
    level_end,   // the search of the level is over
    final_out,   // straight to the final output
    error_exit,  // banner 7 a hundred times, error line with the subproblem
    error_line,  // error line with 777
};

int16_t levels(const Problem& pb) {
    int32_t l = pb.NLEVEL + 1;
    return static_cast<int16_t>(l < 1 ? 1 : (l > NLEV ? NLEV : l));
}

void status(DecompState& ds, std::initializer_list<fmt::Item> items) {
    ds.pnt.write(fmt::lines::status_line(), items);
}

void close_units(DriverState& drv) {
    BinUnit* u[] = {&drv.par1, &drv.par2, &drv.par3, &drv.par5, &drv.tab0, &drv.tab,
                    &drv.itab0, &drv.itab, &drv.tab20, &drv.tab2, &drv.itab20, &drv.itab2};
    for (BinUnit* x : u) x->close();
}

// Opens a unit on a file of the data directory (the hand-off files only for
// reading); a failure prints its status and stores `code`.
bool open_unit(DecompState& ds, BinUnit& u, const char* name, int16_t code,
               BinUnit::Access access = BinUnit::Access::update) {
    int st = u.open(data_path(name), BinUnit::Mode::sequential, access);
    if (st != 0) {
        status(ds, {static_cast<int32_t>(st)});
        ds.sv.IERR = code;
        return false;
    }
    return true;
}

// Lines of the library's driver alone.
const fmt::Format& f_caused_total() {
    static const fmt::Format f(
        "(/7HPROBLEM,I4,13H AT ITERATION,I6,60H CAUSED TOTAL SOLUTION TO BE < BIG, INFEASIBLE, OR UNBOUNDED)");
    return f;
}
const fmt::Format& f_total_iter_prob() {
    static const fmt::Format f("(/37HTOTAL NUMBER OF ITERATIONS OF PROBLEM,I2, 2H =,I7/)");
    return f;
}
const fmt::Format& f_total_iter_master() {
    static const fmt::Format f("(/47HTOTAL NUMBER OF ITERATIONS OF MASTER PROBLEM  =,I7/)");
    return f;
}

// ---- PAR1.DAT ------------------------------------------------------------

Flow read_par1_header(DecompState& ds) {
    Problem& pb = ds.pb;
    SolverState& sv = ds.sv;
    DriverState& drv = ds.drv;
    handoff::In r{drv.par1};
    handoff::get(r, pb.header());
    const bool fits = header_fits(pb);
    if (r.bad() || !fits) {
        if (!fits) {  // keep the final output inside the tables
            pb.NSUB = 0;
            pb.NLEVEL = 0;
        }
        sv.IERR = err::READ_PAR12;
        return Flow::error_line;
    }
    handoff::In f{drv.par5};
    drv.PAR5FL = f.get<int16_t>();
    if (f.bad()) {
        sv.IERR = err::READ_PAR5_FLAG;
        return Flow::error_line;
    }
    drv.PAR5RD = true;
    ds.pnt.write(fmt::lines::banner5(), {mark::START});
    ds.pnt.write(fmt::lines::input_header(), {pb.NSUB, pb.NLEVEL});
    return Flow::go;
}

Flow read_par1_rest(DecompState& ds) {
    handoff::In r{ds.drv.par1};
    ds.pb.read_par1_parts(r, [](Par1Part) { return true; });
    if (r.bad()) {
        ds.sv.IERR = err::READ_PAR12;
        return Flow::error_line;
    }
    return Flow::go;
}

// ---- subproblem set-up ------------------------------------------------------

Flow read_par2(DecompState& ds, int32_t k) {
    Problem& pb = ds.pb;
    SolverState& sv = ds.sv;
    DriverState& drv = ds.drv;
    handoff::In r{drv.par2};
    for (int32_t j = 1; j <= pb.NCRES; ++j) {
        handoff::ResourceCaps c{};
        handoff::get(r, c);
        pb.set_caps(k, j, c);
    }
    for (int32_t j = 1; j <= pb.NCRES; ++j) {
        handoff::ResourcePlaces q{};
        handoff::get(r, q);
        pb.set_places(k, j, q);
    }
    handoff::ProblemRecord pr{};
    handoff::get(r, pr);
    const int16_t m = pr.NROW, n = pr.NCOL;
    int64_t nvres = drv.NVSUM + static_cast<int64_t>(n) - 2;
    if (r.bad() || !record_fits(pb, pr) || nvres > MAXVRES) {
        sv.IERR = err::READ_PAR12;
        return Flow::error_line;
    }
    pb.set_record(k, pr);
    sv.M = m;
    sv.N = n;
    for (int32_t q = 1; q <= NCLASS; ++q) {
        handoff::RowClass c{};
        handoff::get(r, c);
        pb.set_row_class(k, q, c);
    }
    r.get_n(&sv.IROW[1], m);
    r.get_n(&sv.ICOL[1], n);
    if (r.bad()) {
        sv.IERR = err::READ_PAR12;
        return Flow::error_line;
    }
    drv.NVSUM = static_cast<int32_t>(nvres);
    return Flow::go;
}

Flow read_par3(DecompState& ds, int32_t k) {
    Problem& pb = ds.pb;
    SolverState& sv = ds.sv;
    DriverState& drv = ds.drv;
    handoff::In r{drv.par3};
    const int32_t nl = pb.NLEVEL + 1;
    for (int32_t j = 1; j <= pb.NCRES; ++j)
        for (int32_t l = 1; l <= nl; ++l) {
            handoff::LevelCaps c{};
            handoff::get(r, c);
            pb.set_level_caps(k, j, l, c);
        }
    int16_t ninc[NLEV + 1] = {};
    for (int32_t l = 1; l <= nl; ++l) {
        ninc[l] = r.get<int16_t>();
        if (ninc[l] < 0 || ninc[l] > MAXINC) {
            sv.IERR = err::READ_PAR3;
            return Flow::error_line;
        }
    }
    // Level 1 of the file is the rerun's list: it is kept only when the
    // PAR5 flag asks for one level; otherwise levels 2.. keep their own.
    const bool one_level = drv.PAR5FL != 0;
    for (int32_t l = 1; l <= nl; ++l) {
        const bool keep = one_level ? (l == 1) : (l >= 2);
        pb.NINC[k][l] = keep ? ninc[l] : int16_t{0};
        for (int32_t i = 1; i <= ninc[l]; ++i) {
            handoff::Increment inc{};
            handoff::get(r, inc);
            if (keep) pb.set_increment(k, l, i, inc);
        }
    }
    if (r.bad()) {
        sv.IERR = err::READ_PAR3;
        return Flow::error_line;
    }
    return Flow::go;
}

// Rebuild a packed matrix into `a` (leading dimension lda).  Returns 0, 140
// (read error) or 2 (counts differ: the caller prints the count line).
int16_t rebuild(BinUnit& vals, BinUnit& runs, double* a, int32_t lda, int32_t m, int32_t n, int32_t nnz,
                int32_t nzero, int32_t nixb, packed::UnpackResult& res) {
    packed::FileValueSource vs{vals};
    packed::FileRunSource rs{runs};
    res = packed::unpack(a, lda, m, n, vs, rs, nixb);
    if (res.status != packed::UnpackStatus::ok) return err::READ_TAB;
    if (res.values != nnz || res.zeros != nzero || static_cast<int64_t>(res.values) + res.zeros != int64_t{m} * n)
        return err::COUNTS_READ;
    return err::NONE;
}


Flow setup_subproblem(DecompState& ds, int32_t k) {
    const Problem& pb = ds.pb;
    SolverState& sv = ds.sv;
    MasterState& ms = ds.ms;
    DriverState& drv = ds.drv;
    sv.KCUR = static_cast<int16_t>(k);
    Flow f = read_par2(ds, k);
    if (f != Flow::go) return f;
    f = read_par3(ds, k);
    if (f != Flow::go) return f;
    const int32_t m = sv.M, n = sv.N;

    packed::UnpackResult res;
    int16_t code = rebuild(drv.tab0, drv.itab0, &sv.t(1, 1), sv.ldt(), m, n, pb.NNZK[k], pb.NZEROK[k], pb.NIXBK[k], res);
    if (code == err::READ_TAB) {
        sv.IERR = err::READ_TAB;
        return Flow::error_line;
    }
    if (code == err::COUNTS_READ) {
        ds.pnt.write(fmt::lines::banner5(), {mark::TABLEAU_REBUILD});
        status(ds, {int32_t{k}, pb.NNZK[k], res.values, pb.NZEROK[k], res.zeros, res.values + res.zeros,
                    int32_t{m}, int32_t{n}});
        sv.IERR = err::COUNTS_READ;
        ds.pnt.write(fmt::lines::error_line(), {static_cast<int16_t>(k), err::COUNTS_READ});
        return Flow::final_out;
    }
    code = rebuild(drv.tab20, drv.itab20, sv.ACPL.data(), sv.ldc(), pb.NCROW, n, pb.NNZC[k], pb.NZEROC[k], pb.NIXBC[k], res);
    if (code == err::READ_TAB) {
        sv.IERR = err::READ_TAB;
        return Flow::error_line;
    }
    if (code == err::COUNTS_READ) {
        ds.pnt.write(fmt::lines::banner5(), {mark::COUPLING_REBUILD});
        status(ds, {int32_t{k}, pb.NNZC[k], res.values, pb.NZEROC[k], res.zeros, int32_t{pb.NCROW}, int32_t{n}});
        sv.IERR = err::COUNTS_READ;
        ds.pnt.write(fmt::lines::error_line(), {static_cast<int16_t>(k), err::COUNTS_READ});
        return Flow::final_out;
    }
    if (k == 1)
        for (int32_t r = 1; r <= pb.NCROW; ++r) sv.RHSC[r] = sv.acpl(r, 1);

    // Increments of the level.
    const int32_t l = sv.LEVEL;
    if (l > 1 || drv.PAR5FL == 1) {
        for (int32_t i = 1; i <= pb.NINC[k][l]; ++i) {
            int32_t row, col;
            if (!increment_place(pb.INCCOL[k][l][i], pb.INCROW[k][l][i], m, n, row, col)) {
                sv.IERR = err::READ_PAR3;
                return Flow::error_line;
            }
            const double x = pb.DINC[k][l][i];
            sv.t(row, col) = sv.t(row, col) + x;
            if (row == 1) sv.acpl(1, col) = sv.acpl(1, col) + x;
        }
    }

    sv.IROW[1] = 0;
    sv.ICOL[1] = 0;
    if (!scale_tableau(ds.fam, k)) return Flow::error_exit;

    for (int32_t j = 1; j <= n; ++j) sv.ICOLSV[j] = sv.ICOL[j];
    sv.NSV = static_cast<int16_t>(n);
    sv.NPIV = 0;
    sv.SCLOUT = 0;  // no COLRNG has seen the scaled tableau
    StoreWork w = store_view(ds, k);
    sv.IERR = packtb(ds.store, w, STORE_COPY_SETUP, static_cast<int16_t>(k), ds.pnt);
    if (sv.IERR != 0) return Flow::error_exit;

    if (pb.first_kind(k)) {
        for (int32_t lv = 1; lv <= pb.NLEVEL + 1; ++lv) {
            ms.BESTL[lv] += pb.KR16[k];
            drv.BASEL[lv] += pb.KR16[k];
        }
    }
    return Flow::go;
}

// ---- search ------------------------------------------------------------------

Flow after_cycle(DecompState& ds) {
    switch (ds.ms.RCODE) {
        case RC_ERROR: return Flow::error_exit;
        case RC_STOP: return Flow::final_out;
        default: return Flow::go;
    }
}

Flow run_select(DecompState& ds) {
    SolverState& sv = ds.sv;
    sv.IERR = 0;
    select_branch(ds.fam);
    if (sv.IERR == 0) return Flow::go;
    if (sv.IERR == err::SELECT_NOT_IN_LIST) return Flow::error_exit;
    if (sv.IERR == err::NO_MAGNITUDE) return Flow::final_out;
    return Flow::error_line;
}

// The library's part in the branch-point search: BRANCH, CYCLE and SELECT
// on its one master problem, the two sides of a point one after the other,
// first on the side word the point carries.
class LibrarySearch final : public BranchProgram {
public:
    explicit LibrarySearch(DecompState& ds) : ds_(ds), l_(ds.sv.LEVEL) {}

    Flow why = Flow::go;  // what ended the search early

    bool root(Side& s) override;
    bool sides(int32_t o, Side& first, Side& second) override;
    double best() const override { return ds_.ms.BESTL[l_]; }
    // OBJL(LEVEL) holds the value of the side followed: the next cycle's
    // continuous-solution line prints it when no proposal enters.
    void follow(double obj) override { ds_.ms.OBJL[l_] = obj; }
    void closed_line() override { ds_.pnt.write(f_caused_total(), {mark::ALL_PROBLEMS, ds_.ms.NITMC}); }

private:
    bool side(int32_t o, Side& s);
    bool go(Flow f) {
        why = f;
        return f == Flow::go;
    }

    DecompState& ds_;
    const int32_t l_;
};

bool LibrarySearch::root(Side& s) {
    ds_.drv.INTFL[l_] = 0;
    cycle(ds_);
    if (!go(after_cycle(ds_))) return false;
    s.closed = ds_.ms.RCODE == RC_INFEASIBLE;
    if (s.closed) return true;
    if (ds_.drv.INTFL[l_] == 0) {
        if (!go(run_select(ds_))) return false;
        s.next = candidate_at(ds_.sv, 2);
    }
    s.whole = ds_.drv.INTFL[l_];
    s.obj = ds_.ms.OBJL[l_];
    return true;
}

bool LibrarySearch::sides(int32_t o, Side& first, Side& second) {
    SolverState& sv = ds_.sv;
    first.word = sv.IBOTH[o];
    if (!side(o, first)) return false;
    sv.IBOTH[o] = sv.IBOTH[o] == 0 ? 1 : 0;
    second.word = sv.IBOTH[o];
    return side(o, second);
}

// One side of point o: BRANCH (problems of the first kind), CYCLE, SELECT.
bool LibrarySearch::side(int32_t o, Side& s) {
    const Problem& pb = ds_.pb;
    SolverState& sv = ds_.sv;
    MasterState& ms = ds_.ms;
    ds_.drv.INTFL[l_] = 0;
    ms.RCODE = RC_DONE;
    sv.IERR = 0;
    const int32_t p = sv.IBPPRB[o];
    if (p >= 1 && p <= pb.NSUB && pb.first_kind(p)) {
        branch(ds_.fam);
        if (sv.IERR != 0) return go(Flow::error_line);
    }
    if (ms.RCODE != RC_INFEASIBLE) {
        cycle(ds_);
        if (!go(after_cycle(ds_))) return false;
        if (ms.RCODE == RC_DONE && ds_.drv.INTFL[l_] == 0) {
            if (!go(run_select(ds_))) return false;
            s.next = candidate_at(sv, o + 1);
        }
    }
    s.closed = ms.RCODE == RC_INFEASIBLE;
    s.whole = ds_.drv.INTFL[l_];
    s.obj = ms.OBJL[l_];
    return true;
}

Flow search(DecompState& ds) {
    SolverState& sv = ds.sv;
    LibrarySearch lib(ds);
    BranchStack stack({sv.IBPPRB, sv.IBPVAR, sv.IBOTH, &sv.NBRPT}, ds.drv.SAVED, LIBRARY_BRANCH, ds.fam.pf, ds.pnt);
    switch (stack.run(lib)) {
        case SearchEnd::level: return Flow::level_end;
        case SearchEnd::limit: return Flow::final_out;
        case SearchEnd::stopped: break;
    }
    return lib.why;
}

// ---- level pass and final output -----------------------------------------------

Flow level_pass(DecompState& ds) {
    Problem& pb = ds.pb;
    SolverState& sv = ds.sv;
    MasterState& ms = ds.ms;
    DriverState& drv = ds.drv;
    for (int32_t k = 1; k <= NPROB; ++k) {
        sv.ITERK[k] = 0;
        sv.NPROP[k] = 0;
        for (int32_t l = 0; l <= NLEV; ++l) pb.NINC[k][l] = 0;
    }
    for (int32_t l = 1; l <= NLEV; ++l) {
        ms.BESTL[l] = 0.0;
        drv.BASEL[l] = 0.0;
    }
    sv.KCUR = 0;
    sv.NBRPT = 1;
    sv.IBPPRB[1] = 0;
    sv.IBPVAR[1] = 0;
    sv.IBOTH[1] = 0;
    // NVRES keeps the count of the last complete set-up, so that a level
    // that fails leaves the results of the earlier levels readable.
    drv.NVSUM = 0;
    drv.PAR5RD = false;

    if (!open_unit(ds, drv.par1, "PAR1.DAT", err::OPEN_PAR1, BinUnit::Access::read)) return Flow::error_exit;
    if (!open_unit(ds, drv.par2, "PAR2.DAT", err::OPEN_PAR2, BinUnit::Access::read)) return Flow::error_exit;
    if (!open_unit(ds, drv.par3, "PAR3.DAT", err::OPEN_PAR3, BinUnit::Access::read)) return Flow::error_exit;
    if (!open_unit(ds, drv.par5, "PAR5.DAT", err::OPEN_PAR5)) return Flow::error_exit;
    Flow f = read_par1_header(ds);
    if (f != Flow::go) return f;
    f = read_par1_rest(ds);
    if (f != Flow::go) return f;
    if (!open_unit(ds, drv.tab0, "TAB0.DAT", err::OPEN_TAB, BinUnit::Access::read)) return Flow::error_exit;
    if (!open_unit(ds, drv.tab, "TAB.DAT", err::OPEN_TAB0)) return Flow::error_exit;
    if (!open_unit(ds, drv.itab0, "1TAB0.DAT", err::OPEN_ITAB, BinUnit::Access::read)) return Flow::error_exit;
    if (!open_unit(ds, drv.itab, "1TAB.DAT", err::OPEN_1TAB0)) return Flow::error_exit;
    if (!open_unit(ds, drv.tab20, "TAB20.DAT", err::OPEN_TAB, BinUnit::Access::read)) return Flow::error_exit;
    if (!open_unit(ds, drv.tab2, "TAB2.DAT", err::OPEN_TAB0)) return Flow::error_exit;
    if (!open_unit(ds, drv.itab20, "1TAB20.DAT", err::OPEN_ITAB, BinUnit::Access::read)) return Flow::error_exit;
    if (!open_unit(ds, drv.itab2, "1TAB2.DAT", err::OPEN_1TAB0)) return Flow::error_exit;
    for (int32_t k = 1; k <= pb.NSUB; ++k) {
        f = setup_subproblem(ds, k);
        if (f != Flow::go) return f;
    }
    ms.NVRES = static_cast<int16_t>(drv.NVSUM);
    ms.cover_xres(ms.NVRES);
    setup_master(ds.fam);
    return search(ds);
}

void final_output(DecompState& ds) {
    const Problem& pb = ds.pb;
    SolverState& sv = ds.sv;
    MasterState& ms = ds.ms;
    DriverState& drv = ds.drv;
    const int32_t nsub = pb.NSUB < 0 ? 0 : (pb.NSUB > NPROB ? NPROB : pb.NSUB);
    for (int32_t k = 1; k <= nsub; ++k)
        ds.pnt.write(f_total_iter_prob(), {static_cast<int16_t>(k), sv.ITERK[k]});
    ds.pnt.write(f_total_iter_master(), {ms.NITMAS});
    // Results go behind the 2-byte flag word, whole or not at all (the
    // read-back then finds no results); nothing is written when the file
    // did not open.
    if (drv.par5.is_open()) {
        const int16_t nvres = ms.NVRES < 0 ? int16_t{0} : ms.NVRES;
        handoff::write_results(drv.par5, &sv.RESV[1], nvres, levels(pb),
                               [&](int32_t l, int32_t i) { return ms.xres(l, i); });
    }
    close_units(drv);
    sleep_ms(LEVEL_WAIT_MS);
    for (int32_t i = 0; i < END_MARKS; ++i) ds.pnt.write(fmt::lines::banner5(), {mark::SOLVE_END});
}

}  // namespace

void decomp(DecompState& ds) {
    const Problem& pb = ds.pb;
    SolverState& sv = ds.sv;
    MasterState& ms = ds.ms;
    DriverState& drv = ds.drv;
    sv.LEVEL = 1;
    sv.NBRPT = 1;
    sv.IERR = 0;
    ms.NITMC = 0;
    ms.NITMAS = 0;
    ms.RCODE = RC_DONE;
    ms.NVRES = 0;
    drv.PAR5FL = 0;
    // A level that is not solved reports "no solution", never an old value.
    for (int32_t l = 0; l <= NLEV; ++l) sv.RESV[l] = err::STNONE;
    // The result table reads as zeros: each position is zeroed when the
    // solve first counts it (MasterState::cover_xres).
    ms.XZERO = 0;
    ds.pnt.open(data_path("C:\\KAV\\KAV100.PNT"));

    for (;;) {
        Flow f = level_pass(ds);
        if (f == Flow::level_end) {
            const int32_t l = sv.LEVEL;
            if (ms.BESTL[l] == drv.BASEL[l]) {
                ds.pnt.write(fmt::lines::no_mixed(), {});
                sv.RESV[l] = err::STNONE;
            }
            if (drv.PAR5FL == 1 || sv.LEVEL > pb.NLEVEL) break;
            sv.LEVEL = static_cast<int16_t>(sv.LEVEL + 1);
            ds.pnt.write(fmt::lines::sens_level(), {static_cast<int16_t>(sv.LEVEL - 1)});
            close_units(drv);
            sleep_ms(LEVEL_WAIT_MS);
            continue;
        }
        if (f == Flow::error_exit) {
            for (int32_t i = 0; i < END_MARKS; ++i) ds.pnt.write(fmt::lines::banner5(), {mark::ERROR_END});
            ds.pnt.write(fmt::lines::error_line(), {sv.KCUR, sv.IERR});
        } else if (f == Flow::error_line) {
            ds.pnt.write(fmt::lines::error_line(), {mark::ALL_PROBLEMS, sv.IERR});
        }
        break;
    }
    final_output(ds);
}

}  // namespace kav::decomp
