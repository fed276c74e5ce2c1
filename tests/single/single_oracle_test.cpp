// The single-problem library through its exported entry, against answers
// found without it: GLPK's integer optimum of random 0-1 problems, level by
// level, and of mixed problems with continuous columns; for small problems
// with resources, some with empty columns, the best 0-1 point that passes
// the resource test, found by enumerating every point.
//
// Each case runs in a fresh data directory.  The trace of a failing case
// names its seed and lists the problem.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "datadir.hpp"
#include "lp_oracle.hpp"
#include "single_host.hpp"

namespace {

using kav::test::SingleHost;

kav::test::SingleEntryFn entry() { return kav::test::single_entry(KAVSOLVE_SINGLE_SO); }

// Notes the seed of a trial that added a failure; the list is printed at
// the end of the test, so a failing case can be replayed alone.
class SeedLog {
public:
    ~SeedLog() {
        if (failed_.empty()) return;
        std::string list;
        for (unsigned s : failed_) list += " " + std::to_string(s);
        std::printf("failing seeds:%s\n", list.c_str());
    }
    struct Trial {
        SeedLog& log;
        unsigned seed;
        int before = failures();
        ~Trial() {
            if (failures() > before) log.failed_.push_back(seed);
        }
    };
    Trial trial(unsigned seed) { return Trial{*this, seed}; }

private:
    static int failures() {
        return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    }
    std::vector<unsigned> failed_;
};

struct Rng {
    std::mt19937 g;
    explicit Rng(unsigned seed) : g(seed) {}
    int operator()(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
};

// maximise c x - d0 over x in {0,1}^n with A x <= b.
struct Problem {
    int n = 0, m = 0;
    std::vector<double> c, b;
    std::vector<std::vector<double>> a;
    double d0 = 0.0;  // objective constant (increments of the objective's column 1)
};

struct Inc {
    int16_t col, row;  // column code (0 or 5000 + v), row code (0 or -(r - 1))
    double d;
};

// Nonnegative integer data; every row and every column has a positive entry.
Problem random_problem(Rng& r, int n, int m) {
    Problem p;
    p.n = n;
    p.m = m;
    for (int v = 0; v < n; ++v) p.c.push_back(r(1, 30));
    p.a.assign(m, std::vector<double>(n, 0.0));
    for (int i = 0; i < m; ++i) {
        double sum = 0.0;
        for (int v = 0; v < n; ++v) sum += p.a[i][v] = r(0, 3) == 0 ? 0 : r(1, 20);
        if (sum == 0.0) sum = p.a[i][r(0, n - 1)] = r(1, 20);
        p.b.push_back(std::floor(sum * r(20, 70) / 100.0));
    }
    for (int v = 0; v < n; ++v)
        if (p.a[r(0, m - 1)][v] == 0.0) p.a[r(0, m - 1)][v] = r(1, 20);
    return p;
}

// The problem of a level: the stored problem plus that level's increments.
Problem at_level(Problem p, const std::vector<Inc>& incs) {
    for (const Inc& i : incs) {
        const int v = i.col == 0 ? 0 : i.col - 5000, row = -i.row - 1;
        if (i.row == 0) {
            (v == 0 ? p.d0 : p.c[v - 1]) += i.d;
        } else {
            (v == 0 ? p.b[row] : p.a[row][v - 1]) += i.d;
        }
    }
    return p;
}

// Increments of the objective (coefficients and constant), right-hand sides
// and matrix entries that keep profits >= 1, right-hand sides >= 0 and
// positive entries positive, also when two of them meet one entry.
std::vector<Inc> random_incs(Rng& r, Problem p, int count) {
    std::vector<Inc> incs;
    for (int i = 0; i < count; ++i) {
        const int v = r(1, p.n), row = r(0, p.m - 1);
        switch (r(0, 3)) {
        case 0: incs.push_back({int16_t(5000 + v), 0, double(r(1 - int(p.c[v - 1]), 12))}); break;
        case 1: incs.push_back({0, 0, double(r(-6, 6))}); break;
        case 2: incs.push_back({0, int16_t(-(row + 1)), double(r(-int(p.b[row]) / 2, 15))}); break;
        default: {  // an entry stays positive, so no column becomes empty
            const int a = int(p.a[row][v - 1]);
            incs.push_back({int16_t(5000 + v), int16_t(-(row + 1)), double(r(a > 0 ? 1 - a : 0, 8))});
        }
        }
        p = at_level(p, {incs.back()});
    }
    return incs;
}

std::string describe(const Problem& p, const std::vector<std::vector<Inc>>& levels) {
    std::ostringstream o;
    o << "c =";
    for (double c : p.c) o << ' ' << c;
    for (int i = 0; i < p.m; ++i) {
        o << "\nrow " << i + 2 << ':';
        for (double a : p.a[i]) o << ' ' << a;
        o << " <= " << p.b[i];
    }
    for (size_t l = 0; l < levels.size(); ++l) {
        o << "\nincrements of level " << l + 1 << ':';
        for (const Inc& i : levels[l]) o << " (" << i.col << ',' << i.row << ',' << i.d << ')';
    }
    return o.str();
}

// The host's matrix: objective row as profits, one "<=" row per constraint.
void load(SingleHost& h, const Problem& p) {
    h.ncol = static_cast<int16_t>(h.amat.size() / SingleHost::LD);
    std::fill(h.amat.begin(), h.amat.end(), 0.0);
    std::fill(h.itype.begin(), h.itype.end(), int16_t{1});
    for (int v = 1; v <= p.n; ++v) h.a(1, v + 1) = p.c[v - 1];
    for (int i = 0; i < p.m; ++i) {
        h.a(i + 2, 1) = p.b[i];
        for (int v = 1; v <= p.n; ++v) h.a(i + 2, v + 1) = p.a[i][v - 1];
    }
}

// Values per unit of a solved level: its objective, so that the valuation
// of a solution and the bound of the simplex agree.
void set_values(SingleHost& h, int level, const Problem& p) {
    for (int v = 1; v <= p.n; ++v) h.val(v + 1, level) = p.c[v - 1];
}

double worth(const Problem& p, const std::vector<double>& x) {
    double z = -p.d0;
    for (int v = 0; v < p.n; ++v) z += p.c[v] * x[v];
    return z;
}

// XBEST of level l: 0-1 (within [0,1] where NOBRAN is 1), within every row,
// and worth STATUS (less `offset`).
std::vector<double> check_xbest(SingleHost& h, int l, const Problem& p, double offset) {
    std::vector<double> x(p.n);
    for (int v = 1; v <= p.n; ++v) {
        x[v - 1] = h.x(l, v);
        if (h.nobran[v] == 0) {
            EXPECT_TRUE(x[v - 1] == 0.0 || x[v - 1] == 1.0) << "x" << v << " = " << x[v - 1];
        } else {
            EXPECT_TRUE(x[v - 1] >= 0.0 && x[v - 1] <= 1.0) << "x" << v << " = " << x[v - 1];
        }
    }
    for (int i = 0; i < p.m; ++i) {
        double lhs = 0.0;
        for (int v = 0; v < p.n; ++v) lhs += p.a[i][v] * x[v];
        EXPECT_LE(lhs, p.b[i] + 1e-7) << "row " << i + 2;
    }
    EXPECT_NEAR(worth(p, x) - offset, h.status[l - 1], 1e-6 * (1.0 + std::fabs(h.status[l - 1])));
    return x;
}

// STATUS(l) against GLPK: the optimum less the offsets when it beats the
// start value, else 37.0 (no solution).  Columns with NOBRAN = 1 are never
// branched on, so they are continuous in the reference.  True when the
// level has a solution to compare.
bool check_level(SingleHost& h, int l, const Problem& p, double objoff, double start) {
    SCOPED_TRACE("level " + std::to_string(l));
    kav::test::LpProblem lp;
    lp.c = p.c;
    lp.lb.assign(p.n, 0.0);
    lp.ub.assign(p.n, 1.0);
    for (int v = 1; v <= p.n; ++v) lp.integer.push_back(h.nobran[v] == 0);
    for (int i = 0; i < p.m; ++i) lp.rows.push_back({p.a[i], 'L', p.b[i]});
    const auto ref = kav::test::solve_lp(lp);
    EXPECT_EQ(ref.status, kav::test::LpStatus::optimal);
    const double want = ref.obj - p.d0 - objoff;
    if (want > start + 1e-6) {
        const double got = h.status[l - 1];
        EXPECT_NEAR(got, want, 1e-6 * (1.0 + std::fabs(want)));
        if (std::fabs(got - want) <= 1e-6 * (1.0 + std::fabs(want))) check_xbest(h, l, p, objoff);
        return true;
    }
    if (want < start - 1e-6) {
        EXPECT_EQ(h.status[l - 1], 37.0) << "best " << want << " does not beat " << start;
    }
    return false;
}

// Random problems over up to four increment levels, with offsets, a start
// value, columns that are never branched on, NLEVEL = -1 and reruns.
TEST(SingleOracle, RandomProblemsReachTheIntegerOptimumOnEveryLevel) {
    ASSERT_NE(entry(), nullptr);
    SeedLog seeds;
    int compared = 0, levels_seen = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const unsigned seed = 8100 + trial;
        const auto watch = seeds.trial(seed);
        Rng r(seed);
        kav::test::TempDataDir dir;
        const Problem p = random_problem(r, r(2, 18), r(1, 8));
        const int nlevel = r(-1, 3), levels = std::max(1, nlevel + 1);
        std::vector<std::vector<Inc>> incs(std::max(0, nlevel));
        for (auto& li : incs) li = random_incs(r, p, r(0, 5));
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + describe(p, incs));

