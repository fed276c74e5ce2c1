// The allocation library against GLPK's integer optimum on random problems,
// called through its exported entry with host arrays sized to the arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lp_oracle.hpp"
#include "mix_host.hpp"

namespace {

using kav::test::Host;
using kav::test::entry;

TEST(MixOracle, RandomProblemsReachTheIntegerOptimum) {
    ASSERT_NE(entry(), nullptr);
    std::mt19937 rng(12345);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int solved = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const int nv = uni(2, 7), mr = uni(1, 5);
        const bool ge = uni(0, 1) == 1, eq = nv >= 2 && uni(0, 2) == 0;
        kav::test::LpProblem lp;
        std::vector<double> val(nv);
        for (int j = 0; j < nv; ++j) val[j] = uni(1, 20);
        lp.c = val;
        lp.c.push_back(0.0);
        std::vector<kav::test::LpRow> rows;
        for (int r = 0; r < mr; ++r) {
            kav::test::LpRow row{std::vector<double>(nv + 1, 0.0), 'L', double(uni(5, 60))};
            for (int j = 0; j < nv; ++j) row.a[j] = uni(1, 12);
            rows.push_back(row);
        }
        if (ge) {  // x1 + x2 >= 1, passed as a "<=" row with negative right-hand side
            kav::test::LpRow row{std::vector<double>(nv + 1, 0.0), 'G', 1.0};
            row.a[0] = 1.0;
            row.a[nv - 1] = 1.0;
            rows.push_back(row);
        }
        if (eq) {  // x1 + x2 = 1
            kav::test::LpRow row{std::vector<double>(nv + 1, 0.0), 'E', 1.0};
            row.a[0] = row.a[1] = 1.0;
            rows.push_back(row);
        }
        lp.rows = rows;
        lp.lb.assign(nv + 1, 0.0);
        lp.ub.assign(nv + 1, kav::test::LP_INF);
        lp.ub[nv] = 0.0;
        lp.integer.assign(nv + 1, true);
        const auto ref = kav::test::solve_lp(lp);
        ASSERT_NE(ref.status, kav::test::LpStatus::unbounded);

        Host h(static_cast<int>(rows.size()) + 1, nv);
        auto at = [&](int i, int j) -> double& { return h.at(i, j); };
        for (int j = 0; j < nv; ++j) h.value(j + 1, val[j]);
        for (size_t r = 0; r < rows.size(); ++r) {
            const int i = static_cast<int>(r) + 2;
            const double sg = rows[r].type == 'G' ? -1.0 : 1.0;
            at(i, 1) = sg * rows[r].rhs;
            for (int j = 0; j < nv; ++j) at(i, j + 2) = sg * rows[r].a[j];
            h.itype[i - 1] = rows[r].type == 'E' ? 0 : 1;
        }
        h.call();
        SCOPED_TRACE(trial);
        if (ref.status == kav::test::LpStatus::infeasible || ref.obj <= 0.0) {
            EXPECT_EQ(h.status, 37.0);
            continue;
        }
        ++solved;
        EXPECT_NEAR(h.status, ref.obj, 1e-6 * std::fabs(ref.obj));
        double worth = 0.0;
        for (int j = 0; j < nv; ++j) {
            EXPECT_EQ(h.xout[j], std::round(h.xout[j]));
            worth += h.xout[j] * val[j];
        }
        EXPECT_NEAR(worth, h.status, 1e-6 * std::fabs(ref.obj));
        for (const auto& row : rows) {
            double lhs = 0.0;
            for (int j = 0; j < nv; ++j) lhs += row.a[j] * h.xout[j];
            if (row.type != 'G') {
                EXPECT_LE(lhs, row.rhs + 1e-9);
            }
            if (row.type != 'L') {
                EXPECT_GE(lhs, row.rhs - 1e-9);
            }
        }
    }
    EXPECT_GT(solved, 75);  // most problems have a solution to compare
}


