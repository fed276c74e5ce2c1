// The three-pass choice of a pivot among the candidates of a ratio test,
// shared by SIMPLX's primal step (the leaving row, once per block kind), its
// dual step (the entering column) and the end of its first phase (the
// column that drives an artificial out).
//
// Pass 1 is the ratio test with every candidate's ratio relaxed by the
// tolerance of its entry (a bounded Harris test): the smallest relaxed ratio
// is a step that no candidate's rounding can make infeasible by more than
// its tolerance.  Pass 2 keeps the listed candidates whose exact ratio lies
// within that bound: any of them may leave.  Pass 3 takes, among those whose
// pivot, scaled by the norm of its row or column, is within a tolerance of
// the largest scaled pivot, the one with the largest unscaled pivot (the
// first of equal ones), so that the exchange divides by as large a number
// as the step allows.
//
// The comparisons of the three passes decide exact ties only: whether a
// relaxed ratio equal to the smallest so far is listed too (which lets a
// later candidate of a run of equal ratios reach pass 3), whether an exact
// ratio equal to the bound stays, and whether a scaled pivot exactly the
// tolerance below the largest still qualifies.  The ratio tests of this
// system have always made them differently (the primal step's two block
// kinds, the dual step, the end of phase 1), and every solve's pivots, so
// every output, depend on them: each caller states its own rule, and there
// is no default.
#pragma once

#include <cstdint>

namespace kav::solver::sx {

// Whether a value exactly at the bound it is compared with passes.
enum class Ties : bool {
    fail,  // strict: x < bound (pass 3: x > bound)
    pass,  // x <= bound (pass 3: x >= bound)
};

// The comparisons of one ratio test's three passes.
struct TieRule {
    Ties list;  // pass 1: a relaxed ratio equal to the smallest so far is listed (and becomes it)
    Ties keep;  // pass 2: an exact ratio equal to the smallest relaxed ratio stays
    Ties size;  // pass 3: a scaled pivot exactly its tolerance below the largest qualifies
};

// A listed candidate as passes 2 and 3 see it.
struct Pivot {
    double exact;  // its ratio without the tolerance
    double size;   // its pivot scaled by the norm of its row or column
    double mag;    // its unscaled pivot size: the largest wins pass 3
    double tol;    // how far below the largest scaled size pass 3 still takes it
};

class PivotChoice {
public:
    // `big` starts the smallest relaxed ratio; `list` (room for every
    // candidate) receives the listed candidates and then the kept ones.
    PivotChoice(TieRule rule, double big, int16_t* list) : rule_(rule), min_(big), list_(list) {}

    // Pass 1: candidate p (a row or a column number) with its relaxed ratio.
    void offer(int32_t p, double relaxed) {
        if (below(relaxed, min_, rule_.list)) {
            list_[n_++] = static_cast<int16_t>(p);
            min_ = relaxed;
        }
    }
    int32_t listed() const { return n_; }
    // The smallest relaxed ratio (`big` while nothing is listed).
    double minimum() const { return min_; }

    // Passes 2 and 3; at(p) gives listed candidate p's Pivot (called once
    // per pass for each candidate the pass looks at).  Returns the chosen
    // candidate, 0 when none is listed.
    template <class At>
    int32_t choose(At&& at) {
        int32_t kept = 0;
        double smax = 0.0;
        for (int32_t q = 0; q < n_; ++q) {
            const int32_t p = list_[q];
            const Pivot v = at(p);
            if (!below(v.exact, min_, rule_.keep)) continue;
            list_[kept++] = static_cast<int16_t>(p);
            if (kept == 1 || v.size > smax) smax = v.size;
        }
        int32_t best = 0;
        double big = 0.0;
        for (int32_t q = 0; q < kept; ++q) {
            const int32_t p = list_[q];
            const Pivot v = at(p);
            if (at_least(v.size, smax - v.tol, rule_.size) && (best == 0 || v.mag > big)) {
                best = p;
                big = v.mag;
            }
        }
        return best;
    }

private:
    static bool below(double x, double bound, Ties t) { return t == Ties::pass ? x <= bound : x < bound; }
    static bool at_least(double x, double bound, Ties t) { return t == Ties::pass ? x >= bound : x > bound; }

    TieRule rule_;
    double min_;
    int16_t* list_;
    int32_t n_ = 0;
};

}  // namespace kav::solver::sx