        SingleHost h(p.m + 1, p.n + 1, levels, 5, 0);
        load(h, p);
        h.nlevel = static_cast<int16_t>(nlevel);
        h.objoff = r(0, 3) == 0 ? 0.0 : r(0, 20);
        h.improv = r(0, 3) == 0 ? r(-5, 40) : 0;
        if (r(0, 2) == 0)
            for (int k = 2; k <= p.n + 1; ++k) h.nobran[k - 1] = r(0, 4) == 0;
        set_values(h, 1, p);
        for (int l = 1; l <= nlevel; ++l) {
            for (const Inc& i : incs[l - 1]) h.add_inc(l, i.col, i.row, i.d);
            set_values(h, l + 1, at_level(p, incs[l - 1]));
        }
        h.call(entry());
        EXPECT_EQ(h.nlevel, std::max(0, nlevel));
        EXPECT_EQ(h.ncol, p.n + 1);
        EXPECT_EQ(h.iflag, 0);
        levels_seen += levels;
        compared += check_level(h, 1, p, h.objoff, h.improv);
        for (int l = 1; l <= nlevel; ++l)
            compared += check_level(h, l + 1, at_level(p, incs[l - 1]), h.objoff, h.improv);

        // A rerun: the host's matrix plus its new level-1 increments, on the
        // kept offset and NOBRAN, starting from 0 whatever IMPROV said.
        if (r(0, 2) != 0) continue;
        const std::vector<Inc> again = random_incs(r, p, r(1, 5));
        SCOPED_TRACE("rerun with " + describe(Problem{}, std::vector<std::vector<Inc>>{again}));
        const double kept = h.objoff;
        const std::vector<int16_t> nobran = h.nobran;
        load(h, p);
        h.iflag = 1;
        h.objoff = kept + 11.0;  // not read by a rerun
        h.improv = 1000;         // likewise
        std::fill(h.nobran.begin(), h.nobran.end(), int16_t{0});
        h.ninc.assign(levels, 0);
        for (const Inc& i : again) h.add_inc(1, i.col, i.row, i.d);
        set_values(h, 1, at_level(p, again));
        h.status.assign(levels, -5.0);
        h.call(entry());
        EXPECT_EQ(h.iflag, 1);
        h.nobran = nobran;
        check_level(h, 1, at_level(p, again), kept, 0.0);
    }
    std::printf("levels with a solution to compare: %d of %d\n", compared, levels_seen);
    EXPECT_GT(compared, levels_seen * 2 / 3);
}