// The allocation step recomputed from a solution's integer values: 32-bit
// real deliveries rounded half away from zero to 32 bits (saturating), 16-bit
// truncated group totals, integer penalties.  Returns the value; fills the
// group totals and the shortages.
double allocation_value(const Host& h, std::vector<int>& gtot, std::vector<float>& shortage) {
    double z = 0.0;
    std::vector<float> qdel(h.nitem, 0.0f);
    gtot.assign(h.ngroup, 0);
    for (int v = 1; v <= h.nv; ++v) {
        const float x = h.xout[v - 1];
        z += x * h.valvar[v];
        for (int g = 0; g < h.ngroup; ++g)
            if (h.igroup[g] == h.igrpv[v]) {
                gtot[g] = int(std::clamp(std::trunc(float(gtot[g]) + x), -32768.0f, 32767.0f));
                break;
            }
        for (int m = 0; m < h.nitem; ++m)
            if (h.iitem[m] == h.iitmv[v]) {
                qdel[m] = qdel[m] + x * h.rqty[v];
                break;
            }
    }
    shortage.assign(h.nitem, 0.0f);
    for (int m = 0; m < h.nitem; ++m) {
        const double r = std::round(double(qdel[m]));
        const int64_t a = int64_t(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
        if (a < h.idem[m]) {
            const int64_t s = h.idem[m] - a;
            shortage[m] = float(s);
            z -= double(std::min<int64_t>(h.ipen[m] * s, INT32_MAX));
        }
    }
    return z;
}

// Random problems with demands, penalties and tight group limits (which the
// rows do not hold, so integral solutions are refused by the allocation step
// and the search goes on): whatever is taken is exactly the allocation step
// of its own values, inside every row and every group limit.
TEST(MixAllocation, TakenSolutionsAreTheirOwnAllocationStep) {
    ASSERT_NE(entry(), nullptr);
    std::mt19937 rng(4242);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int taken = 0, short_of = 0, refused = 0;
    for (int trial = 0; trial < 120; ++trial) {
        SCOPED_TRACE(trial);
        const int nv = uni(2, 6), items = uni(1, 3), groups = uni(1, 3), extra = uni(0, 3);
        Host h(2 + extra, nv, items, groups);
        h.best0 = -1000.0f;
        for (int v = 1; v <= nv; ++v) {
            h.value(v, uni(0, 5) ? uni(1, 30) : -uni(1, 5));
            h.igrpv[v] = int16_t(uni(1, groups));
            h.iitmv[v] = int16_t(100 + uni(1, items));
            h.rqty[v] = 0.5f * float(uni(-2, 8));
        }
        for (int m = 0; m < items; ++m) h.idem[m] = int16_t(uni(0, 15)), h.ipen[m] = int16_t(uni(0, 20));
        for (int g = 0; g < groups; ++g) h.igcap[g] = int16_t(uni(0, 8));
        // Row 2 bounds every variable; the others are "<=" rows, ">= 1" rows
        // written with negative signs, or equations over two variables.
        h.at(2, 1) = uni(4, 15) + 0.5;
        for (int v = 1; v <= nv; ++v) h.at(2, v + 1) = uni(1, 3);
        for (int i = 3; i <= h.nrow; ++i) {
            const int kind = uni(0, 2);
            if (kind == 2) {
                h.itype[i - 1] = 0;
                h.at(i, 1) = uni(1, 4);
                h.at(i, uni(2, nv + 1)) = 1.0;
                h.at(i, uni(2, nv + 1)) = 1.0;
                continue;
            }
            const double sg = kind == 1 ? -1.0 : 1.0;
            h.at(i, 1) = kind == 1 ? -1.0 : uni(3, 20) + 0.25;
            for (int v = 1; v <= nv; ++v) h.at(i, v + 1) = sg * uni(0, 4);
            h.at(i, uni(2, nv + 1)) = sg;
        }
        h.call();
        if (h.printed("BESM ELLAH EL RAHMAN EL RAHIM  8")) ++refused;
        if (h.status == 37.0) continue;
        ++taken;
        for (int i = 2; i <= h.nrow; ++i) {
            double lhs = 0.0;
            for (int v = 1; v <= nv; ++v) lhs += h.at0(i, v + 1) * h.xout[v - 1];
            EXPECT_LE(lhs, h.at0(i, 1) + 1e-6) << "row " << i;
            if (h.itype0[i - 1] == 0) {
                EXPECT_GE(lhs, h.at0(i, 1) - 1e-6) << "row " << i;
            }
        }
        for (int v = 1; v <= nv; ++v) {
            EXPECT_EQ(h.xout[v - 1], std::round(h.xout[v - 1])) << "x" << v;
            EXPECT_GE(h.xout[v - 1], 0.0f) << "x" << v;
        }
        std::vector<int> gtot;
        std::vector<float> shortage;
        EXPECT_EQ(h.status, allocation_value(h, gtot, shortage));
        for (int g = 0; g < groups; ++g) EXPECT_LE(gtot[g], h.igcap[g]) << "group " << g + 1;
        for (int m = 0; m < items; ++m) {
            EXPECT_EQ(h.xout[nv + m], shortage[m]) << "item " << m + 1;
            if (shortage[m] > 0.0f) ++short_of;
        }
    }

    // The draw must exercise what the test is about.
    EXPECT_GT(taken, 50);
    EXPECT_GT(short_of, 50);
    EXPECT_GT(refused, 30);
}

// Random allocation problems with demands and penalties (IDEM, IPEN) and
// group limits as IGCAP only.  Half the hosts model every demand as a row,
// sum(RQTY x) + shortage >= IDEM, with the penalty on the shortage column in
// row 1; the others leave the shortage columns empty.  GLPK solves the same
// problem with the demands and limits as rows: STATUS is its optimum, XOUT
// satisfies the rows and the limits, and a problem with a solution never
// ends with an error code.  Some draws have no items or no groups, some a
// row with large coefficients.
TEST(MixOracle, PenaltiesAndGroupLimitsReachTheOptimum) {
    ASSERT_NE(entry(), nullptr);
    std::mt19937 rng(777);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int solved = 0, limited = 0, penalised = 0;
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const int nv = uni(2, 8), items = uni(0, 3), groups = uni(0, 3), extra = uni(0, 3);
        // Odd problems leave the shortage columns empty: the library then
        // makes the demand rows itself.
        const bool host_demands = trial % 2 == 0;
        Host h(2 + extra + (host_demands ? items : 0), nv, items, groups);
        h.best0 = -1e6f;
        kav::test::LpProblem lp;  // columns: the variables, then the shortages
        const int nc = nv + items;
        lp.c.assign(nc, 0.0);
        lp.lb.assign(nc, 0.0);
        lp.ub.assign(nc, kav::test::LP_INF);
        lp.integer.assign(nc, false);
        for (int v = 1; v <= nv; ++v) {
            h.value(v, uni(-3, 25));
            lp.c[v - 1] = h.valvar[v];
            lp.integer[v - 1] = true;
            if (groups) h.igrpv[v] = int16_t(uni(1, groups));
            if (items) h.iitmv[v] = int16_t(100 + uni(1, items)), h.rqty[v] = float(uni(0, 3));
        }
        auto host_row = [&](int i, char type, double rhs, const std::vector<double>& a) {
            const double sg = type == 'G' ? -1.0 : 1.0;
            h.itype[i - 1] = type == 'E' ? 0 : 1;
            h.at(i, 1) = sg * rhs;
            for (int j = 0; j < nc; ++j) h.at(i, j + 2) = sg * a[j];
            lp.rows.push_back({a, type, rhs});
        };
        // Row 2 bounds every variable; then "<=", ">=" and two-variable
        // equations, one of them at times with coefficients in the thousands.
        std::vector<double> a(nc, 0.0);
        for (int v = 0; v < nv; ++v) a[v] = uni(1, 3);
        host_row(2, 'L', uni(4, 16), a);
        for (int i = 3; i < 3 + extra; ++i) {
            std::fill(a.begin(), a.end(), 0.0);
            const int kind = uni(0, 3);
            if (kind == 0) {
                a[uni(0, nv - 1)] = 1.0, a[uni(0, nv - 1)] += 1.0;
                host_row(i, 'E', uni(1, 4), a);
            } else if (kind == 1) {
                a[uni(0, nv - 1)] = 1.0;
                host_row(i, 'G', 1.0, a);
            } else {
                const double big = kind == 3 ? 1000.0 : 1.0;
                for (int v = 0; v < nv; ++v) a[v] = big * uni(0, 4);
                host_row(i, 'L', big * uni(3, 20) - (kind == 3 ? uni(1, 9) : 0), a);
            }
        }
        for (int m = 0; m < items; ++m) {
            h.idem[m] = int16_t(uni(0, 15));
            h.ipen[m] = int16_t(uni(1, 12));
            std::fill(a.begin(), a.end(), 0.0);
            for (int v = 1; v <= nv; ++v)
                if (h.iitmv[v] == 101 + m) a[v - 1] = h.rqty[v];
            a[nv + m] = 1.0;
            lp.c[nv + m] = -h.ipen[m];
            if (!host_demands) {
                lp.rows.push_back({a, 'G', double(h.idem[m])});
                continue;
            }
            host_row(3 + extra + m, 'G', h.idem[m], a);
            h.at(1, nv + 2 + m) = h.ipen[m];
        }
        for (int g = 0; g < groups; ++g) {
            h.igcap[g] = int16_t(uni(0, 3) ? uni(0, 6) : 32767);
            std::vector<double> row(nc, 0.0);
            for (int v = 1; v <= nv; ++v) row[v - 1] = h.igrpv[v] == g + 1 ? 1.0 : 0.0;
            lp.rows.push_back({row, 'L', double(h.igcap[g])});
        }
        const auto ref = kav::test::solve_lp(lp);
        ASSERT_NE(ref.status, kav::test::LpStatus::unbounded);
        // Every fourth problem passes its own optimum as the value to beat:
        // nothing may be taken.
        const bool beaten = trial % 4 == 3 && ref.status == kav::test::LpStatus::optimal;
        if (beaten) h.best0 = float(std::round(ref.obj));
        h.call();
        if (ref.status == kav::test::LpStatus::infeasible) {
            EXPECT_EQ(h.status, 37.0);
            continue;
        }
        const size_t err = h.pnt.find("PROBLEM ERROR CODE");
        EXPECT_EQ(err, std::string::npos) << h.pnt.substr(err == std::string::npos ? 0 : err, 21);
        if (beaten) {
            EXPECT_EQ(h.status, 37.0);
            continue;
        }
        ++solved;
        if (h.printed("BESM ELLAH EL RAHMAN EL RAHIM  8")) ++limited;
        EXPECT_NEAR(h.status, ref.obj, 1e-6 * std::max(1.0, std::fabs(ref.obj)));
        std::vector<int> gtot;
        std::vector<float> shortage;
        EXPECT_EQ(h.status, allocation_value(h, gtot, shortage));
        for (int g = 0; g < groups; ++g) EXPECT_LE(gtot[g], h.igcap[g]) << "group " << g + 1;
        for (int m = 0; m < items; ++m) penalised += shortage[m] > 0.0f;
        for (size_t r = 0; r < lp.rows.size() - groups; ++r) {
            double lhs = 0.0;
            for (int j = 0; j < nc; ++j) lhs += lp.rows[r].a[j] * h.xout[j];
            if (lp.rows[r].type != 'G') {
                EXPECT_LE(lhs, lp.rows[r].rhs + 1e-6) << "row " << r + 2;
            }
            if (lp.rows[r].type != 'L') {
                EXPECT_GE(lhs, lp.rows[r].rhs - 1e-6) << "row " << r + 2;
            }
        }
    }
    EXPECT_GT(solved, 90);
    EXPECT_GT(limited, 15);
    EXPECT_GT(penalised, 40);
}

