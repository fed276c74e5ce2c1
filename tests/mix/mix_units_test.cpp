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
// coefficients of a row also spread over 1e-2..1e2.  A row without an
// entry above 0.001 is refused with 73.  Otherwise: with rows in one unit
// each, STATUS is the optimum; with spread rows, whatever is taken must not
// contradict itself (no more than the optimum, worth its own XOUT, inside
// every row within 1e-9 of the row's magnitude), and the root is never
// called infeasible or unbounded when it has a solution.
TEST(MixUnits, RowsInAnyUnitsReachTheIntegerOptimum) {
    ASSERT_NE(entry(), nullptr);
    std::mt19937 rng(31337);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto pow10 = [&](double lo, double hi) { return std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(rng)); };
    int solved = 0, one_solve = 0, refused = 0, scaled_up = 0, scaled_down = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const bool large = trial % 3 == 0, spread = trial % 3 == 2;
        const int nv = uni(2, 7), mr = uni(1, 5);
        kav::test::LpProblem lp;
        for (int j = 0; j < nv; ++j) lp.c.push_back(uni(1, 20));
        for (int r = 0; r < mr; ++r) {
            lp.rows.push_back({std::vector<double>(nv), 'L', double(uni(5, 60))});
            for (double& a : lp.rows.back().a) a = uni(1, 12) * (spread ? pow10(-2, 2) : 1.0);
        }
        if (uni(0, 1)) {
            lp.rows.push_back({std::vector<double>(nv), 'G', double(uni(1, 3))});
            lp.rows.back().a[0] = 1.0, lp.rows.back().a[nv - 1] += 1.0;
        }
        if (uni(0, 2) == 0) {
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
            const double f = (lp.rows[r].type == 'G' ? -1.0 : 1.0) * pow10(large ? 3 : -6, 6);
            double big = std::fabs(h.at(i, 1) = f * lp.rows[r].rhs);
            for (int j = 0; j < nv; ++j) big = std::max(big, std::fabs(h.at(i, j + 2) = f * lp.rows[r].a[j]));
            tiny_row = tiny_row || big <= 0.001;
            scaled_up += big < 0.02, scaled_down += big > 2e4;
            h.itype[i - 1] = lp.rows[r].type == 'E' ? 0 : 1;
        }
        h.call();
        if (tiny_row) {
            EXPECT_TRUE(h.printed("PROBLEM ERROR CODE 73"));
            ++refused;
            continue;
        }
        const bool taken = h.pnt.find("BEST MIXED 0-Z SOLUTION") != std::string::npos;
        const bool has = ref.status == kav::test::LpStatus::optimal;
        if (has) {
            EXPECT_EQ(h.pnt.find("PROBLEM ERROR CODE"), std::string::npos) << "optimum " << ref.obj;
        } else {
            EXPECT_FALSE(taken);
            continue;
        }
        ++solved;
        // A search of one solve leaves its whole tableau to the host, in the
        // host's units: its basic solution keeps every row as passed.
        if (h.pnt.find("BRANCH POINT") == std::string::npos) {
            ++one_solve;
            std::vector<double> x(nv + 1, 0.0), slack(h.nrow + 1, 0.0);
            for (int i = 2; i <= h.nrow; ++i) {
                const int l = h.itype[i - 1];
                if (l > 5000) x[l - 5001] = h.at(i, 1);
                if (l < 0) slack[(l <= -5000 ? -l - 5000 : -l) + 1] = h.at(i, 1);
            }
            for (int i = 2; i <= h.nrow; ++i) {
                double lhs = slack[i], mag = std::fabs(h.at0(i, 1));
                for (int j = 0; j < nv; ++j) {
                    lhs += h.at0(i, j + 2) * x[j];
                    mag = std::max(mag, std::fabs(h.at0(i, j + 2) * x[j]));
                }
                EXPECT_NEAR(lhs, h.at0(i, 1), 1e-9 * mag) << "row " << i;
            }
        }
        if (!spread) {
            EXPECT_TRUE(taken);
            EXPECT_NEAR(h.status, ref.obj, 1e-9 * ref.obj);
        }
        if (!taken) continue;
        EXPECT_LE(h.status, ref.obj * (1 + 1e-9));
        double worth = 0.0;
        for (int j = 0; j < nv; ++j) worth += lp.c[j] * h.xout[j];
        EXPECT_EQ(worth, h.status);
        for (int i = 2; i <= h.nrow; ++i) {
            double lhs = 0.0, mag = std::fabs(h.at0(i, 1));
            for (int j = 0; j < nv; ++j) {
                lhs += h.at0(i, j + 2) * h.xout[j];
                mag = std::max(mag, std::fabs(h.at0(i, j + 2) * h.xout[j]));
            }
            EXPECT_LE(lhs, h.at0(i, 1) + 1e-9 * mag) << "row " << i;
            if (h.itype0[i - 1] == 0) {
                EXPECT_GE(lhs, h.at0(i, 1) - 1e-9 * mag) << "row " << i;
            }
        }
    }
    EXPECT_GT(solved, 100);
    EXPECT_GT(one_solve, 30);
    EXPECT_GT(refused, 20);
    EXPECT_GT(scaled_up, 100);
    EXPECT_GT(scaled_down, 100);
}

}  // namespace