// Random mixed problems: 0-1 columns and trailing continuous columns, each
// held below a bound by a row of its own, with profits and row entries of
// either sign.  With one resource whose TRCOST is positive the first
// continuous column is its transfer variable (worth TRCOST, here its
// profit; its VALCOL is set apart to show it is not read); the others are
// worth their VALCOL.  STATUS is GLPK's mixed optimum and what XBEST is
// worth.
TEST(SingleOracle, ContinuousColumnsReachTheMixedOptimum) {
    ASSERT_NE(entry(), nullptr);
    SeedLog seeds;
    int compared = 0;
    const int trials = 120;
    for (int trial = 0; trial < trials; ++trial) {
        const unsigned seed = 9900 + trial;
        const auto watch = seeds.trial(seed);
        Rng r(seed);
        kav::test::TempDataDir dir;
        const Problem p = random_problem(r, r(2, 10), r(1, 5));
        const int nc = r(1, 3), n = p.n + nc, m = p.m + nc;
        const bool transfer = r(0, 2) == 0;
        kav::test::LpProblem lp;
        lp.c = p.c;
        for (int i = 0; i < p.m; ++i) lp.rows.push_back({p.a[i], 'L', p.b[i]});
        for (int j = 0; j < nc; ++j) {
            lp.c.push_back(transfer && j == 0 ? r(1, 20) : r(-10, 20));
            for (int i = 0; i < p.m; ++i) lp.rows[i].a.push_back(r(0, 2) == 0 ? 0 : r(-6, 8));
        }
        for (int j = 0; j < nc; ++j) {
            std::vector<double> row(n, 0.0);
            row[p.n + j] = 1.0;
            lp.rows.push_back({row, 'L', r(1, 12) * 0.5});
        }
        lp.lb.assign(n, 0.0);
        lp.ub.assign(n, kav::test::LP_INF);
        lp.integer.assign(n, false);
        for (int v = 0; v < p.n; ++v) lp.ub[v] = 1.0, lp.integer[v] = true;
        std::ostringstream trace;
        trace << "seed " << seed << "\nc =";
        for (double c : lp.c) trace << ' ' << c;
        for (const auto& row : lp.rows) {
            trace << "\nrow:";
            for (double a : row.a) trace << ' ' << a;
            trace << " <= " << row.rhs;
        }
        SCOPED_TRACE(trace.str());

        SingleHost h(m + 1, n + 1, 1, 1, transfer ? 1 : 0);
        h.ncont = static_cast<int16_t>(nc);
        for (int v = 1; v <= n; ++v) h.a(1, v + 1) = h.val(v + 1, 1) = lp.c[v - 1];
        for (int i = 0; i < m; ++i) {
            h.a(i + 2, 1) = lp.rows[i].rhs;
            for (int v = 1; v <= n; ++v) h.a(i + 2, v + 1) = lp.rows[i].a[v - 1];
        }
        if (transfer) {
            h.trcost[0] = static_cast<float>(lp.c[p.n]);
            h.val(p.n + 2, 1) = 1000.0;
            h.icap1[0] = h.icap2[0] = 1000000;
            h.cap3(1, 1) = 1e6f;
        }
        h.call(entry());
        const auto ref = kav::test::solve_lp(lp);
        ASSERT_EQ(ref.status, kav::test::LpStatus::optimal);
        if (ref.obj <= 1e-9) {
            EXPECT_EQ(h.status[0], 37.0) << "optimum " << ref.obj;
            continue;
        }
        ++compared;
        EXPECT_NEAR(h.status[0], ref.obj, 1e-6 * (1.0 + ref.obj));
        double worth = 0.0;
        for (int v = 1; v <= n; ++v) worth += lp.c[v - 1] * h.x(1, v);
        EXPECT_NEAR(worth, h.status[0], 1e-9 * (1.0 + ref.obj));
        for (const auto& row : lp.rows) {
            double lhs = 0.0;
            for (int v = 1; v <= n; ++v) lhs += row.a[v - 1] * h.x(1, v);
            EXPECT_LE(lhs, row.rhs + 1e-7);
        }
        for (int v = 1; v <= p.n; ++v) EXPECT_TRUE(h.x(1, v) == 0.0 || h.x(1, v) == 1.0) << "x" << v;
    }
    std::printf("levels with a solution to compare: %d of %d\n", compared, trials);
    EXPECT_GT(compared, trials * 2 / 3);
}