// One variable x1 worth 10 in one row (by default the equation x1 = 1):
// integrality within 0.007, a fractional value branched on, the allocation
// step's rounding, shortage and penalty with their saturation, and the ends
// that take no solution (STATUS is then 37 and XOUT stays as the host passed it).
TEST(MixCases, OneVariable) {
    struct Case {
        const char* what;
        double rhs = 1.0;
        int16_t type = 0;
        double coef = 1.0, value = 10.0;
        float qty = 1.0f;
        int16_t idem = 0, ipen = 0, igcap = 10, grp = 1, itm = 101;
        float best0 = 0.0f;
        double status;
        float x1 = 0.0f, shortage = 0.0f;  // XOUT when a solution is taken
        int err = 0;                       // code of the error line, if any
        const char* line = nullptr;        // a line the print file holds
    };
    const Case cases[] = {
        {.what = "2.5 delivered of 4: rounds to 3, shortage 1 at penalty 3", .qty = 2.5f,
         .idem = 4, .ipen = 3, .status = 7.0, .x1 = 1, .shortage = 1},
        {.what = "-2.5 rounds to -3", .qty = -2.5f, .idem = 4, .ipen = 3, .best0 = -100.0f,
         .status = -11.0, .x1 = 1, .shortage = 7},
        {.what = "more than required", .qty = 5.0f, .idem = 4, .ipen = 3, .status = 10.0, .x1 = 1},
        {.what = "a solution worth exactly BEST0 is not taken", .qty = 2.5f, .idem = 4, .ipen = 3,
         .best0 = 7.0f, .status = 37.0, .line = "NO 0-1 SOLUTION FOUND"},
        {.what = "nor one worth less after its penalty", .qty = 2.5f, .idem = 4, .ipen = 3,
         .best0 = 8.0f, .status = 37.0, .line = "NO 0-1 SOLUTION FOUND"},
        {.what = "a delivery beyond 32 bits saturates", .qty = 3e9f, .idem = 100, .ipen = 5,
         .status = 10.0, .x1 = 1},
        {.what = "so do a negative one and its penalty", .qty = -3e9f, .idem = 100, .ipen = 5,
         .best0 = -1e10f, .status = 10.0 - INT32_MAX, .x1 = 1, .shortage = 2147483648.0f},
        {.what = "3.995 is 4, which breaks x1 <= 3.995: branches, x1 = 3", .rhs = 3.995, .type = 1,
         .status = 30.0, .x1 = 3,
         .line = "BRANCH POINT INCREASED TO     1 PROBLEM VARIABLE  5001 BOUND     3 IBOTH  0"},
        {.what = "4.004 is 4", .rhs = 4.004, .type = 1, .status = 40.0, .x1 = 4},
        {.what = "3.5 branches into <= 3 and >= 4", .rhs = 3.5, .type = 1, .status = 30.0, .x1 = 3,
         .line = "BRANCH POINT INCREASED TO     1 PROBLEM VARIABLE  5001 BOUND     3 IBOTH  0"},
        {.what = "2 x1 = 7: both branches infeasible, the node closes", .rhs = 7.0, .coef = 2.0,
         .status = 37.0, .line = "NO 0-1 SOLUTION FOUND"},
        {.what = "integral root not above BEST0", .best0 = 10.0f, .status = 37.0,
         .line = "NO 0-1 SOLUTION FOUND"},
        {.what = "group limit exceeded at the root: no solution within it", .igcap = 0,
         .status = 37.0, .line = "NO 0-1 SOLUTION FOUND"},
        {.what = "infeasible root", .rhs = -1.0, .type = 1, .status = 37.0, .err = 5,
         .line = "BESM ELLAH EL RAHMAN EL RAHIM  5"},
        {.what = "group code missing", .grp = 4, .status = 37.0, .err = 78},
        {.what = "item code missing", .itm = 102, .status = 37.0, .err = 79},
        {.what = "x1 = 3.999 rounds to 4, which breaks 1000 x1 <= 3999: branches, x1 = 3",
         .rhs = 3999.0, .type = 1, .coef = 1000.0, .status = 30.0, .x1 = 3},
        {.what = "unbounded: -x1 <= 1", .type = 1, .coef = -1.0, .status = 37.0, .err = 76},
        {.what = "NaN right-hand side", .rhs = NAN, .status = 37.0, .err = 88},
        {.what = "infinite quantity", .qty = INFINITY, .status = 37.0, .err = 88},
        {.what = "infinite value to beat", .best0 = -INFINITY, .status = 37.0, .err = 88},
        {.what = "a negative penalty (40000 wraps to one in 16 bits)", .idem = 4,
         .ipen = int16_t(40000), .status = 37.0, .err = 80},
        {.what = "objective row without entries", .value = 0.0005, .status = 37.0, .err = 73},
        {.what = "constraint row without entries", .rhs = 0.0005, .coef = -0.001, .status = 37.0,
         .err = 73},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h(2, 1);
        h.value(1, c.value);
        h.at(2, 1) = c.rhs;
        h.at(2, 2) = c.coef;
        h.itype[1] = c.type;
        h.rqty[1] = c.qty;
        h.idem[0] = c.idem;
        h.ipen[0] = c.ipen;
        h.igcap[0] = c.igcap;
        h.igrpv[1] = c.grp;
        h.iitmv[1] = c.itm;
        h.best0 = c.best0;
        h.status = 123.0;
        h.call();
        EXPECT_EQ(h.status, c.status);
        const std::vector<float> x = c.status == 37.0 ? std::vector<float>{-9.0f, -9.0f}
                                                      : std::vector<float>{c.x1, c.shortage};
        EXPECT_EQ(h.xout, x);
        EXPECT_EQ(h.pnt.rfind("\nBESM ELLAH EL RAHMAN EL RAHIM\n", 0), 0u);
        char err[32];
        std::snprintf(err, sizeof err, "PROBLEM ERROR CODE%3d", c.err);
        EXPECT_EQ(h.printed(err), c.err != 0);
        EXPECT_EQ(h.pnt.find("PROBLEM ERROR CODE") != std::string::npos, c.err != 0);
        if (c.line) {
            EXPECT_TRUE(h.printed(c.line)) << c.line;
        }
    }
}

