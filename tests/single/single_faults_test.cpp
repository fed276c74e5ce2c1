// The single-problem library on small problems whose answers are known by
// hand: columns that no row blocks or that are empty, branch points where neither branch can
// be solved, the iteration limit, the branch-point limit of a search that
// cannot close its nodes, the resource test with its code table, saturating
// sums and transfer values, and the error codes of a call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child.hpp"
#include "datadir.hpp"
#include "single_host.hpp"
#include "single_state.hpp"

namespace {

using kav::test::SingleHost;

kav::test::SingleEntryFn entry() { return kav::test::single_entry(KAVSOLVE_SINGLE_SO); }

// maximise c x over 0-1 x with rows a x <= b; values per unit = c.
SingleHost problem(const std::vector<double>& c, const std::vector<std::vector<double>>& a,
                   const std::vector<double>& b, int ncont = 0, int nres = 0) {
    const int n = static_cast<int>(c.size()), m = static_cast<int>(a.size());
    SingleHost h(m + 1, n + 1, 1, 1, nres);
    h.ncont = static_cast<int16_t>(ncont);
    for (int v = 1; v <= n; ++v) h.a(1, v + 1) = h.val(v + 1, 1) = c[v - 1];
    for (int i = 0; i < m; ++i) {
        h.a(i + 2, 1) = b[i];
        for (int v = 1; v <= n; ++v) h.a(i + 2, v + 1) = a[i][v - 1];
    }
    return h;
}

std::vector<double> xbest(SingleHost& h, int n) {
    std::vector<double> x;
    for (int v = 1; v <= n; ++v) x.push_back(h.x(1, v));
    return x;
}

std::string code_line(int code) {
    const std::string c = std::to_string(code);
    return "\nPROBLEM ERROR CODE" + std::string(3 - c.size(), ' ') + c + "\n\n";
}

// Hand problems: the search ends with the optimum (or 37.0 when there is no
// 0-1 solution) and without an error code.
TEST(SingleFaults, SearchEndsWithTheOptimum) {
    ASSERT_NE(entry(), nullptr);
    struct Case {
        const char* what;
        std::function<SingleHost()> make;
        double status;
        std::vector<double> x;  // empty: not checked
        const char* line;       // a line the print file must hold
    };
    const Case cases[] = {
        // Columns with only negative entries rise to their bound by a bound
        // flip; then x1 fits as well.
        {"unblocked columns",
         [] { return problem({85, 41, 5, 27, 84, 77, 48}, {{5, -10, -20, 0, 0, -11, -29}}, {2}); }, 367.0,
         {1, 1, 1, 1, 1, 1, 1}, "BEST MIXED 0-Z SOLUTION OBTAINED SO FAR"},
        // Columns without a row entry: x1 and x3 only cost and stay at 0,
        // x2 and x5 go to their bound; x4 needs x3.
        {"empty columns",
         [] { return problem({-6, 2, -4, 22, 33}, {{0, 0, -19, 16, 0}}, {6}); }, 53.0, {0, 1, 1, 1, 1},
         "BEST MIXED 0-Z SOLUTION OBTAINED SO FAR"},
        {"empty column that only costs",
         [] { return problem({-5, 3}, {{0, 1}}, {1}); }, 3.0, {0, 1}, "BEST MIXED 0-Z SOLUTION OBTAINED SO FAR"},
        {"empty column worth nothing",
         [] { return problem({0, 3}, {{0, 1}}, {1}); }, 3.0, {0, 1}, "BEST MIXED 0-Z SOLUTION OBTAINED SO FAR"},
        // x2 must be 1/2: both branches of its branch point have no solution,
        // so the point is closed and the level ends without one.
        {"both branches infeasible",
         [] { return problem({1, 2}, {{1, 2}, {0, 2}, {0, -2}}, {3, 1, -1}); }, 37.0, {},
         "BRANCH POINT     1 CHANGED TO PROBLEM VARIABLE  5002 IBOTH     3"},
        // 400 columns that each need a bound flip: the step limit grows
        // with the columns, so the root takes all 400 steps.
        {"400 bound flips",
         [] {
             std::vector<double> c(400, 1.0);
             std::vector<std::vector<double>> a{std::vector<double>(400, -1.0)};
             return problem(c, a, {1});
         },
         400.0, std::vector<double>(400, 1.0), "OBJECTIVE FUNCTION =         400.0000000 AT ITERATION   400"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        kav::test::TempDataDir dir;
        SingleHost h = cs.make();
        h.call(entry());
        const std::string pnt = kav::test::read_file(dir.file("KAV.PNT"));
        EXPECT_EQ(h.status[0], cs.status);
        if (!cs.x.empty()) {
            EXPECT_EQ(xbest(h, static_cast<int>(cs.x.size())), cs.x);
        }
        EXPECT_NE(pnt.find(cs.line), std::string::npos) << pnt;
        EXPECT_EQ(pnt.find("ERROR CODE"), std::string::npos);
    }
}

// max 10 x1 + 8 x2 + 6 x3 with x1 + x2 + x3 <= 2 and one resource (or two,
// with transfers): the LP optimum x1 = x2 = 1 passes or fails the resource
// test; after a failure the search goes on to x1 = x3 = 1.
SingleHost resource_problem() {
    SingleHost h = problem({10, 8, 6}, {{1, 1, 1}}, {2}, 0, 1);
    for (int k = 2; k <= 4; ++k) h.iresp[k - 1] = 1;
    h.icap1[0] = h.icap2[0] = 1000;
    h.cap3(1, 1) = 100.0f;
    return h;
}

void set_use(std::vector<int32_t>& use, std::vector<int32_t> per_var) {
    for (int v = 1; v <= 3; ++v) use[SingleHost::pl(v + 1, 1)] = per_var[v - 1];
}

TEST(SingleFaults, ResourceTest) {
    ASSERT_NE(entry(), nullptr);
    struct Case {
        const char* what;
        std::function<void(SingleHost&)> set;
        double status;
        std::vector<double> x;
    };
    const Case cases[] = {
        {"first sum within its limit", [](SingleHost& h) { set_use(h.iuse1, {5, 5, 1}), h.icap1[0] = 8; }, 18.0,
         {1, 1, 0}},
        // trunc(5 f) = 4, then trunc(4 + 5 f) = 8 > 6: rejected, branch on.
        {"first sum over its limit", [](SingleHost& h) { set_use(h.iuse1, {5, 5, 1}), h.icap1[0] = 6; }, 16.0,
         {1, 0, 1}},
        // Usage beyond 32 bits is summed exactly: x1, x2 and x3 fit the
        // row, but 2e9 + 2e9 - 2e9 exceeds a limit of 1e9; x1 and x3 pass.
        {"sum beyond 32 bits",
         [](SingleHost& h) {
             h.a(2, 1) = 3.0;
             h.iresp[3] = 0, h.iresm[3] = 1;
             set_use(h.iuse1, {2000000000, 2000000000, 2000000000}), h.icap1[0] = 1000000000;
         },
         16.0, {1, 0, 1}},
        // The second sum counts IUSE2, or IUSE3 under code 320 (as itself or
        // as entry 2 of the code table).
        {"code 0 counts IUSE2", [](SingleHost& h) { set_use(h.iuse2, {5, 5, 1}), h.icap2[0] = 6; }, 16.0, {}},
        {"code 1 (110) counts IUSE2",
         [](SingleHost& h) { set_use(h.iuse2, {5, 5, 1}), h.icap2[0] = 6, h.iconf = 1; }, 16.0, {}},
        {"code 7 counts IUSE2", [](SingleHost& h) { set_use(h.iuse2, {5, 5, 1}), h.icap2[0] = 6, h.iconf = 7; },
         16.0, {}},
        {"code 2 (320) counts IUSE3",
         [](SingleHost& h) { set_use(h.iuse2, {5, 5, 1}), h.icap2[0] = 6, h.iconf = 2; }, 18.0, {}},
        {"code 320 counts IUSE3",
         [](SingleHost& h) { set_use(h.iuse3, {5, 5, 1}), h.icap2[0] = 6, h.iconf = 320; }, 16.0, {}},
        // Third sum: 5 f > 4 rejects x2; a limit of 0 rejects any use.
        {"third sum over its limit", [](SingleHost& h) { h.ruse1[SingleHost::pl(3, 1)] = 5.0f, h.cap3(1, 1) = 4.0f; },
         16.0, {}},
        {"third limit 0", [](SingleHost& h) { h.ruse1[SingleHost::pl(2, 1)] = 1.0f, h.cap3(1, 1) = 0.0f; }, 14.0,
         {0, 1, 1}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        kav::test::TempDataDir dir;
        SingleHost h = resource_problem();
        cs.set(h);
        h.call(entry());
        EXPECT_EQ(h.status[0], cs.status);
        if (!cs.x.empty()) {
            EXPECT_EQ(xbest(h, 3), cs.x);
        }
        EXPECT_EQ(kav::test::read_file(dir.file("KAV.PNT")).find("ERROR CODE"), std::string::npos);
    }
}

// The rejection of x1 = x2 = 1 by the first sum, line for line.
TEST(SingleFaults, RejectionLines) {
    ASSERT_NE(entry(), nullptr);
    kav::test::TempDataDir dir;
    SingleHost h = resource_problem();
    set_use(h.iuse1, {5, 5, 1});
    h.icap1[0] = 6;
    h.call(entry());
    const std::string want =
        "\nBESM ELLAH EL RAHMAN EL RAHIM  8\n\n"
        "\nI =         1         2         3\n"
        "\n    0.370D+00 0.100D+01 0.000D+00\n"
        "            1            0          110          320          110          610          610          610\n"
        "            8            6\n"
        "            0         1000\n"
        "  0.00000D+00  0.10000D+03\n";
    const std::string pnt = kav::test::read_file(dir.file("KAV.PNT"));
    EXPECT_NE(pnt.find(want), std::string::npos) << pnt;
}

// max x1 + ... + xn with one row that holds them all: each variable uses
// 10 of one resource, and the first sum (9 per variable once cut) allows
// `allowed` of them.  The bound closes only nodes with n - allowed or more
// variables at 0, so the search would visit some 2^n branch points.  `rhs`
// holds the row of each level (above `allowed`: the runaway search; at it:
// solved at its root).
SingleHost runaway(int n, int allowed, std::vector<double> rhs) {
    const int levels = static_cast<int>(rhs.size());
    SingleHost h(2, n + 1, levels, 1, 1);
    h.nlevel = static_cast<int16_t>(levels - 1);
    h.a(2, 1) = rhs[0];
    for (int k = 2; k <= n + 1; ++k) {
        h.a(1, k) = h.a(2, k) = 1.0;
        h.iresp[k - 1] = 1;
        for (int l = 1; l <= levels; ++l) {
            h.val(k, l) = 1.0;
            h.iuse1[SingleHost::pl(k, l)] = 10;
            h.cap3(1, l) = 1e6f;
        }
    }
    h.icap1[0] = 9 * allowed;
    h.icap2[0] = 1000000;
    for (int l = 2; l <= levels; ++l) h.add_inc(l - 1, 0, -1, rhs[l - 1] - rhs[0]);
    return h;
}

// Every level's best solution holds `allowed` variables at 1.
void expect_allowed(SingleHost& h, int n, int allowed, int levels) {
    EXPECT_EQ(h.status, std::vector<double>(levels, allowed));
    for (int l = 1; l <= levels; ++l) {
        double ones = 0.0;
        for (int v = 1; v <= n; ++v) ones += h.x(l, v);
        EXPECT_EQ(ones, allowed) << "level " << l;
    }
}

// The print file takes some 600 MB and 1 GB on the way, which the
// sanitizer build would need minutes to format: optimised build only.
#if defined(__SANITIZE_ADDRESS__)
#define KAV_SKIP_LARGE_PRINT() GTEST_SKIP() << "print files of 0.6 and 1 GB: optimised build only"
#else
#define KAV_SKIP_LARGE_PRINT() (void)0
#endif

// A level whose root is solved at once, then the runaway search with 20
// variables (2.4 KB of lines per branch point): it stops at 250,000 branch
// points, within its share of the print file, with its best so far.
TEST(SingleFaults, RunawaySearchStopsAtTheBranchPointLimit) {
    KAV_SKIP_LARGE_PRINT();
    ASSERT_NE(entry(), nullptr);
    kav::test::TempDataDir dir;
    SingleHost h = runaway(20, 10, {10, 20});
    h.call(entry());
    expect_allowed(h, 20, 10, 2);
    const std::string pnt = kav::test::read_file(dir.file("KAV.PNT"));
    const size_t stop = pnt.find("\nBESM ELLAH EL RAHMAN EL RAHIM 37\n\n" + code_line(89) + "\nTOTAL NUMBER");
    EXPECT_NE(stop, std::string::npos) << pnt.substr(pnt.size() > 4000 ? pnt.size() - 4000 : 0);
    size_t points = 0;
    for (size_t p = 0; (p = pnt.find("BRANCH POINT INCREASED TO", p)) < stop; ++p) ++points;
    EXPECT_EQ(points, 250000u);
}

// Two runaway levels of 40 variables (4.4 KB per branch point): each level
// stops at its half of the 1 GB a call may write, keeps its best so far,
// and the second level follows the first.
TEST(SingleFaults, RunawaySearchStopsAtItsShareOfThePrintFile) {
    KAV_SKIP_LARGE_PRINT();
    ASSERT_NE(entry(), nullptr);
    kav::test::TempDataDir dir;
    SingleHost h = runaway(40, 30, {40, 39});
    h.call(entry());
    expect_allowed(h, 40, 30, 2);
    const std::string pnt = kav::test::read_file(dir.file("KAV.PNT"));
    EXPECT_LE(pnt.size(), (size_t{1} << 30) + (size_t{1} << 20));
    const std::string stop = "\nBESM ELLAH EL RAHMAN EL RAHIM 37\n\n" + code_line(91);
    const size_t first = pnt.find(stop + "\nSENSITIVITY LEVEL");
    ASSERT_NE(first, std::string::npos) << pnt.substr(pnt.size() > 4000 ? pnt.size() - 4000 : 0);
    EXPECT_GT(first, size_t{500} << 20);
    EXPECT_NE(pnt.find(stop + "\nTOTAL NUMBER", first + 1), std::string::npos);
}

// A transfer variable is worth the transfer cost of the resource it serves;
// a continuous column that serves none is worth its VALCOL.  TRCOST holds
// exactly NRES entries, so a read beyond them shows under the sanitizers.
TEST(SingleFaults, TransferValues) {
    ASSERT_NE(entry(), nullptr);
    kav::test::TempDataDir dir;
    // Columns 5 and 6 are continuous, held at 0.5 and 1 by rows of their own.
    SingleHost h = problem({10, 8, 6, 3, 1}, {{1, 1, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}, {2, 0.5, 1}, 2, 2);
    h.trcost = {0.0f, 3.0f};
    h.icap1 = h.icap2 = {1000, 1000};
    h.cap3(1, 1) = h.cap3(2, 1) = 100.0f;
    h.call(entry());
    EXPECT_EQ(h.status[0], 18.0 + 0.5 * 3.0 + 1.0 * 1.0);
    EXPECT_EQ(xbest(h, 5), (std::vector<double>{1, 1, 0, 0.5, 1}));
}

// Every error code a call reports by itself, in a fresh data directory.
TEST(SingleFaults, ErrorCodes) {
    ASSERT_NE(entry(), nullptr);
    struct Case {
        const char* what;
        std::function<void(const kav::test::TempDataDir&, SingleHost&)> set;
        int code;
    };
    // A folder in place of a file: the open fails.
    auto block = [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; };
    const Case cases[] = {
        {"TAB1.DAT cannot be opened",
         [&](const kav::test::TempDataDir& d, SingleHost&) { block(d.file("TAB1.DAT")); }, 27},
        {"1TAB1.DAT cannot be opened",
         [&](const kav::test::TempDataDir& d, SingleHost&) { block(d.file("1TAB1.DAT")); }, 28},
        {"rerun without increments",
         [](const kav::test::TempDataDir&, SingleHost& h) {
             h.call(entry());
             h.iflag = 1;
             h.ninc[0] = 0;
         },
         9},
        // Three ">=" rows (negative right-hand sides): nodes of the search
        // go round until the step limit; the level says so.
        {"a node at the step limit",
         [](const kav::test::TempDataDir&, SingleHost& h) {
             h = problem({2, 24, 18, 5, 4, 17, 19, 2, 9},
                         {{17, 2, 15, 19, 17, 16, 20, 11, 11},
                          {-16, -12, -4, 0, 0, -1, -5, -11, -14},
                          {0, 20, 0, 5, 11, 0, 16, 11, 17},
                          {1, 0, 10, 8, 13, 16, 6, 12, 11},
                          {-13, 0, -17, -13, 0, -10, -6, -12, -13},
                          {-13, 0, 0, 0, 0, 0, -8, -18, -12}},
                         {67, -23, 37, 20, -8, -15});
         },
         90},
        {"rerun with fewer columns than integer variables",
         [](const kav::test::TempDataDir&, SingleHost& h) {
             h.call(entry());
             h.iflag = 1;
             h.ncol = 3;
         },
         82},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        kav::test::TempDataDir dir;
        // Two levels; one zero in the matrix, so the packed files hold a run.
        SingleHost h = problem({3, 2, 1}, {{1, 1, 0}}, {1});
        h.nlevel = 1;
        h.status.assign(2, -5.0);
        h.ninc.assign(2, 0);
        h.valcol.resize(2 * SingleHost::LDCOL, 0.0);
        h.add_inc(1, 5001, 0, 1.0);
        cs.set(dir, h);
        h.call(entry());
        const std::string pnt = kav::test::read_file(dir.file("KAV.PNT"));
        EXPECT_NE(pnt.find(code_line(cs.code)), std::string::npos) << pnt;
        EXPECT_NE(pnt.rfind("BESM ELLAH EL RAHMAN EL RAHIM100\n\n"), std::string::npos);
    }
}

// A file-size limit refuses the packed matrix (and the print file): the
// write is caught where it fails, the first level is solved from AMAT and
// the call ends with code 92 before a level that would read the files back.
// The library's core runs in a child with the limit, so that its error word
// can be read after the call.
TEST(SingleFaults, RefusedPackedWriteEndsBeforeTheSecondLevel) {
    kav::test::TempDataDir dir;
    kav::test::ChildSetup setup;
    setup.file_size_limit = 100;
    setup.ignore_file_size_signal = true;
    const kav::test::ChildEnd end = kav::test::run_child(
        [] {
            SingleHost h = problem({3, 2, 1, 4, 5}, {{1, 1, 2, 3, 1}, {2, 1, 1, 1, 2}, {1, 3, 1, 2, 2}}, {4, 4, 4});
            h.nlevel = 1;
            h.status.assign(2, -5.0);
            h.ninc.assign(2, 0);
            h.valcol.resize(2 * SingleHost::LDCOL, 0.0);
            h.add_inc(1, 5001, 0, 1.0);
            auto s = std::make_unique<kav::single::State>();
            const kav::single::Args a{
                &h.nrow, &h.ncol, h.itype.data(), h.amat.data(), h.ninc.data(), &h.nlevel, h.inccol.data(),
                h.incrow.data(), h.dinc.data(), h.status.data(), h.xbest.data(), h.valcol.data(), &h.objoff,
                &h.improv, &h.iflag, &h.iconf, h.iuse1.data(), h.iuse2.data(), h.iuse3.data(), h.nobran.data(),
                h.ruse1.data(), h.ruse2.data(), h.iresp.data(), h.iresm.data(), h.icap1.data(), h.icap2.data(),
                h.rcap.data(), &h.nres, h.trcost.data(), &h.ncont};
            kav::single::tarvexo(*s, a);
            // x4 and x5 are the best point of the first level, worth 9.
            if (h.status != std::vector<double>{9.0, 37.0}) return 1;
            return int{s->IERR};
        },
        30, setup);
    EXPECT_TRUE(end.in_time);
    EXPECT_EQ(end.status, 92) << end.err;
}

// Reading the stored matrix back for the next level: files cut short or
// counts that do not match end the call with their codes.
TEST(SingleFaults, ReadBackCodes) {
    struct Case {
        const char* what;
        const char* cut;   // file cut to 4 bytes, or null
        int32_t more_nnz;  // added to the stored count of values
        int code;
    };
    const Case cases[] = {
        {"zero runs cut short", "1TAB1.DAT", 0, 30},
        {"values cut short", "TAB1.DAT", 0, 31},
        {"counts differ", nullptr, 1, 2},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        kav::test::TempDataDir dir;
        auto s = std::make_unique<kav::single::State>();
        ASSERT_EQ(s->pnt.open(dir.file("KAV.PNT")), 0);
        ASSERT_EQ(s->tab.open(dir.file("TAB1.DAT"), kav::BinUnit::Mode::positioned), 0);
        ASSERT_EQ(s->itab.open(dir.file("1TAB1.DAT"), kav::BinUnit::Mode::positioned), 0);
        // Two rows, three columns, two runs of zeros.
        std::vector<double> amat(kav::single::LD_A * 3, 0.0);
        amat[kav::single::LD_A] = 1.0;
        amat[1 + kav::single::LD_A * 2] = 2.0;
        kav::packed::FileValueSink vs{s->tab};
        kav::packed::FileRunSink rs{s->itab};
        s->counts = kav::packed::pack(amat.data(), kav::single::LD_A, 2, 3, vs, rs).counts;
        s->counts.nnz += cs.more_nnz;
        s->m0 = 2;
        s->n0 = 3;
        ASSERT_EQ(s->tab.seek(0), 0);
        ASSERT_EQ(s->itab.seek(0), 0);
        if (cs.cut) {
            ASSERT_EQ(truncate(dir.file(cs.cut).c_str(), 4), 0);
        }
        EXPECT_FALSE(kav::single::read_back(*s, amat.data()));
        EXPECT_EQ(s->IERR, cs.code);
        if (cs.code == 2) {
            EXPECT_EQ(kav::test::read_file(dir.file("KAV.PNT")),
                      "            3            2            4            4            2            3            6\n"
                      "\nBESM ELLAH EL RAHMAN EL RAHIM  1\n\n");
        }
    }
}

}  // namespace