// Levels after a level without any solution are solved: one level's
// increments push a row's right-hand side below 0 (all its entries are
// 0 or more), so that level ends at its root with the error line of code 5
// and 37.0, and every other level reaches GLPK's optimum.
TEST(SingleOracle, LevelsAfterAnInfeasibleLevelAreSolved) {
    ASSERT_NE(entry(), nullptr);
    SeedLog seeds;
    int after = 0;
    for (int trial = 0; trial < 100; ++trial) {
        const unsigned seed = 8600 + trial;
        const auto watch = seeds.trial(seed);
        Rng r(seed);
        kav::test::TempDataDir dir;
        const Problem p = random_problem(r, r(2, 14), r(1, 6));
        const int nlevel = r(1, 4), bad = r(0, nlevel), row = r(0, p.m - 1);  // bad 0: the problem itself
        std::vector<std::vector<Inc>> incs(nlevel);
        for (auto& li : incs) li = random_incs(r, p, r(0, 3));
        Problem base = p;
        if (bad == 0) {
            // The stored row is below 0; every other level puts it back.
            base.b[row] = -1.0;
            for (auto& li : incs) li.push_back({0, int16_t(-(row + 1)), p.b[row] + 1.0});
        } else {
            incs[bad - 1].push_back({0, int16_t(-(row + 1)), -at_level(p, incs[bad - 1]).b[row] - 1.0});
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ", level " + std::to_string(bad + 1) + " infeasible\n" +
                     describe(base, incs));
        SingleHost h(p.m + 1, p.n + 1, nlevel + 1, 5, 0);
        load(h, base);
        h.nlevel = static_cast<int16_t>(nlevel);
        set_values(h, 1, base);
        for (int l = 1; l <= nlevel; ++l) {
            for (const Inc& i : incs[l - 1]) h.add_inc(l, i.col, i.row, i.d);
            set_values(h, l + 1, at_level(base, incs[l - 1]));
        }
        h.call(entry());
        EXPECT_EQ(h.status[bad], 37.0);
        EXPECT_NE(kav::test::read_file(dir.file("KAV.PNT")).find("\nPROBLEM ERROR CODE  5\n"), std::string::npos);
        for (int l = 0; l <= nlevel; ++l) {
            if (l == bad) continue;
            check_level(h, l + 1, l == 0 ? base : at_level(base, incs[l - 1]), 0.0, 0.0);
            after += l > bad;
        }
    }
    std::printf("levels after an infeasible one: %d\n", after);
    EXPECT_GT(after, 50);
}