// A full tableau leaves no room for a branch row: the search ends with 75
// rather than write the row over the next column.
TEST(MixCases, BranchBeyondTheLastRow) {
    Host h(100, 1);
    h.value(1, 10.0);
    for (int i = 2; i <= 100; ++i) h.at(i, 1) = i == 2 ? 3.5 : 10.0 + i, h.at(i, 2) = 1.0;
    h.call();
    EXPECT_EQ(h.status, 37.0);
    EXPECT_TRUE(h.printed("PROBLEM ERROR CODE 75"));
}

// 2(x1 + ... + x21) = 21 with x <= 1 has no integral solution, but every
// node's linear program has one; with z <= 1 in the equation the integral
// solutions take z = 1, worth 10.25 < 10.5, so no bound closes a node.  The
// search ends at its branch-point limit with the first solution it took.
TEST(MixCases, RunawaySearchEndsAtTheBranchPointLimit) {
#if defined(__SANITIZE_ADDRESS__)
    // 50,000 branch points of the same steps take minutes in the sanitizer
    // build and reach no code that the other tests do not: optimised build only.
    GTEST_SKIP() << "50,000 branch points: optimised build only";
#endif
    const int n = 21;
    Host h(n + 3, n + 1);
    h.best0 = -1.0f;
    h.itype[1] = 0;
    h.at(2, 1) = n;
    for (int v = 1; v <= n + 1; ++v) {
        h.value(v, v <= n ? 1.0 : 0.25);
        h.at(2, v + 1) = v <= n ? 2.0 : 1.0;
        h.at(v + 2, 1) = h.at(v + 2, v + 1) = 1.0;
    }
    h.call();
    EXPECT_EQ(h.status, 10.25);
    EXPECT_EQ(h.xout[n], 1.0f);
    const size_t end = h.pnt.find("\nBESM ELLAH EL RAHMAN EL RAHIM 37\n\n\nPROBLEM ERROR CODE 89\n");
    EXPECT_NE(end, std::string::npos);
    size_t points = 0;
    for (size_t p = 0; (p = h.pnt.find("BRANCH POINT INCREASED", p)) < end; ++p) ++points;
    EXPECT_EQ(points, 50000u);
}

