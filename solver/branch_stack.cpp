// The depth-first search over branch points (see branch_stack.hpp).
#include "branch_stack.hpp"

#include "lines.hpp"
#include "marks.hpp"

namespace kav::solver {

bool keep_first(const Side& first, const Side& second) {
    if (second.closed) return true;
    if (first.closed) return false;
    // Strictly better: of two sides worth the same the second is kept.
    return first.obj > second.obj;
}

SearchEnd BranchStack::run(BranchProgram& p) {
    Side root;
    if (!p.root(root)) return SearchEnd::stopped;
    // An infeasible root closes the level without the prune test.
    bool open = !root.closed && follow(p, root.obj, root.whole, root.next);
    for (;;) {
        if (open) {
            Side kept;
            switch (new_point(p, kept)) {
                case Descent::limit: return SearchEnd::limit;
                case Descent::stopped: return SearchEnd::stopped;
                case Descent::kept:
                    open = follow(p, kept.obj, kept.whole, kept.next);
                    continue;
                case Descent::both_closed:
                    // Nothing below the point: back up at once, without
                    // the program's line.
                    if (!pop()) return SearchEnd::level;
                    break;
            }
        } else {
            if (point() == 1) return SearchEnd::level;
            p.closed_line();
        }
        if (!back_up()) return SearchEnd::level;
        open = take_up_saved(p);
    }
}

// New point: the slot after the current point, evaluated on both sides;
// the better side is kept (in `kept`) and the other saved.
BranchStack::Descent BranchStack::new_point(BranchProgram& p, Side& kept) {
    const int32_t o = point() + 1;
    *pts_.count = static_cast<int16_t>(o);
    if (o >= rules_.stop_at) {
        pnt_.write(pf_.banner(), {mark::LIMIT});
        return Descent::limit;
    }
    Side first, second;
    if (!p.sides(o, first, second)) return Descent::stopped;
    if (first.closed && second.closed) return Descent::both_closed;
    if (keep_first(first, second)) {
        kept = first;
        keep(o, first, second);
    } else {
        kept = second;
        keep(o, second, first);
    }
    return Descent::kept;
}

// Keep: point o takes the side word of the side kept; the other side goes
// into the point's record.
void BranchStack::keep(int32_t o, const Side& kept, const Side& other) {
    saved_[o] = other.closed ? SavedSide{true, 0, 0.0, Candidate{}}
                             : SavedSide{false, other.whole, other.obj, other.next};
    if (rules_.word_in_record) saved_[o - 1].next.b = other.word;
    pts_.word[o] = kept.word;
    pnt_.write(pf_.banner(), {});
    print_point(fmt::lines::bp_increased(), o, true);
}

// Follow a side: its candidate becomes the next slot, and the prune test
// decides whether the node stays open.  Returns true when it does.
bool BranchStack::follow(BranchProgram& p, double obj, int16_t whole, const Candidate& next) {
    const int32_t s = point() + 1;
    pts_.prb[s] = next.p;
    pts_.var[s] = next.v;
    pts_.word[s] = next.b;
    p.follow(obj);
    const bool closes = whole == 1 || (whole == 0 && p.best() >= obj);
    return !closes;
}

// Back up past the points whose other side has been taken up.  False when
// the root is reached.
bool BranchStack::back_up() {
    while (pts_.word[point()] >= 2)
        if (!pop()) return false;
    return true;
}

// One point back; false when that is the root.
bool BranchStack::pop() {
    const int32_t o = point() - 1;
    *pts_.count = static_cast<int16_t>(o);
    print_point(fmt::lines::bp_decreased(), o, false);
    return pts_.var[o] != 0;
}

// Take up the other side of the current point from its record.  Returns
// true when the node it gives stays open.
bool BranchStack::take_up_saved(BranchProgram& p) {
    const int32_t o = point();
    pts_.word[o] = static_cast<int16_t>(pts_.word[o] + 2);
    print_point(fmt::lines::bp_changed(), o, true);
    const SavedSide& s = saved_[o];
    if (s.closed || s.whole != 0) return false;  // nothing to branch on there either
    return follow(p, s.obj, 0, s.next);
}

// A branch-point line: the point numbered from 0, its problem and
// variable, and its side word where the line has one.
void BranchStack::print_point(const fmt::Format& f, int32_t o, bool with_word) {
    const int16_t n = static_cast<int16_t>(o - 1);
    if (with_word)
        pnt_.write(f, {n, pts_.prb[o], pts_.var[o], pts_.word[o]});
    else
        pnt_.write(f, {n, pts_.prb[o], pts_.var[o]});
}

}  // namespace kav::solver