// Problems whose root takes more than 300 steps: a row x1 + ... + xn <= k
// with k from 305 up and up to two sparse rows, n from 320 to 500.  The
// step limit grows with the problem, so STATUS is GLPK's optimum; where a
// limit still ends a search, its code is in the print file.
TEST(SingleOracle, LargeProblemsTakeTheStepsTheyNeed) {
    ASSERT_NE(entry(), nullptr);
    SeedLog seeds;
    for (int trial = 0; trial < 40; ++trial) {
        const unsigned seed = 8800 + trial;
        const auto watch = seeds.trial(seed);
        Rng r(seed);
        kav::test::TempDataDir dir;
        Problem p;
        p.n = r(320, 500);
        for (int v = 0; v < p.n; ++v) p.c.push_back(r(1, 30));
        p.a.emplace_back(p.n, 1.0);
        p.b.push_back(r(305, p.n - 10));
        for (int extra = r(0, 2); extra > 0; --extra) {
            std::vector<double> row(p.n, 0.0);
            double sum = 0.0;
            for (double& a : row)
                if (r(0, 9) == 0) sum += a = r(1, 20);
            p.a.push_back(row);
            p.b.push_back(std::floor(sum * r(80, 98) / 100.0));
        }
        p.m = static_cast<int>(p.a.size());
        SCOPED_TRACE("seed " + std::to_string(seed));
        SingleHost h(p.m + 1, p.n + 1, 1, 1, 0);
        load(h, p);
        set_values(h, 1, p);
        h.call(entry());
        const std::string pnt = kav::test::read_file(dir.file("KAV.PNT"));
        if (pnt.find("ERROR CODE") == std::string::npos) {
            check_level(h, 1, p, 0.0, 0.0);
        } else {
            ADD_FAILURE() << "a limit ended the search";  // none is expected in this family
        }
    }
}

// ---------------------------------------------------------------------------
// The resource test.  A point is valued only when it passes it; the search
// goes on below a rejected point, so the level's answer is the best point of
// all that pass.

constexpr double USAGE_FACTOR = 1.0 - 5e-6;  // usage is counted at this share
constexpr int16_t CONF_CODES[6] = {110, 320, 110, 610, 610, 610};

// The host's resource data of one problem; per-level lists are indexed
// [level - 1][variable - 1] or [level - 1][resource - 1].
struct Resources {
    int nres = 0;
    int16_t iconf = 0;
    std::vector<int> iresp, iresm;      // per variable: resource added to / subtracted from
    std::vector<int32_t> icap1, icap2;  // per resource
    std::vector<float> trcost;          // per resource; > 0: it has a transfer variable
    std::vector<double> tau;            // per transfer variable: its value in every solution
    std::vector<std::vector<int32_t>> use1, use2, use3;
    std::vector<std::vector<float>> ruse1, ruse2, rcap;
};

// The second sum counts the third usage list under configuration code 320
// (given as itself or by its place in the code table), else the second.
bool counts_third_usage(int16_t iconf) {
    return iconf == 320 || (iconf >= 1 && iconf <= 6 && CONF_CODES[iconf - 1] == 320);
}

int32_t add_truncated(int32_t s, double term) {
    const double t = std::trunc(static_cast<double>(s) + term);
    return t > INT32_MAX ? INT32_MAX : (t < INT32_MIN ? INT32_MIN : static_cast<int32_t>(t));
}

// The sums of the resource test of a 0-1 point at level l, per resource
// after its own terms: the first two sums run on over the resources in
// order, the third starts afresh for each; a transfer variable at value t
// moves t of its resource's third limit to the resource before it.
struct Sums {
    int32_t s1, s2;
    float s3, shift;
};
std::vector<Sums> resource_sums(const Resources& rs, int l, const std::vector<int>& x) {
    std::vector<Sums> out(rs.nres, Sums{0, 0, 0.0f, 0.0f});
    for (int j = 0, u = 0; j < rs.nres; ++j) {
        if (rs.trcost[j] <= 0.0f) continue;
        const float t = static_cast<float>(rs.tau[u++]);
        out[j].shift = -t;
        if (j > 0) out[j - 1].shift += t;
    }
    const bool third = counts_third_usage(rs.iconf);
    int32_t s1 = 0, s2 = 0;
    for (int j = 1; j <= rs.nres; ++j) {
        float s3 = 0.0f;
        for (size_t v = 0; v < x.size(); ++v) {
            if (x[v] == 0) continue;
            const double u1 = rs.use1[l - 1][v] * USAGE_FACTOR;
            const double u2 = (third ? rs.use3 : rs.use2)[l - 1][v] * USAGE_FACTOR;
            if (rs.iresp[v] == j) {
                s1 = add_truncated(s1, u1);
                s2 = add_truncated(s2, u2);
                s3 = static_cast<float>(s3 + rs.ruse1[l - 1][v] * USAGE_FACTOR);
            } else if (rs.iresm[v] == j) {
                s1 = add_truncated(s1, -u1);
                s2 = add_truncated(s2, -u2);
                s3 = static_cast<float>(s3 + rs.ruse2[l - 1][v] * USAGE_FACTOR);
            }
        }
        out[j - 1].s1 = s1;
        out[j - 1].s2 = s2;
        out[j - 1].s3 = s3;
    }
    return out;
}