// The whole print file of a search with two branch points: max 10 x1 + 2 x2
// with x1 <= 3.5 and x1 + x2 <= 5.5; the root has x1 = 3.5, whose upper
// branch is infeasible; below x1 <= 3 the branch on x2 = 2.5 finds (3, 2),
// valued 34 less one unit short of item 101 (6.5 delivered rounds to 7 of 8)
// at penalty 2.  That penalty makes the item's demand a row and the node is
// solved again (31: the row counts 1.5 units short, unrounded), and 32
// closes the other branch (31) on the way back.  '?' stands for one
// character of an iteration count or a time.
TEST(MixPrintFile, SearchWithTwoBranchPoints) {
    Host h(3, 2);
    h.value(1, 10.0);
    h.value(2, 2.0);
    h.at(2, 1) = 3.5, h.at(2, 2) = 1.0;
    h.at(3, 1) = 5.5, h.at(3, 2) = 1.0, h.at(3, 3) = 1.0;
    h.rqty[1] = 1.5f;
    h.idem[0] = 8;
    h.ipen[0] = 2;
    h.igcap[0] = 10;
    h.call();
    EXPECT_EQ(h.status, 32.0);
    EXPECT_EQ(h.xout, (std::vector<float>{3, 2, 1}));

    auto solution = [](const char* head, const char* value, const char* x) {
        return std::vector<std::string>{"", head, "", "",
            std::string("OBJECTIVE FUNCTION =          ") + value + " AT ITERATION??????", "", "",
            "STRUCTURAL VARIABLES: X(I)", "", "", "I =         1         2         3", "",
            std::string("   ") + x};
    };
    const char* optimal = "PROBLEM OPTIMAL SOLUTION COMPLETE";
    const std::string closed =
        "PROBLEM AT ITERATION?????? CAUSED TOTAL SOLUTION TO BE INTEGER, < BIG, OR INFEASIBLE";
    std::vector<std::string> want = {
        "", "BESM ELLAH EL RAHMAN EL RAHIM",
        "", "NO OF ROWS, COLUMNS", "   3 X   4", "",
        "", "CONSTRAINT TYPES", "",
        "  1  1",
        "", "INPUT ECHO OF MATRIX OR INCREMENTS OF OBJ AND CONSTRAINTS", "",
        "    0.000D+00   -0.100D+02   -0.200D+01    0.000D+00",
        "    0.350D+01    0.100D+01    0.000D+00    0.000D+00",
        "    0.550D+01    0.100D+01    0.100D+01    0.000D+00"};
    auto add = [&](const std::vector<std::string>& lines) {
        want.insert(want.end(), lines.begin(), lines.end());
    };
    add(solution(optimal, "39.0000000", " 0.350D+01 0.200D+01 0.000D+00"));
    add(solution(optimal, "35.0000000", " 0.300D+01 0.250D+01 0.000D+00"));
    add({"", "BESM ELLAH EL RAHMAN EL RAHIM", "",
         "BRANCH POINT INCREASED TO     1 PROBLEM VARIABLE  5001 BOUND     3 IBOTH  0", ""});
    add(solution(optimal, "31.0000000", " 0.250D+01 0.300D+01 0.000D+00"));
    add(solution("BEST MIXED 0-Z SOLUTION OBTAINED SO FAR", "32.0000000",
                 " 0.300D+01 0.200D+01 0.100D+01"));
    add(solution(optimal, "31.0000000", " 0.300D+01 0.200D+01 0.150D+01"));
    add({"", "BESM ELLAH EL RAHMAN EL RAHIM", "",
         "BRANCH POINT INCREASED TO     2 PROBLEM VARIABLE  5002 BOUND     2 IBOTH  0", "",
         "", closed, "",
         "", "BRANCH POINT     2 CHANGED TO PROBLEM VARIABLE  5002 BOUND     2 IBOTH     2", "",
         "", closed, "",
         "", "BRANCH POINT DECREASED TO     1 PROBLEM VARIABLE  5001", "",
         "", "BRANCH POINT     1 CHANGED TO PROBLEM VARIABLE  5001 BOUND     3 IBOTH     2", "",
         "", closed, "",
         "", "BRANCH POINT DECREASED TO     0 PROBLEM VARIABLE     0", "",
         "", "TOTAL NUMBER OF ITERATIONS OF PROBLEM =???????", "",
         "", "    ????????    ????????", ""});

    std::vector<std::string> got;
    std::istringstream in(h.pnt);
    for (std::string line; std::getline(in, line);) got.push_back(line);
    ASSERT_EQ(got.size(), want.size()) << h.pnt;
    for (size_t k = 0; k < want.size(); ++k) {
        bool same = got[k].size() == want[k].size();
        for (size_t c = 0; same && c < want[k].size(); ++c)
            same = want[k][c] == '?' || want[k][c] == got[k][c];
        EXPECT_TRUE(same) << "line " << k + 1 << ":\n" << got[k] << "\n" << want[k];
    }
}

}  // namespace
