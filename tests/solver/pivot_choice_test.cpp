// The three-pass pivot choice against its definition, on random candidate
// lists full of exact ties, under every tie rule: listed are the candidates
// whose relaxed ratio is below (or, with ties, at most) every earlier one
// and BIG; kept those whose exact ratio is below (at most) the smallest
// relaxed ratio; qualifying those whose scaled size is above (at least) the
// largest kept size less their tolerance; chosen the first qualifying one
// of the largest pivot.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pivot_choice.hpp"

namespace {

using kav::solver::sx::Pivot;
using kav::solver::sx::PivotChoice;
using kav::solver::sx::TieRule;
using kav::solver::sx::Ties;

constexpr double BIG = 1e30;

struct Candidate {
    double relaxed;
    Pivot v;
};

bool passes_below(double x, double bound, Ties t) { return t == Ties::pass ? !(x > bound) : x < bound; }

// The chosen position (1-based) by the definition, 0 for none.
int32_t by_definition(const std::vector<Candidate>& c, TieRule rule) {
    double smallest = BIG;
    for (const Candidate& k : c) smallest = std::min(smallest, k.relaxed);
    std::vector<size_t> kept;
    for (size_t p = 0; p < c.size(); ++p) {
        double before = BIG;
        for (size_t q = 0; q < p; ++q) before = std::min(before, c[q].relaxed);
        if (passes_below(c[p].relaxed, before, rule.list) && passes_below(c[p].v.exact, smallest, rule.keep))
            kept.push_back(p);
    }
    double smax = -BIG;
    for (size_t p : kept) smax = std::max(smax, c[p].v.size);
    int32_t best = 0;
    for (size_t p : kept) {
        const double edge = smax - c[p].v.tol;
        const bool qualifies = rule.size == Ties::pass ? c[p].v.size >= edge : c[p].v.size > edge;
        if (qualifies && (best == 0 || c[p].v.mag > c[best - 1].v.mag)) best = static_cast<int32_t>(p + 1);
    }
    return best;
}

TEST(PivotChoice, ChoosesAsDefinedUnderEveryTieRule) {
    std::mt19937_64 g(35);
    auto pick = [&](std::initializer_list<double> v) { return v.begin()[g() % v.size()]; };
    int chosen[2] = {0, 0};  // draws with and without a choice
    for (int draw = 0; draw < 4000; ++draw) {
        std::vector<Candidate> c(1 + g() % 9);
        for (Candidate& k : c) {
            k.relaxed = pick({0.5, 1.0, 1.0, 2.0, 3.0});
            k.v = Pivot{k.relaxed - pick({0.0, 0.5, 1.0}), pick({1.0, 2.0, 2.0, 3.0}), pick({1.0, 4.0, 4.0}),
                        pick({0.0, 1.0})};
        }
        for (int bits = 0; bits < 8; ++bits) {
            const TieRule rule{bits & 1 ? Ties::pass : Ties::fail, bits & 2 ? Ties::pass : Ties::fail,
                               bits & 4 ? Ties::pass : Ties::fail};
            std::vector<int16_t> list(c.size());
            PivotChoice choice(rule, BIG, list.data());
            for (size_t p = 0; p < c.size(); ++p) choice.offer(static_cast<int32_t>(p + 1), c[p].relaxed);
            const int32_t got = choice.choose([&](int32_t p) { return c[p - 1].v; });
            const int32_t want = by_definition(c, rule);
            ASSERT_EQ(got, want) << "draw " << draw << " rule " << bits;
            ++chosen[got != 0];
        }
    }
    // Both outcomes occur, so the ties decide somewhere.
    EXPECT_GT(chosen[0], 0);
    EXPECT_GT(chosen[1], 0);
}

}  // namespace