// Resource by resource: the first sum, the third against its moved limit
// (a limit at or below 0 allows no usage), the second.
bool passes(const Resources& rs, int l, const std::vector<int>& x) {
    const std::vector<Sums> sums = resource_sums(rs, l, x);
    for (int j = 0; j < rs.nres; ++j) {
        const Sums& s = sums[j];
        if (s.s1 > rs.icap1[j]) return false;
        const float lim = rs.rcap[l - 1][j] + s.shift;
        if ((lim <= 0.0f && s.s3 > 0.0f) || (lim > 0.0f && s.s3 > lim)) return false;
        if (s.s2 > rs.icap2[j]) return false;
    }
    return true;
}

// Best value and point over every 0-1 point within the rows; with `test`
// only over the points that pass the resource test.  -inf when none does.
struct Best {
    double value = -INFINITY;
    std::vector<int> x;
};
Best enumerate(const Problem& p, const Resources& rs, int l, bool test) {
    Best best;
    double transfers = 0.0;
    for (int j = 0, u = 0; j < rs.nres; ++j)
        if (rs.trcost[j] > 0.0f) transfers += rs.trcost[j] * rs.tau[u++];
    std::vector<int> x(p.n);
    for (uint32_t mask = 0; mask < (1u << p.n); ++mask) {
        for (int v = 0; v < p.n; ++v) x[v] = (mask >> v) & 1;
        bool fits = true;
        for (int i = 0; i < p.m && fits; ++i) {
            double lhs = 0.0;
            for (int v = 0; v < p.n; ++v) lhs += p.a[i][v] * x[v];
            fits = lhs <= p.b[i];
        }
        if (!fits || (test && !passes(rs, l, x))) continue;
        const double z = worth(p, std::vector<double>(x.begin(), x.end())) + transfers;
        if (z > best.value) best = {z, x};
    }
    return best;
}

// Usage data at random and the limits of one kind, or of all three, set at
// the sums of the best point that ignores them (one unit below, or half a
// unit for the third sum, in some cases): the first sum against ICAP1, the
// second against ICAP2 (the list the configuration code selects), the third
// against RCAP moved by transfers.  So the best points lie near the limits
// and every detail of the sums decides some cases.
Resources random_resources(Rng& r, const std::vector<Problem>& levels) {
    const int n = levels[0].n, nl = static_cast<int>(levels.size());
    Resources rs;
    rs.nres = r(1, 3);
    const int16_t confs[] = {0, 1, 2, 3, 4, 6, 7, 110, 320, 610, -2};
    rs.iconf = confs[r(0, 10)];
    for (int v = 0; v < n; ++v) {
        rs.iresp.push_back(r(0, rs.nres));
        rs.iresm.push_back(r(0, 2) == 0 ? r(1, rs.nres) : 0);
    }
    for (int j = 0; j < rs.nres; ++j) {
        rs.icap1.push_back(1000000);
        rs.icap2.push_back(1000000);
        rs.trcost.push_back(r(0, 1) == 0 ? float(r(1, 6)) : r(0, 1) * -1.0f);
        if (rs.trcost.back() > 0.0f) rs.tau.push_back(r(1, 2) * 0.5);
    }
    rs.use1.resize(nl), rs.use2 = rs.use3 = rs.use1;
    rs.ruse1.resize(nl), rs.ruse2 = rs.ruse1;
    rs.rcap.assign(nl, std::vector<float>(rs.nres, 1e6f));
    for (int l = 0; l < nl; ++l) {
        for (int v = 0; v < n; ++v) {
            rs.use1[l].push_back(r(0, 12));
            rs.use2[l].push_back(r(0, 12));
            rs.use3[l].push_back(r(0, 12));
            rs.ruse1[l].push_back(r(0, 8) * 0.5f);
            rs.ruse2[l].push_back(r(0, 8) * 0.5f);
        }
    }
    const int binds = r(0, 3);  // 0: ICAP1, 1: ICAP2, 2: RCAP, 3: all
    for (int l = 1; l <= nl; ++l) {
        const Best free = enumerate(levels[l - 1], rs, l, false);
        const std::vector<Sums> at = resource_sums(rs, l, free.x);
        for (int j = 0; j < rs.nres; ++j) {
            if (l == 1 && (binds == 0 || binds == 3)) rs.icap1[j] = at[j].s1 - r(0, 1);
            if (l == 1 && (binds == 1 || binds == 3)) rs.icap2[j] = at[j].s2 - r(0, 1);
            if (binds == 2 || binds == 3)
                rs.rcap[l - 1][j] = std::ceil(at[j].s3 * 2.0f) / 2.0f - at[j].shift - 0.5f * r(0, 1);
        }
    }
    return rs;
}

