// The pieces of one decomposition pass that every program running the
// decomposition shares: the proposal test, the master column of a proposal
// and the rule that keeps it, the combined solution and the incumbent.
//
// A proposal's objective PROPZ is its reduced value: SIMPLX has already
// deducted the master prices of the common resources.  The master column
// must carry the proposal's own objective, because the transformation into
// the current basis adds the prices once more; so the column's cost is
// (PROPZ + Q) / OBJSCL with Q the deduction that went into PROPZ.
#include "pass.hpp"

#include <cmath>
#include <span>
#include <vector>

#include "errcodes.hpp"
#include "labels.hpp"
#include "lines.hpp"
#include "marks.hpp"

namespace kav::solver {

double price_deduction(State& fam, int k, int n) {
    const Problem& pb = fam.pb;
    SolverState& sv = fam.sv;
    const int32_t nck = pb.NCK[k];
    const int32_t nz = pb.NZK[k];
    const double* px = sv.PROPX[k][n];
    // Did the 0-Z tail form this proposal?  It runs when every 0-Z value is
    // 0 or 1 and some is 1, on problems of the first kind.
    bool tail = false;
    if (pb.first_kind(k)) {
        bool all01 = true, one = false;
        for (int32_t v = 1; v <= nz; ++v) {
            if (px[v] == 1.0) one = true;
            else if (px[v] != 0.0) all01 = false;
        }
        tail = all01 && one;
    }
    if (tail) {
        // The tail deducts PS(v) for every leg it followed.  A leg keeps its
        // value 1 in the proposal and is consumed (ZVAL 0); a chosen variable
        // the tail did not follow either lost its 1 (after a chain) or is
        // still unconsumed (a single closing leg leaves the others as they
        // were), and carries no deduction.
        double q = 0.0;
        for (int32_t v = 1; v <= nz && v <= MAXNZ; ++v)
            if (px[v] == 1.0 && sv.ZVAL[v] == 0.0) q = q + sv.PS[v];
        if (pb.PRSW == 1 && nck >= 3) {
            float tt = static_cast<float>(px[nck - 2]);
            if (tt > 0.01f) q = q / tt;
        }
        return q;
    }
    if (sv.NPROP[k] == 0) return 0.0;
    // SIMPLX's cost of column j carries P(j) = OBJSCL * sum ACPL(i,j) PIM(i)
    // (times S when PRSW = 1); the objective deducts P(j) x_j.
    const double xw = px[nck - 1];
    double q = 0.0;
    for (int32_t j = 2; j <= nck - 1; ++j) {
        double s = 0.0;
        for (int32_t i = 2; i <= pb.NCROW - 1; ++i) s = s + sv.acpl(i, j) * sv.PIM[i];
        double pj = OBJSCL * s;
        if (pb.PRSW == 1) pj = pj * sv.SFAC;
        q = q + pj * (px[j - 1] * xw);
    }
    return q;
}

namespace {

void print_solution(State& fam, std::span<const double> x) {
    MasterState& ms = fam.ms;
    fam.pnt.write(fmt::lines::objective(), {ms.OBJL[fam.sv.LEVEL], ms.NITMC});
    fam.pnt.write(fmt::lines::structural(), {});
    fam.pnt.write(fmt::lines::index_list(), fmt::count_list(1, ms.NVRES));
    fam.pnt.write(fmt::lines::value_list(), fmt::reals(x));
}

// The current values XCUR(LEVEL, .) as a contiguous list.
std::vector<double> current_values(State& fam) {
    MasterState& ms = fam.ms;
    std::vector<double> x(ms.NVRES > 0 ? ms.NVRES : 0);
    for (int32_t i = 1; i <= ms.NVRES; ++i) x[i - 1] = ms.xcur(fam.sv.LEVEL, i);
    return x;
}

}  // namespace

bool add_column(State& fam, int32_t k, int32_t n, double own) {
    const Problem& pb = fam.pb;
    SolverState& sv = fam.sv;
    MasterState& ms = fam.ms;
    const int32_t c = ms.NCOLM + 1;
    const int32_t nrow = ms.NROWM;
    for (int32_t i = 1; i <= nrow; ++i) ms.tm(i, c) = 0.0;
    const double cost = own / OBJSCL;
    ms.ICOLM[c] = lbl::PROP * k + n;
    for (int32_t i = 1; i <= nrow; ++i) ms.YCOL[i] = 0.0;

    // Entries: the cost (row 1), the common-resource rows, the convexity row.
    auto place = [&](int32_t lab, double value) -> bool {
        for (int32_t j = 1; j <= c; ++j) {
            if (ms.ICOLM[j] <= 0 && ms.ICOLM[j] == lab) {
                if (j == 1 && lab == 0) {
                    ms.YCOL[1] = ms.YCOL[1] - value;  // the cost, in column 1
                } else {
                    for (int32_t i = 1; i <= nrow; ++i) ms.YCOL[i] = ms.YCOL[i] + value * ms.tm(i, j);
                }
                return true;
            }
        }
        for (int32_t i = 2; i <= nrow; ++i) {
            if (ms.IROWM[i] < 0 && ms.IROWM[i] == lab) {
                ms.YCOL[i] = ms.YCOL[i] + value;
                return true;
            }
        }
        return false;
    };
    bool ok = true;
    if (cost != 0.0) ok = place(ms.IROWMS[1], cost);
    for (int32_t i = pb.NSUB + 2; ok && i <= nrow; ++i) {
        const int32_t r = i - pb.NSUB;
        double v = 0.0;
        for (int32_t j = 2; j <= pb.NCK[k] - 1; ++j) v = v + sv.acpl(r, j) * sv.PROPX[k][n][j - 1];
        if (v != 0.0) ok = place(ms.IROWMS[i], v);
    }
    if (ok) ok = place(ms.IROWMS[k + 1], 1.0);
    if (!ok) {
        sv.IERR = err::NO_MASTER_PLACE;
        sv.KCUR = mark::ALL_PROBLEMS;
        if (fam.pf.unplaced_entry_line)
            fam.pnt.write(fmt::lines::not_in_master(), {mark::ALL_PROBLEMS, lbl::PROP * k + n});
        return false;
    }
    for (int32_t i = 1; i <= nrow; ++i) ms.tm(i, c) = ms.tm(i, c) + ms.YCOL[i];
    return true;
}

bool proposal_enters(const State& fam, int32_t k, int32_t n) {
    const SolverState& sv = fam.sv;
    return sv.PIC[k] == 0.0 || fam.pf.kc.tolelm + sv.PIC[k] < sv.PROPZ[k][n] / OBJSCL;
}

bool retain_column(State& fam, int32_t k, int32_t n) {
    const Problem& pb = fam.pb;
    SolverState& sv = fam.sv;
    MasterState& ms = fam.ms;
    const int32_t c = ms.NCOLM + 1;
    if (!(ms.tm(1, c) < -fam.pf.kc.tolelm || n == 1 || pb.KFLAG[k] == 1)) return false;
    ms.NCOLM = static_cast<int16_t>(c);
    sv.NPROP[k] = static_cast<int16_t>(n);
    return true;
}

bool combine(State& fam) {
    const Problem& pb = fam.pb;
    SolverState& sv = fam.sv;
    MasterState& ms = fam.ms;
    const int32_t l = sv.LEVEL;
    int32_t nvres = 0;
    for (int32_t k = 1; k <= pb.NSUB; ++k) nvres += pb.NCK[k] - 2;
    ms.NVRES = static_cast<int16_t>(nvres);
    ms.cover_xres(ms.NVRES);
    bool integral = true;
    int32_t pos = 0;
    for (int32_t k = 1; k <= pb.NSUB; ++k) {
        const int32_t nv = pb.NCK[k] - 2;
        for (int32_t j = 1; j <= nv; ++j) {
            double x = 0.0;
            for (int32_t n = 1; n <= sv.NPROP[k]; ++n) x = x + sv.LAMBDA[k][n] * sv.PROPX[k][n][j];
            if (j <= pb.NZK[k]) {
                if (std::fabs(x) < TOLPIV) x = 0.0;
                else if (std::fabs(x - 1.0) < TOLPIV) x = 1.0;
                if (x != 0.0 && x != 1.0) integral = false;
            }
            ms.xcur(l, pos + j) = x;
        }
        pos += nv;
    }
    return integral;
}

bool take_incumbent(State& fam) {
    SolverState& sv = fam.sv;
    MasterState& ms = fam.ms;
    const int32_t l = sv.LEVEL;
    if (!(ms.OBJL[l] > ms.BESTL[l])) return false;
    ms.BESTL[l] = ms.OBJL[l];
    sv.RESV[l] = ms.OBJL[l];
    for (int32_t i = 1; i <= ms.NVRES; ++i) ms.xres(l, i) = ms.xcur(l, i);
    fam.pnt.write(fmt::lines::best_mixed(), {static_cast<int16_t>(l - 1)});
    std::vector<double> x = current_values(fam);
    print_solution(fam, x);
    return true;
}

void print_continuous(State& fam) {
    fam.pnt.write(fmt::lines::continuous_complete(), {});
    std::vector<double> x = current_values(fam);
    print_solution(fam, x);
}

}  // namespace kav::solver
