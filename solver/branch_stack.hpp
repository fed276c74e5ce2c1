// The depth-first search over branch points that the library's driver and
// kavmpi's process 0 share.
//
// A branch point fixes one 0-Z variable of one subproblem on one side; the
// points from the root (slot 1) to the current one are the path of the
// search.  Its steps, as BranchStack::run() takes them:
//
//   new point   the slot after the current point becomes a point (the
//               search stops when the point count reaches the program's
//               limit);
//   evaluate    the program evaluates both sides of the point (the library
//               one after the other on its one master problem, kavmpi both
//               in one cycle on its two);
//   keep        the better side is followed, the other is saved in the
//               point's record; when both are infeasible the search backs
//               up at once;
//   prune       a followed side that is a mixed 0-Z solution, or that is not
//               above the best such solution of the level, closes the node;
//   back up     past the points whose other side has been taken up, to the
//               nearest whose other side has not; that side is taken up from
//               its record and followed (or closes the node in turn);
//   level end   the root is closed, or backing up reaches it.
//
// The side word of a point (IBOTH) is the side followed, 1 or 0; 2 is added
// when the other side is taken up, and a point whose word is 2 or 3 is left
// behind by the next back-up.
#pragma once

#include <cstdint>

#include "fmt.hpp"
#include "profile.hpp"
#include "select.hpp"
#include "solver_state.hpp"

namespace kav::solver {

// One side of a branch point (or the root) as its evaluation left it.
struct Side {
    int16_t word = 0;      // side word the side was evaluated with (1 or 0)
    bool closed = false;   // infeasible (RCODE 3): nothing lies below it
    int16_t whole = 0;     // INTFL: 1 = its solution is a mixed 0-Z solution, nothing to branch on
    double obj = 0.0;      // its objective (OBJL of the level)
    Candidate next;        // SELECT's choice on it for the next point (none when closed or whole)
};

// The record of the side not followed at a point, for the back-up (BPCLS,
// BPOBJ, BPINT and the candidate ALTP, ALTV, ALTB of the library).
struct SavedSide {
    bool closed = false;  // that side is infeasible
    int16_t whole = 0;    // its INTFL
    double obj = 0.0;     // its objective
    Candidate next;       // the candidate SELECT chose on it for the next point
};

// The branch-point list a search works on: the program's own arrays, slots
// n = 1..BPMAX, slot 1 the root.
struct PointList {
    int16_t* prb;    // IBPPRB(n): subproblem of point n
    int16_t* var;    // IBPVAR(n): its 0-Z label 5000 + v; 0 marks the root
    int16_t* word;   // IBOTH(n): its side word
    int16_t* count;  // NBRPT: the current point, the points in use
};

// What differs between the two programs' searches.
struct BranchRules {
    // The point count at which the search stops with the limit banner: the
    // library stops as the count reaches BPLIM (740), kavmpi as it passes
    // BPLIM (741).
    int32_t stop_at;
    // The library keeps the side word not followed at point n in the word
    // where point n-1's record keeps its candidate's side word (the arrays
    // ALTB(n) and ALTP/ALTV/ALTB(n+1) of one list): a candidate taken up
    // from point n-1's record after point n has kept a side comes back with
    // point n's other side word, and the library evaluates a point first on
    // the side word it carries.  kavmpi keeps the two apart (and evaluates
    // every point on side 1 first).
    bool word_in_record;
};
inline constexpr BranchRules LIBRARY_BRANCH{BPLIM, true};
inline constexpr BranchRules PARALLEL_BRANCH{BPLIM + 1, false};

// What a program does at the steps of the search.  The search itself
// prints the branch-point lines; the program evaluates, knows the best
// value and prints its own line when a node closes.
class BranchProgram {
public:
    // Evaluates the root; false ends the search (the program keeps why).
    virtual bool root(Side& s) = 0;
    // Evaluates both sides of point o and sets its side word for each;
    // `first` is the side evaluated first.  False ends the search.
    virtual bool sides(int32_t o, Side& first, Side& second) = 0;
    // BESTL: the best objective of a mixed 0-Z solution of the level so far.
    virtual double best() const = 0;
    // The search follows a side of objective obj.
    virtual void follow(double obj) { (void)obj; }
    // A node other than the root closed; the search backs up next.
    virtual void closed_line() = 0;

protected:
    ~BranchProgram() = default;
};

// How the search of a level ended.
enum class SearchEnd {
    level,    // the level is done
    limit,    // the point count reached the limit (the banner line with 37 is written)
    stopped,  // the program ended it (an error or a stop inside an evaluation)
};

// Of two sides of a point, not both infeasible: true when the search keeps
// the first evaluated.  A tie keeps the second.
bool keep_first(const Side& first, const Side& second);

class BranchStack {
public:
    BranchStack(const PointList& pts, SavedSide* saved, const BranchRules& rules, const Profile& pf,
                fmt::PrintUnit& pnt)
        : pts_(pts), saved_(saved), rules_(rules), pf_(pf), pnt_(pnt) {}

    // Runs the search of one level from the root (the count is 1).
    SearchEnd run(BranchProgram& p);

private:
    enum class Descent { kept, both_closed, limit, stopped };

    Descent new_point(BranchProgram& p, Side& kept);
    void keep(int32_t o, const Side& kept, const Side& other);
    bool follow(BranchProgram& p, double obj, int16_t whole, const Candidate& next);
    bool back_up();
    bool pop();
    bool take_up_saved(BranchProgram& p);

    int32_t point() const { return *pts_.count; }
    void print_point(const fmt::Format& f, int32_t o, bool with_word);

    PointList pts_;
    SavedSide* saved_;  // saved_[n]: the record of point n
    const BranchRules& rules_;
    const Profile& pf_;
    fmt::PrintUnit& pnt_;
};

}  // namespace kav::solver
