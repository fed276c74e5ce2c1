// The allocation library on rows in units far from 1, against GLPK's
// integer optimum of the same problem in unit scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lp_oracle.hpp"
#include "mix_host.hpp"

namespace {

using kav::test::Host;
using kav::test::entry;

// Random integer problems whose rows ("<=", ">=" passed negated, equations)
// are each multiplied by 10^u: u uniform in [3, 6] in a third of the
// problems, in [-6, 6] in the others, where in half of them the
// coefficients of a row also spread over 1e-3..1e3.  A row without an
// entry above 0.001 is refused with 73.  Otherwise, with rows in one unit
// each, the call ends without an error line and STATUS is the optimum.
// Rows whose own coefficients spread that far can still end a search
// early, but whatever is taken must not contradict itself: no more than the
// optimum, worth its own XOUT, inside every row within 1e-9 of the row's
// magnitude.
TEST(MixUnits, RowsInAnyUnitsReachTheIntegerOptimum) {
    ASSERT_NE(entry(), nullptr);
    std::mt19937 rng(31337);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto pow10 = [&](double lo, double hi) { return std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(rng)); };
    int solved = 0, one_solve = 0, refused = 0, small = 0, large = 0;
    for (int trial = 0; trial < 600; ++trial) {
        SCOPED_TRACE(trial);
        const bool big_units = trial % 3 == 0, spread = trial % 3 == 2;
        const int nv = uni(2, 7), mr = uni(1, 5);
        kav::test::LpProblem lp;
        for (int j = 0; j < nv; ++j) lp.c.push_back(uni(1, 20));
        for (int r = 0; r < mr; ++r) {
            lp.rows.push_back({std::vector<double>(nv), 'L', double(uni(5, 60))});
            for (double& a : lp.rows.back().a) a = uni(1, 12) * (spread ? pow10(-3, 3) : 1.0);
        }
        if (uni(0, 1)) {  // x1 + xn >= 1..3
            lp.rows.push_back({std::vector<double>(nv), 'G', double(uni(1, 3))});
            lp.rows.back().a[0] = 1.0, lp.rows.back().a[nv - 1] += 1.0;
        }
        if (uni(0, 2) == 0) {  // x1 + x2 = 1..3
            lp.rows.push_back({std::vector<double>(nv), 'E', double(uni(1, 3))});
            lp.rows.back().a[0] = lp.rows.back().a[1] = 1.0;
        }
        lp.lb.assign(nv, 0.0);
        lp.ub.assign(nv, kav::test::LP_INF);
        lp.integer.assign(nv, true);
        const auto ref = kav::test::solve_lp(lp);
        ASSERT_NE(ref.status, kav::test::LpStatus::other);

        Host h(int(lp.rows.size()) + 1, nv);
        h.best0 = -1.0f;
        for (int j = 0; j < nv; ++j) h.value(j + 1, lp.c[j]);
        bool tiny_row = false;
        for (size_t r = 0; r < lp.rows.size(); ++r) {
            const int i = int(r) + 2;
            const double f = (lp.rows[r].type == 'G' ? -1.0 : 1.0) * pow10(big_units ? 3 : -6, 6);
            double most = std::fabs(h.at(i, 1) = f * lp.rows[r].rhs);
            for (int j = 0; j < nv; ++j) most = std::max(most, std::fabs(h.at(i, j + 2) = f * lp.rows[r].a[j]));
            tiny_row = tiny_row || most <= 0.001;
            small += most < 0.02, large += most > 2e4;
            h.itype[i - 1] = lp.rows[r].type == 'E' ? 0 : 1;
        }
        h.call();
        // Row i at x with slack s, relative to the row's magnitude.
        auto off = [&](int i, const std::vector<double>& x, double s) {
            double lhs = s, mag = std::fabs(h.at0(i, 1));
            for (int j = 0; j < nv; ++j) lhs += h.at0(i, j + 2) * x[j], mag = std::max(mag, std::fabs(h.at0(i, j + 2) * x[j]));
            return (lhs - h.at0(i, 1)) / mag;
        };
        if (tiny_row) {
            EXPECT_TRUE(h.printed("PROBLEM ERROR CODE 73"));
            ++refused;
            continue;
        }
        const bool taken = h.pnt.find("BEST MIXED 0-Z SOLUTION") != std::string::npos;
        if (ref.status != kav::test::LpStatus::optimal) {
            EXPECT_FALSE(taken);
            continue;
        }
        ++solved;
        if (!spread) {
            EXPECT_EQ(h.pnt.find("PROBLEM ERROR CODE"), std::string::npos);
            EXPECT_TRUE(taken);
            EXPECT_NEAR(h.status, ref.obj, 1e-9 * ref.obj);
        }
        // A search of one solve leaves its whole tableau to the host, in the
        // host's units: its basic solution keeps every row as passed.
        if (h.pnt.find("BRANCH POINT") == std::string::npos) {
            ++one_solve;
            std::vector<double> x(nv, 0.0), slack(h.nrow + 1, 0.0);
            for (int i = 2; i <= h.nrow; ++i) {
                const int l = h.itype[i - 1];
                if (l > 5000) x[l - 5001] = h.at(i, 1);
                if (l < 0) slack[(l <= -5000 ? -l - 5000 : -l) + 1] = h.at(i, 1);
            }
            for (int i = 2; i <= h.nrow; ++i) EXPECT_NEAR(off(i, x, slack[i]), 0.0, 1e-9) << "row " << i;
        }
        if (!taken) continue;
        EXPECT_LE(h.status, ref.obj * (1 + 1e-9));
        const std::vector<double> x(h.xout.begin(), h.xout.begin() + nv);
        double worth = 0.0;
        for (int j = 0; j < nv; ++j) worth += lp.c[j] * x[j];
        EXPECT_EQ(worth, h.status);
        for (int i = 2; i <= h.nrow; ++i) {
            EXPECT_LE(off(i, x, 0.0), 1e-9) << "row " << i;
            if (h.itype0[i - 1] == 0) {
                EXPECT_GE(off(i, x, 0.0), -1e-9) << "row " << i;
            }
        }
    }
    EXPECT_GT(solved, 250);
    EXPECT_GT(one_solve, 45);
    EXPECT_GT(refused, 100);
    EXPECT_GT(small, 250);
    EXPECT_GT(large, 800);
}

}  // namespace