// The resources as host arguments.  Transfer variable u is the continuous
// column K + u, worth TRCOST of its resource, held at tau by a row of its own.
void load_resources(SingleHost& h, const Problem& p, const Resources& rs, int levels) {
    const int k = p.n + 1;
    h.iconf = rs.iconf;
    for (int v = 1; v <= p.n; ++v) {
        h.iresp[v] = static_cast<int16_t>(rs.iresp[v - 1]);
        h.iresm[v] = static_cast<int16_t>(rs.iresm[v - 1]);
        for (int l = 1; l <= levels; ++l) {
            h.iuse1[SingleHost::pl(v + 1, l)] = rs.use1[l - 1][v - 1];
            h.iuse2[SingleHost::pl(v + 1, l)] = rs.use2[l - 1][v - 1];
            h.iuse3[SingleHost::pl(v + 1, l)] = rs.use3[l - 1][v - 1];
            h.ruse1[SingleHost::pl(v + 1, l)] = rs.ruse1[l - 1][v - 1];
            h.ruse2[SingleHost::pl(v + 1, l)] = rs.ruse2[l - 1][v - 1];
        }
    }
    for (int j = 1; j <= rs.nres; ++j) {
        h.icap1[j - 1] = rs.icap1[j - 1];
        h.icap2[j - 1] = rs.icap2[j - 1];
        h.trcost[j - 1] = rs.trcost[j - 1];
        for (int l = 1; l <= levels; ++l) h.cap3(j, l) = rs.rcap[l - 1][j - 1];
    }
    for (int u = 1, j = 0; j < rs.nres; ++j) {
        if (rs.trcost[j] <= 0.0f) continue;
        const int col = k + u, row = p.m + 1 + u;
        h.a(1, col) = rs.trcost[j];
        h.a(row, col) = 1.0;
        h.a(row, 1) = rs.tau[u - 1];
        ++u;
    }
}

// Solves one problem with resources over its levels and checks every level:
// STATUS is the best point that passes the test (enumerated), XBEST such a
// point.  Returns the number of levels the resource test decides.
int check_resource_levels(const Problem& p, const std::vector<std::vector<Inc>>& incs, const Resources& rs) {
    const int nlevel = static_cast<int>(incs.size()), levels = nlevel + 1;
    std::vector<Problem> problems{p};
    for (const auto& li : incs) problems.push_back(at_level(p, li));
    const int ntr = static_cast<int>(rs.tau.size());
    kav::test::TempDataDir dir;
    SingleHost h(p.m + 1 + ntr, p.n + 1 + ntr, levels, 3, rs.nres);
    load(h, p);
    load_resources(h, p, rs, levels);
    h.ncont = static_cast<int16_t>(ntr);
    h.nlevel = static_cast<int16_t>(nlevel);
    set_values(h, 1, p);
    for (int l = 1; l <= nlevel; ++l) {
        for (const Inc& i : incs[l - 1]) h.add_inc(l, i.col, i.row, i.d);
        set_values(h, l + 1, problems[l]);
    }
    h.call(entry());
    int binding = 0;
    for (int l = 1; l <= levels; ++l) {
        SCOPED_TRACE("level " + std::to_string(l));
        const Problem& lp = problems[l - 1];
        const double want = enumerate(lp, rs, l, true).value;
        if (want < enumerate(lp, rs, l, false).value) ++binding;
        if (want <= 1e-9) {
            EXPECT_EQ(h.status[l - 1], 37.0) << "best passing value " << want;
            continue;
        }
        EXPECT_NEAR(h.status[l - 1], want, 1e-6 * (1.0 + want));
        if (std::fabs(h.status[l - 1] - want) > 1e-6 * (1.0 + want)) continue;
        double transfers = 0.0;
        for (int u = 1, j = 0; j < rs.nres; ++j) {
            if (rs.trcost[j] <= 0.0f) continue;
            EXPECT_EQ(h.x(l, p.n + u), rs.tau[u - 1]) << "transfer " << u;
            transfers += rs.trcost[j] * rs.tau[u - 1];
            ++u;
        }
        const std::vector<double> xb = check_xbest(h, l, lp, -transfers);
        EXPECT_TRUE(passes(rs, l, std::vector<int>(xb.begin(), xb.end()))) << "XBEST fails the resource test";
    }
    EXPECT_EQ(kav::test::read_file(dir.file("KAV.PNT")).find("ERROR CODE"), std::string::npos);
    return binding;
}

