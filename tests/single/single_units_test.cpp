// The single-problem library on problems whose numbers are far from 1,
// through its exported entry, against answers found without it: the best
// 0-1 point by enumeration, or GLPK's mixed optimum of the same problem
// written in units near 1.  One table of random families: entries below
// the pivot size among ordinary ones, rows and columns in units from 1e-6
// to 1e6, rows in large units with continuous columns, LP values within
// the rounding tolerance of a bound, and a call that follows a call on
// numbers around 1e8.
//
// A result is right when STATUS is the optimum (or 37.0 and XBEST untouched
// when nothing beats the start value 0) and XBEST is a point of it: 0-1 in
// its integer columns, within every row by 1e-7 of the row's size (its
// largest number), worth STATUS.  Enumeration takes the points within the
// rows by that tolerance as feasible and those within them by the same
// margin inside as surely feasible, and STATUS must lie between the two
// optima.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "datadir.hpp"
#include "lp_oracle.hpp"
#include "single_host.hpp"

namespace {

using kav::test::SingleHost;

kav::test::SingleEntryFn entry() { return kav::test::single_entry(KAVSOLVE_SINGLE_SO); }

constexpr double ROW_TOL = 1e-7;  // feasibility, relative to a row's size

struct Rng {
    std::mt19937 g;
    explicit Rng(unsigned seed) : g(seed) {}
    int operator()(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
    double unit(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
    double pow10(double lo, double hi) { return std::pow(10.0, unit(lo, hi)); }
};

// maximise c x over x >= 0 with A x <= b; the first nb columns are 0-1,
// the other nc continuous.
struct Problem {
    int nb = 0, nc = 0;
    std::vector<double> c, b;
    std::vector<std::vector<double>> a;
    int n() const { return nb + nc; }
    int m() const { return static_cast<int>(b.size()); }
    double size(int i) const {
        double s = std::fabs(b[i]);
        for (double x : a[i]) s = std::max(s, std::fabs(x));
        return s;
    }
    // Worst excess of x over the rows, in units of each row's size.
    double excess(const std::vector<double>& x) const {
        double worst = -INFINITY;
        for (int i = 0; i < m(); ++i) {
            double lhs = 0.0;
            for (int v = 0; v < n(); ++v) lhs += a[i][v] * x[v];
            worst = std::max(worst, (lhs - b[i]) / size(i));
        }
        return worst;
    }
};

// Integer data near 1: profits 1..30, entries 0..20, right-hand sides at
// 20-70% of their row; every row and column has an entry.
Problem zero_one(Rng& r, int n, int m) {
    Problem p;
    p.nb = n;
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

// Every row, the objective included, needs a number above 0.001 (else the
// call is refused): a row whose numbers all lie below 0.002 is moved up.
void keep_magnitude(Problem& p) {
    for (int i = 0; i < p.m(); ++i)
        if (p.size(i) < 0.002) {
            const double f = 0.01 / p.size(i);
            for (double& x : p.a[i]) x *= f;
            p.b[i] *= f;
        }
    double top = 0.0;
    for (double c : p.c) top = std::max(top, std::fabs(c));
    if (top < 0.002)
        for (double& c : p.c) c *= 0.01 / top;
}

// The optima a right result lies between.
struct Range {
    double lo = -INFINITY, hi = -INFINITY;
};

Range enumerate(const Problem& p) {
    Range best;
    std::vector<double> x(p.n(), 0.0);
    for (uint32_t mask = 0; mask < (1u << p.nb); ++mask) {
        for (int v = 0; v < p.nb; ++v) x[v] = (mask >> v) & 1;
        const double e = p.excess(x);
        double z = 0.0;
        for (int v = 0; v < p.nb; ++v) z += p.c[v] * x[v];
        if (e <= -ROW_TOL) best.lo = std::max(best.lo, z);
        if (e <= ROW_TOL) best.hi = std::max(best.hi, z);
    }
    return best;
}

Range glpk(const Problem& p) {
    kav::test::LpProblem lp;
    lp.c = p.c;
    for (int i = 0; i < p.m(); ++i) lp.rows.push_back({p.a[i], 'L', p.b[i]});
    lp.lb.assign(p.n(), 0.0);
    lp.ub.assign(p.n(), kav::test::LP_INF);
    lp.integer.assign(p.n(), false);
    for (int v = 0; v < p.nb; ++v) lp.ub[v] = 1.0, lp.integer[v] = true;
    const auto ref = kav::test::solve_lp(lp);
    EXPECT_EQ(ref.status, kav::test::LpStatus::optimal);
    return {ref.obj, ref.obj};
}

// One call on p (values per unit = profits); false when its result is
// wrong or contradicts itself.
bool solve_and_judge(const Problem& p, const Range& opt) {
    SingleHost h(p.m() + 1, p.n() + 1, 1, 1, 0);
    h.ncont = static_cast<int16_t>(p.nc);
    for (int v = 1; v <= p.n(); ++v) h.a(1, v + 1) = h.val(v + 1, 1) = p.c[v - 1];
    for (int i = 0; i < p.m(); ++i) {
        h.a(i + 2, 1) = p.b[i];
        for (int v = 1; v <= p.n(); ++v) h.a(i + 2, v + 1) = p.a[i][v - 1];
    }
    h.call(entry());
    const double got = h.status[0], tol = 1e-6 * (1.0 + std::fabs(opt.hi));
    if (h.x(1, 1) == -5.0) return got == 37.0 && !(opt.lo > tol);  // no solution
    std::vector<double> x;
    double worth = 0.0;
    for (int v = 1; v <= p.n(); ++v) {
        x.push_back(h.x(1, v));
        worth += p.c[v - 1] * x.back();
        if (v <= p.nb && x.back() != 0.0 && x.back() != 1.0) return false;
    }
    return p.excess(x) <= ROW_TOL && std::fabs(worth - got) <= 1e-9 * (1.0 + std::fabs(got)) &&
           got >= opt.lo - tol && got <= opt.hi + tol;
}

struct Family {
    const char* name;
    int trials;
    std::function<bool(Rng&)> trial;  // true: the result is right
};

TEST(SingleUnits, RandomFamiliesInUnitsFarFromOne) {
    ASSERT_NE(entry(), nullptr);
    const Family families[] = {
        // One to three entries between 5e-8 and 5e-6, below the pivot size.
        {"small entries", 300,
         [](Rng& r) {
             Problem p = zero_one(r, r(2, 10), r(1, 4));
             for (int k = r(1, 3); k > 0; --k) {
                 const int i = r(0, p.m() - 1), v = r(0, p.nb - 1);
                 if (p.size(i) >= 1.0) p.a[i][v] = std::exp(r.unit(std::log(5e-8), std::log(5e-6)));
             }
             keep_magnitude(p);
             return solve_and_judge(p, enumerate(p));
         }},
        // Each column, row and the objective in its own unit.
        {"rows and columns in units 1e-6..1e6", 300,
         [](Rng& r) {
             Problem p = zero_one(r, r(2, 10), r(1, 4));
             for (int v = 0; v < p.nb; ++v) {
                 const double f = r.pow10(-6, 6);
                 for (auto& row : p.a) row[v] *= f;
             }
             const double fc = r.pow10(-6, 6);
             for (double& c : p.c) c *= fc;
             for (int i = 0; i < p.m(); ++i) {
                 const double f = r.pow10(-6, 6);
                 for (double& x : p.a[i]) x *= f;
                 p.b[i] *= f;
             }
             keep_magnitude(p);
             return solve_and_judge(p, enumerate(p));
         }},
        // 0-1 and continuous columns (entries of either sign, each
        // continuous column held by a row of its own), every row multiplied
        // by 1e4..1e7; GLPK solves the rows as they were.
        {"rows in large units with continuous columns", 300,
         [](Rng& r) {
             Problem p = zero_one(r, r(2, 10), r(1, 5));
             p.nc = r(1, 3);
             for (int j = 0; j < p.nc; ++j) {
                 p.c.push_back(r(-10, 20));
                 for (auto& row : p.a) row.push_back(r(0, 2) == 0 ? 0 : r(-6, 8));
             }
             for (int j = 0; j < p.nc; ++j) {
                 p.a.emplace_back(p.n(), 0.0)[p.nb + j] = 1.0;
                 p.b.push_back(r(1, 12) * 0.5);
             }
             const Range opt = glpk(p);
             for (int i = 0; i < p.m(); ++i) {
                 const double f = r.pow10(4, 7);
                 for (double& x : p.a[i]) x *= f;
                 p.b[i] *= f;
             }
             return solve_and_judge(p, opt);
         }},
        // A row A x_v + ... <= A - d with A in 1e5..1e7, whose LP value of
        // x_v lies within 5e-6 of 1 without being 1.
        {"rounding near the bound", 300,
         [](Rng& r) {
             Problem p = zero_one(r, r(2, 8), r(1, 3));
             const int v = r(0, p.nb - 1);
             const double big = r.pow10(5, 7);
             std::vector<double> row(p.nb, 0.0);
             row[v] = big;
             for (int k = 0; k < p.nb; ++k)
                 if (k != v && r(0, 2) == 0) row[k] = big * r(1, 3) * 1e-3;
             p.a.push_back(row);
             p.b.push_back(big - r.unit(0.2, 4.9) * big * 1e-6);
             return solve_and_judge(p, enumerate(p));
         }},
        // A call on numbers around 1e8, then one in units of 0.001..0.01.
        {"a call after a call on large numbers", 300,
         [](Rng& r) {
             Problem big = zero_one(r, r(2, 8), r(1, 3));
             for (double& c : big.c) c *= 1e8;
             for (auto& row : big.a)
                 for (double& x : row) x *= 1e8;
             for (double& b : big.b) b *= 1e8;
             solve_and_judge(big, enumerate(big));
             Problem p = zero_one(r, r(2, 10), r(1, 4));
             const double f = r.pow10(-3, -2);
             for (auto& row : p.a)
                 for (double& x : row) x *= f;
             for (double& b : p.b) b *= f;
             keep_magnitude(p);
             return solve_and_judge(p, enumerate(p));
         }},
    };
    kav::test::TempDataDir dir;
    unsigned seed = 4000;
    for (const Family& f : families) {
        int wrong = 0;
        std::string seeds;
        for (int t = 0; t < f.trials; ++t, ++seed) {
            Rng r(seed);
            if (f.trial(r)) continue;
            ++wrong;
            seeds += " " + std::to_string(seed);
        }
        std::printf("%s: %d of %d wrong\n", f.name, wrong, f.trials);
        EXPECT_EQ(wrong, 0) << f.name << ", seeds:" << seeds;
    }
}

}  // namespace
