// The branch-point search of the library and kavmpi on scripted and random
// trees: the lines it prints and their order, the side kept on a tie, the
// library's side word of a candidate taken up from a record, the point
// count at which each program stops, and (against a recursive depth-first
// walk) which points are evaluated in which order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "branch_stack.hpp"
#include "datadir.hpp"
#include "lines.hpp"

namespace kav::test {
namespace {

using solver::BranchRules;
using solver::Candidate;
using solver::SearchEnd;
using solver::Side;

// A tree of outcomes: the two sides of the point reached by a path (the
// side words followed from the first point on, "" for the first point).
// The outcome of a side depends on its word, not on the order of
// evaluation; a whole side better than the best becomes the best, as a
// cycle takes an incumbent.
class Tree final : public solver::BranchProgram {
public:
    using Outcome = std::function<Side(const std::string& path, int16_t word)>;
    Tree(Outcome f, bool carried_first, fmt::PrintUnit& pnt, double best)
        : f_(std::move(f)), carried_(carried_first), pnt_(pnt), best_(best) {}

    solver::PointList points() { return {prb_, var_, word_, &count_}; }
    solver::SavedSide saved[solver::BPMAX + 1];
    std::vector<std::string> evaluated;  // path and first side word of every point evaluated

    bool root(Side& s) override {
        s = Side{0, false, 0, 1e300, next(1)};
        return true;
    }
    bool sides(int32_t o, Side& first, Side& second) override {
        std::string path;
        for (int32_t n = 2; n < o; ++n) path += side_of(word_[n]);
        // The library starts from the side word the point carries, kavmpi from 1.
        const int16_t w1 = carried_ ? word_[o] : int16_t{1};
        evaluated.push_back(path + "/" + std::to_string(w1));
        first = take(path, w1, o);
        second = take(path, w1 == 0 ? int16_t{1} : int16_t{0}, o);
        return true;
    }
    double best() const override { return best_; }
    void closed_line() override {
        static const fmt::Format f("(6HCLOSED)");
        pnt_.write(f, {});
    }

private:
    // The side in force at a point: words 1 and 2 are side 1, 0 and 3 side 0.
    static char side_of(int16_t w) { return w == 1 || w == 2 ? '1' : '0'; }
    static Candidate next(int32_t o) { return {1, static_cast<int16_t>(5000 + o), 1}; }
    Side take(const std::string& path, int16_t w, int32_t o) {
        Side s = f_(path, w);
        s.word = w;
        if (!s.closed && s.whole == 0) s.next = next(o);
        if (!s.closed && s.whole == 1 && s.obj > best_) best_ = s.obj;
        return s;
    }

    Outcome f_;
    bool carried_;
    fmt::PrintUnit& pnt_;
    double best_;
    int16_t prb_[solver::BPMAX + 2] = {}, var_[solver::BPMAX + 2] = {}, word_[solver::BPMAX + 2] = {};
    int16_t count_ = 1;
};

// The print file in short: B banner (with its number), + point increased
// (point, side word), - decreased (point), ~ changed (point, side word),
// C the program's line of a closed node.
std::string trace(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        std::vector<long> n;
        for (size_t i = 0; i < line.size();)
            if (isdigit(static_cast<unsigned char>(line[i]))) {
                size_t e = i;
                n.push_back(std::stol(line.substr(i), &e));
                i += e;
            } else {
                ++i;
            }
        if (line.find("BESM") != std::string::npos) out += n.empty() ? "B " : "B" + std::to_string(n[0]) + " ";
        else if (line.find("INCREASED") != std::string::npos) out += "+" + std::to_string(n[0]) + "," + std::to_string(n[3]) + " ";
        else if (line.find("DECREASED") != std::string::npos) out += "-" + std::to_string(n[0]) + " ";
        else if (line.find("CHANGED") != std::string::npos) out += "~" + std::to_string(n[0]) + "," + std::to_string(n[3]) + " ";
        else if (line.find("CLOSED") != std::string::npos) out += "C ";
    }
    return out;
}

struct Outcome {
    SearchEnd end;
    std::string lines;
    std::vector<std::string> evaluated;
};

Outcome search(const BranchRules& rules, const solver::Profile& pf, Tree::Outcome f, double best) {
    TempDataDir dir;
    fmt::PrintUnit pnt;
    pnt.open(dir.file("KAV100.PNT"));
    Tree tree(std::move(f), rules.word_in_record, pnt, best);
    solver::BranchStack stack(tree.points(), tree.saved, rules, pf, pnt);
    Outcome r{stack.run(tree), "", {}};
    pnt.close();
    r.lines = trace(read_file(dir.file("KAV100.PNT")));
    r.evaluated = tree.evaluated;
    return r;
}

Side open(double obj) { return Side{0, false, 0, obj, {}}; }
Side whole(double obj) { return Side{0, false, 1, obj, {}}; }
Side closed() { return Side{0, true, 0, 0.0, {}}; }

// First point: a tie, the second side kept.  Its child keeps side 1 and has
// both sides closed below; the saved side 0 then gives a whole 7.5.  Back
// at the first point its saved side (8, above 7.5) is taken up, and the
// point after it is evaluated first on side 0 in the library (the word its
// record lost to the later point) and on side 1 in kavmpi; there a tie of
// two whole sides keeps the second.
TEST(BranchStack, ScriptedTreeInEachProgram) {
    const std::map<std::string, std::pair<Side, Side>> tree = {  // path -> (side 1, side 0)
        {"", {open(8.0), open(8.0)}},       {"0", {open(7.0), open(6.0)}},
        {"01", {closed(), closed()}},       {"00", {whole(7.5), closed()}},
        {"1", {whole(7.0), whole(7.0)}},
    };
    auto f = [&](const std::string& path, int16_t w) {
        const auto& p = tree.at(path);
        return w == 1 ? p.first : p.second;
    };
    struct Case {
        const BranchRules& rules;
        const solver::Profile& pf;
        const char* lines;
        std::vector<std::string> evaluated;
    };
    const Case cases[] = {
        {solver::LIBRARY_BRANCH, solver::LIBRARY,
         "B +1,0 B +2,1 -2 ~2,3 B +3,1 C ~3,3 C -2 -1 ~1,2 B +2,1 C ~2,3 C -1 -0 ",
         {"/1", "0/1", "01/1", "00/1", "1/0"}},
        {solver::PARALLEL_BRANCH, solver::PARALLEL,
         "B +1,0 B +2,1 -2 ~2,3 B +3,1 C ~3,3 C -2 -1 ~1,2 B +2,0 C ~2,2 C -1 -0 ",
         {"/1", "0/1", "01/1", "00/1", "1/1"}},
    };
    for (const Case& c : cases) {
        const Outcome r = search(c.rules, c.pf, f, 0.0);
        EXPECT_EQ(r.end, SearchEnd::level);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.evaluated, c.evaluated);
    }
}