// Small problems with binding resources: STATUS is the best point that
// passes the test (enumerated), and XBEST is such a point.
TEST(SingleOracle, ResourceTestKeepsTheBestPassingSolution) {
    ASSERT_NE(entry(), nullptr);
    SeedLog seeds;
    int binding = 0;
    const int trials = 200;
    for (int trial = 0; trial < trials; ++trial) {
        const unsigned seed = 9100 + trial;
        const auto watch = seeds.trial(seed);
        Rng r(seed);
        const Problem p = random_problem(r, r(2, 8), r(1, 3));
        std::vector<std::vector<Inc>> incs(r(0, 1));
        for (auto& li : incs) li = random_incs(r, p, r(0, 3));
        std::vector<Problem> problems{p};
        for (const auto& li : incs) problems.push_back(at_level(p, li));
        const Resources rs = random_resources(r, problems);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + describe(p, incs));
        binding += check_resource_levels(p, incs, rs);
    }
    std::printf("levels decided by the resource test: %d\n", binding);
    EXPECT_GT(binding, trials / 3);  // most cases are decided by the resource test
}

// Variables whose columns have no entry in the rows, worth less than 0,
// exactly 0 or more, inserted among the others; each adds to or subtracts
// from a resource, so the best passing point may need it at either end.
Problem with_empty_columns(Rng& r, Problem p, int count) {
    for (int e = 0; e < count; ++e) {
        const int at = r(0, p.n);
        const int kind = r(0, 2);
        p.c.insert(p.c.begin() + at, kind == 0 ? -r(1, 8) : (kind == 1 ? 0 : r(1, 30)));
        for (auto& row : p.a) row.insert(row.begin() + at, 0.0);
        ++p.n;
    }
    return p;
}

TEST(SingleOracle, ResourceSearchBranchesOnEmptyColumns) {
    ASSERT_NE(entry(), nullptr);
    {
        // x2 has no row entry and is worth 10; its usage (700 of resource 3
        // against a running first sum limited to 650) rejects every point
        // with x2 = 1, and x4's usage every point with x4 = 1: the best
        // passing point is x3 = 1, worth 53.
        SCOPED_TRACE("hand case");
        Problem p;
        p.n = 4, p.m = 2;
        p.c = {13, 10, 53, 31};
        p.a = {{1, 0, 6, 14}, {7, 0, 15, 7}};
        p.b = {7, 18};
        Resources rs;
        rs.nres = 3, rs.iconf = 1;
        rs.iresp = {0, 3, 0, 1}, rs.iresm = {0, 0, 0, 0};
        rs.icap1 = {50, 250, 650}, rs.icap2 = {1000000, 1000000, 1000000};
        rs.trcost = {0.0f, 0.0f, 0.0f};
        rs.use1 = {{800, 700, 400, 800}}, rs.use2 = rs.use3 = {{0, 0, 0, 0}};
        rs.ruse1 = rs.ruse2 = {{0.0f, 0.0f, 0.0f, 0.0f}};
        rs.rcap = {{1000.0f, 1000.0f, 1000.0f}};
        ASSERT_EQ(enumerate(p, rs, 1, true).value, 53.0);
        EXPECT_EQ(check_resource_levels(p, {}, rs), 1);
    }
    SeedLog seeds;
    int binding = 0;
    const int trials = 150;
    for (int trial = 0; trial < trials; ++trial) {
        const unsigned seed = 9500 + trial;
        const auto watch = seeds.trial(seed);
        Rng r(seed);
        const Problem p = with_empty_columns(r, random_problem(r, r(2, 7), r(1, 3)), r(1, 3));
        std::vector<std::vector<Inc>> incs(r(0, 1));
        for (auto& li : incs) li = random_incs(r, p, r(0, 3));
        std::vector<Problem> problems{p};
        for (const auto& li : incs) problems.push_back(at_level(p, li));
        Resources rs = random_resources(r, problems);
        // Every empty column counts for some resource.
        for (int v = 0; v < p.n; ++v) {
            bool empty = true;
            for (const auto& row : p.a) empty = empty && row[v] == 0.0;
            if (empty && rs.iresp[v] == 0 && rs.iresm[v] == 0) (r(0, 1) ? rs.iresp : rs.iresm)[v] = r(1, rs.nres);
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + describe(p, incs));
        binding += check_resource_levels(p, incs, rs);
    }
    std::printf("levels decided by the resource test: %d\n", binding);
    EXPECT_GT(binding, trials / 3);
}

}  // namespace
