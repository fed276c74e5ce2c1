// The two programs that run the decomposition routines, the library and
// kavmpi, each bound to the routines as the program binds them (the
// library's one state; a kavmpi worker's solve and process 0's first
// master problem as kavmpi makes them), on the same scenarios: what each program must do and print in
// its own way, and what both share (tolerances, the objective scale, the
// guard against steps without progress).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datadir.hpp"
#include "decomp_state.hpp"
#include "mpi_state.hpp"
#include "pass.hpp"
#include "simplx.hpp"
#include "sub_builder.hpp"

namespace kav::test {
namespace {

constexpr int K = 3;

// What a program must show, as its description gives it.
struct Expect {
    const char* program;
    int32_t stop_at;     // the counted iteration since a fresh solve that stops a solve
    bool totals;         // SIMPLX adds its counted iterations to ITERK(K)
    int banner_digits;   // width of the number of the one-number (BANNER) line
    int problem_digits;  // width of the problem number of the error line
    int dump_words;      // numbers on the first line of the diagnostic dump
    const char* big;     // the ratio of a kind without a row (BIG) in the dump
    bool level_line;     // a printed proposal starts with "SENSITIVITY LEVEL"
    bool unplaced_line;  // a proposal entry without a place in the master is printed
};

const Expect PROGRAMS[] = {
    {"library", 1000, true, 5, 4, 6, "0.10000D+31", false, true},
    {"kavmpi", 501, false, 3, 5, 7, "0.10000+301", true, false},
};

std::string banner(const Expect& e, int n) {
    char b[64];
    std::snprintf(b, sizeof b, "BESM ELLAH EL RAHMAN EL RAHIM%*d", e.banner_digits, n);
    return b;
}
std::string error_line(const Expect& e, int k, int code) {
    char b[64];
    std::snprintf(b, sizeof b, "PROBLEM%*d ERROR CODE%3d", e.problem_digits, k, code);
    return b;
}

// The non-empty lines of a print file.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}
bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// One program's routines: SIMPLX's state, the master state of the column
// building, and the problem both read.
struct Bound {
    solver::State& sub;
    solver::State& master;
    solver::Problem& pb;
};

template <class F>
void for_each_program(F&& f) {
    {
        decomp::DecompState& ds = decomp::state();
        SCOPED_TRACE("library");
        f(PROGRAMS[0], Bound{ds.fam, ds.fam, ds.pb});
    }
    {
        auto st = std::make_unique<mpi::MpiState>();
        st->pb.NSUB = K;
        st->pb.NCROW = 3;
        st->pb.NZOTOT = 2;
        for (int i = 1; i <= 6; ++i) st->IEXT[i] = 16;
        mpi::size_problem(*st);
        mpi::make_worker_solve(*st);
        mpi::make_master_solves(*st);
        SCOPED_TRACE("kavmpi");
        f(PROGRAMS[1], Bound{st->sub->fam, st->master[1]->fam, st->pb});
    }
}

// Runs `what` with the routines printing into a file of its own; returns
// what they printed.
template <class F>
std::string printed(const TempDataDir& dir, solver::State& fam, const char* name, F&& what) {
    fam.pnt.open(dir.file(name));
    what();
    fam.pnt.close();
    return read_file(dir.file(name));
}

// Continuous columns x1..x6 and the weight, each xj held by a row of its
// own, and an eighth row with no entries that only the zeroing of COLRNG
// changes.  Each pair of columns sits on both sides of a threshold the two
// programs share: x1 ends 4e-6 below 1 and x2 6e-6 below (the snapping of
// proposal values, TOLPIV 5e-6); x3 and x4 gain 1 and use 0.99 and 1.01 of
// a resource priced at 1/30000 (OBJSCL 30000); x5 and x6 have reduced
// costs of -6e-8 and -4e-8 (TOLELM 5e-8); row 8 holds 6e-18 and 4e-18 in
// x4's and x6's columns (TOLZER 5e-18).
constexpr int PROBE_ROW = 8;
SubLp probe_lp() {
    SubLp p;
    p.nz = 0;
    p.ncol = 8;
    p.c = {0, 0, 1, 1, 1, 1, 0, 0, 0};
    const double cap[] = {1 - 4e-6, 1 - 6e-6, 1, 1, 1, 1};
    for (int r = 0; r < 7; ++r) {
        std::vector<double> a(9, 0.0);
        a[1] = r < 6 ? cap[r] : 1.0;
        if (r < 6) a[2 + r] = 1.0;
        p.a.push_back(a);
        p.type.push_back('L');
    }
    return p;
}
void load_probes(Bound& b) {
    solver::SolverState& s = b.sub.sv;
    load(s, b.pb, probe_lp(), K);
    b.pb.NCROW = 3;
    s.NPROP[K] = 1;
    s.PIM[2] = 1.0 / 30000.0;
    for (int j = 1; j <= 8; ++j) s.acpl(2, j) = s.acpl(3, j) = 0.0;
    s.acpl(2, 4) = 0.99;
    s.acpl(2, 5) = 1.01;
    s.acpl(1, 6) = 6e-8 * s.OSCL[K] * s.CSCL[K][6];
    s.acpl(1, 7) = 4e-8 * s.OSCL[K] * s.CSCL[K][7];
    s.t(PROBE_ROW, 1) = 1.0;
    s.t(PROBE_ROW, 5) = 6e-18;
    s.t(PROBE_ROW, 7) = 4e-18;
}

int col_of(const solver::SolverState& s, int label) {
    for (int j = 1; j <= s.N; ++j)
        if (s.ICOL[j] == label) return j;
    return 0;
}

// max 2 z + x3 with x3 <= 0.5: z goes to its bound 1 by a flip (no row
// limits it), x3 into the basis.
SubLp zo_lp() {
    SubLp p;
    p.nz = 1;
    p.ncol = 4;
    p.c = {0, 0, 2.0, 1.0, 0.0};
    p.a = {{0, 0.5, 0.0, 1.0, 0.0}};
    p.type = {'L'};
    return p;
}

TEST(Profiles, EachProgramStopsPrintsAndCountsItsOwnWay) {
    for_each_program([&](const Expect& e, Bound b) {
        TempDataDir dir;
        solver::SolverState& s = b.sub.sv;
        const int16_t slot = 2;

        // Shared thresholds, the totals and the optimal end's lines.
        load_probes(b);
        std::string out = printed(dir, b.sub, "PROBES.PNT", [&] { solver::simplx(b.sub, solver::SX_FRESH); });
        ASSERT_EQ(s.IERR, 0);
        ASSERT_EQ(s.IREJ, 0);
        const double* px = s.PROPX[K][slot];
        EXPECT_EQ(px[1], 1.0);
        EXPECT_NEAR(px[2], 1 - 6e-6, 1e-12);
        EXPECT_EQ(px[3], 1.0);
        EXPECT_EQ(px[4], 0.0);
        EXPECT_EQ(px[5], 1.0);
        EXPECT_EQ(px[6], 0.0);
        EXPECT_EQ(s.t(PROBE_ROW, col_of(s, 4)), 6e-18);
        EXPECT_EQ(s.t(PROBE_ROW, col_of(s, 6)), 0.0);
        EXPECT_EQ(s.ITERK[K], e.totals ? s.NITER : 0);
        const std::vector<std::string> l = lines_of(out);
        ASSERT_GE(l.size(), 2u) << out;
        EXPECT_EQ(l[0] == "SENSITIVITY LEVEL     0", e.level_line) << out;
        EXPECT_EQ(l[e.level_line ? 1 : 0], "PROBLEM   3 OPTIMAL SOLUTION COMPLETE") << out;
        EXPECT_EQ(out.find("ITERATION NO"), std::string::npos) << out;  // no dumps

        // The iteration limit over a continuation: x1 and x2 lose their
        // gain and leave.  The count starts again with a fresh solve and
        // goes on from NITER in a continuation.
        struct Run {
            int16_t ierr;
            int32_t niter, totals;
            std::string out;
        };
        auto continuation = [&](int32_t niter) {
            load_probes(b);
            s.NITER = e.stop_at;
            solver::simplx(b.sub, solver::SX_FRESH);
            s.acpl(1, 2) = s.acpl(1, 3) = -1.0;
            s.NITER = niter;
            const int32_t before = s.ITERK[K];
            Run r;
            r.out = printed(dir, b.sub, "LIMIT.PNT", [&] { solver::simplx(b.sub, solver::SX_CONTINUE); });
            r.ierr = s.IERR;
            r.niter = s.NITER;
            r.totals = s.ITERK[K] - before;
            return r;
        };
        const int32_t steps = continuation(0).niter;
        ASSERT_GE(steps, 2);
        Run r = continuation(e.stop_at - steps - 1);
        EXPECT_EQ(r.ierr, 0);
        EXPECT_EQ(r.niter, e.stop_at - 1);
        EXPECT_EQ(r.totals, e.totals ? steps : 0);
        r = continuation(e.stop_at - steps);
        EXPECT_EQ(r.ierr, 7);
        EXPECT_EQ(r.niter, e.stop_at);
        EXPECT_EQ(r.totals, e.totals ? steps - 1 : 0);
        EXPECT_TRUE(has_line(r.out, banner(e, 37))) << r.out;
    });
}

TEST(Profiles, EachProgramReportsFailuresItsOwnWay) {
    for_each_program([&](const Expect& e, Bound b) {
        TempDataDir dir;
        solver::SolverState& s = b.sub.sv;

        // A 0-Z value without its 0-Z entry: code 6 with the diagnostic
        // dump, whose ratios of the last primal step show BIG (no 0-Z row
        // was basic).
        load(s, b.pb, zo_lp(), K);
        b.pb.NZOTOT = 0;
        std::string out = printed(dir, b.sub, "DUMP.PNT", [&] { solver::simplx(b.sub, solver::SX_FRESH); });
        EXPECT_EQ(s.IERR, 6);
        EXPECT_EQ(s.LBLBAD, 5001);
        int words = 0;
        std::istringstream first(lines_of(out).at(0));
        for (long v; first >> v;) ++words;
        EXPECT_EQ(words, e.dump_words) << out;
        for (int mark : {46, 47, 55}) EXPECT_TRUE(has_line(out, banner(e, mark))) << mark << "\n" << out;
        EXPECT_NE(out.find(e.big), std::string::npos) << out;

        // The same with the entry, for a problem of the first kind: the 0-Z
        // tail rejects the proposal (no chain starts, and z is no single leg).
        load(s, b.pb, zo_lp(), K);
        b.pb.KCODE[K] = 100;
        b.pb.KR17[K] = b.pb.KR18[K] = b.pb.KR19[K] = 0;
        out = printed(dir, b.sub, "TAIL.PNT", [&] { solver::simplx(b.sub, solver::SX_FRESH); });
        EXPECT_EQ(s.IERR, 0);
        EXPECT_EQ(s.IREJ, 1);
        EXPECT_TRUE(has_line(out, error_line(e, K, 73))) << out;

        // A continuation that can neither exchange nor flip: after a dual
        // exchange on row 3 (x1 >= 1), row 4 (x2 >= 1e6) has only an entry
        // too small to pivot on.  The solve gives up after the ninth step
        // without progress: no pivot possible, code 5.
        load(s, b.pb, zo_lp(), K);
        b.pb.NCK[K] = 4;
        b.pb.NZK[K] = 0;
        for (int j = 1; j <= 4; ++j) s.CSCL[K][j] = 1.0, s.ICOLSV[j] = static_cast<int16_t>(j - 1);
        s.OSCL[K] = 1.0;
        s.M = 4, s.N = 3;
        s.IROW[2] = 3, s.IROW[3] = -2, s.IROW[4] = -3;
        s.ICOL[2] = 1, s.ICOL[3] = 2;
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 3; ++j) s.t(i, j) = 0.0;
        s.t(2, 1) = 1.0;                      // the weight at 1
        s.t(3, 1) = -1.0, s.t(3, 2) = -1.0;   // x1 >= 1
        s.t(4, 1) = -1.0, s.t(4, 3) = -1e-6;  // x2 >= 1e6
        s.acpl(1, 2) = s.acpl(1, 3) = -1.0, s.acpl(1, 4) = 0.0;
        out = printed(dir, b.sub, "IDLE.PNT", [&] { solver::simplx(b.sub, solver::SX_CONTINUE); });
        EXPECT_EQ(s.IERR, 5);
        EXPECT_EQ(s.NITER, 1);
        EXPECT_EQ(s.IROW[3], 1);
        EXPECT_EQ(s.NIDLE, 9);
        EXPECT_EQ(s.RESV[1], 37.0);
        EXPECT_TRUE(has_line(out, banner(e, 5))) << out;

        // A proposal whose convexity row has no place in the master.
        solver::MasterState& ms = b.master.ms;
        b.pb.NSUB = K;
        ms.NCOLM = 0;
        ms.NROWM = 2;
        ms.IROWM[2] = -1;
        ms.IROWMS[K + 1] = -(5000 + K);
        out = printed(dir, b.master, "MASTER.PNT", [&] { EXPECT_FALSE(solver::add_column(b.master, K, 1, 0.0)); });
        EXPECT_EQ(b.master.sv.IERR, 4);
        EXPECT_EQ(out.find("VARIABLE  3001 NOT FOUND IN ICOL, IROW, OR IVAR") != std::string::npos, e.unplaced_line)
            << out;
    });
}

}  // namespace
}  // namespace kav::test