// A path that never closes runs into the limit: the library evaluates
// points 2..739 and stops as the count reaches 740, kavmpi one more.
TEST(BranchStack, EachProgramStopsAtItsPointCount) {
    auto f = [](const std::string&, int16_t w) { return open(w == 1 ? 2.0 : 1.0); };
    for (const auto& [rules, pf, points] : {std::tuple{solver::LIBRARY_BRANCH, solver::LIBRARY, 738},
                                            std::tuple{solver::PARALLEL_BRANCH, solver::PARALLEL, 739}}) {
        const Outcome r = search(rules, pf, f, -1.0);
        EXPECT_EQ(r.end, SearchEnd::limit);
        EXPECT_EQ(static_cast<int>(r.evaluated.size()), points);
        EXPECT_EQ(r.lines.substr(r.lines.size() - 4), "B37 ");
    }
}

// Random trees against a recursive depth-first walk: the kept side's
// subtree first, then the other side when it is open, not whole and still
// above the best.
TEST(BranchStack, VisitsThePointsOfADepthFirstWalk) {
    std::mt19937 rng(35);
    for (int round = 0; round < 200; ++round) {
        // The library evaluates a point first on the side word it carries,
        // which its records change: its trees have distinct values, so that
        // the order makes no difference.  kavmpi evaluates side 1 first:
        // its trees are full of ties and values equal to the best.
        const bool library = round % 2 == 0;
        std::map<std::string, Side> memo;
        std::uniform_real_distribution<double> u(0.0, 1.0);
        auto f = [&](const std::string& path, int16_t w) {
            const std::string key = path + char('0' + w);
            auto it = memo.find(key);
            if (it != memo.end()) return it->second;
            const double x = u(rng), obj = library ? 100.0 * u(rng) : std::floor(40.0 + 10.0 * u(rng));
            Side s = x < 0.2 ? closed() : (x < 0.35 || path.size() >= 6 ? whole(obj) : open(obj));
            return memo[key] = s;
        };
        const double best0 = 42.0;
        const Outcome r = library ? search(solver::LIBRARY_BRANCH, solver::LIBRARY, f, best0)
                              : search(solver::PARALLEL_BRANCH, solver::PARALLEL, f, best0);
        // The walk, on the values the search drew.
        std::vector<std::string> walk;
        double best = best0;
        std::function<void(const std::string&)> visit = [&](const std::string& path) {
            walk.push_back(path);
            Side a = memo.at(path + "1"), b = memo.at(path + "0");
            a.word = 1;
            b.word = 0;
            for (const Side* s : {&a, &b})
                if (!s->closed && s->whole == 1 && s->obj > best) best = s->obj;
            if (a.closed && b.closed) return;
            const bool first = solver::keep_first(a, b);
            const Side& kept = first ? a : b;
            const Side& other = first ? b : a;
            auto stays_open = [&](const Side& s) { return s.whole == 0 && best < s.obj; };
            if (stays_open(kept)) visit(path + char('0' + kept.word));
            if (!other.closed && stays_open(other)) visit(path + char('0' + other.word));
        };
        visit("");
        // The points in order (without the side each was evaluated from
        // first, which distinct values make irrelevant).
        std::vector<std::string> points;
        for (const std::string& e : r.evaluated) points.push_back(e.substr(0, e.find('/')));
        EXPECT_EQ(r.end, SearchEnd::level);
        ASSERT_EQ(points, walk) << "round " << round;
    }
}

}  // namespace
}  // namespace kav::test
