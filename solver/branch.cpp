// BRANCH: linked-pair and chain tests of a new branch point, and the reset
// of the master program that starts the decomposition of the node afresh.

#include "branch.hpp"

#include "errcodes.hpp"
#include "family.hpp"

namespace kav::solver {

namespace {

// Node words name common resources 1..NCRES; 0 (none) and anything outside
// that range take no part in the load and count tests.
bool node_ok(const State& fam, int32_t j) { return j >= 1 && j <= fam.pb.NCRES && j <= MAXCRES; }

// A node word outside 1..NCRES adds 0 to a load sum, so a chain leg without a resource node adds
// nothing.
int64_t irl(const int32_t (&a)[MAXCRES + 1][NLEV + 1], const State& fam, int32_t j) {
    return node_ok(fam, j) ? a[j][fam.sv.LEVEL] : 0;
}

// The four 16-bit words of one 0-Z entry, taken from IZA1..IZA4 at the entry's index.
struct Words {
    int16_t a1, a2, a3, a4;
};

Words words_of(const Problem& pb, int32_t d) { return {pb.IZA1[d], pb.IZA2[d], pb.IZA3[d], pb.IZA4[d]}; }

// Pair tests of two entries U (the new point) and W (an earlier point).
bool conflict(const Words& u, const Words& w, bool same) {
    // Same subproblem: a conflict when both entries share their first and third words, or their
    // second and fourth, or when each entry's first and third words are the other's second and
    // fourth.
    if (same) {
        return (u.a1 == w.a1 && u.a3 == w.a3) || (u.a2 == w.a2 && u.a4 == w.a4) ||
               (w.a2 == u.a1 && u.a3 == w.a4 && u.a2 == w.a1 && u.a4 == w.a3);
    }
    // Different subproblems: mostly shared nonzero node words, so a zero word alone does not make
    // a conflict.
    return (w.a1 == u.a1 && u.a1 != 0) || (w.a2 == u.a1 && u.a1 != 0) || (u.a2 == w.a2 && u.a2 != 0) ||
           (u.a2 == w.a1 && (u.a2 != 0 || w.a2 == u.a1));
}

// Chain of two linked legs of problem p: load and count limits.
bool chain_conflict(const State& fam, int32_t p, int32_t du, int32_t dw) {
    const Problem& pb = fam.pb;
    const SolverState& sv = fam.sv;
    const Words u = words_of(pb, du), w = words_of(pb, dw);
    int32_t f, m, b, x, y, z;
    // Orders the legs as f → m → b. For example, u = (3, 5, x, y) and w = (5, 0, y, z) chain with
    // u first, so f = 3, m = 5 and b = 0. Legs that do not meet in either order make no chain.
    if (u.a2 == w.a1 && u.a4 == w.a3) {
        f = u.a1, m = u.a2, b = w.a2, x = u.a3, y = u.a4, z = w.a4;
    } else if (w.a2 == u.a1 && u.a3 == w.a4) {
        f = w.a1, m = w.a2, b = u.a2, x = w.a3, y = w.a4, z = u.a4;
    } else {
        return false;
    }
    const int32_t l = sv.LEVEL;
    // The load is both entries' ZOVR at the level, plus the first node's RRL1 or RRL2 according to
    // the first leg's link type.
    float s = pb.ZOVR[du][l] + pb.ZOVR[dw][l];
    if (node_ok(fam, f)) {
        if (x == LINK_MEMBER) s = s + pb.RRL1[p][f][l];
        else if (x == LINK_CLOSING) s = s + pb.RRL2[p][f][l];
    }
    // With no end node, the load is tested against KR06. With an end node, it is tested against
    // RRK3 or RRK4 only when IKR for that node is 0.
    if (b == 0) {
        if (s > pb.KR06[p]) return true;
    } else if (node_ok(fam, b)) {
        if (z == LINK_MEMBER && pb.IKR[p][b] == 0 && s > pb.RRK3[p][b]) return true;
        if (z == LINK_CLOSING && pb.IKR[p][b] == 0 && s > pb.RRK4[p][b]) return true;
    }
    int64_t dd, ee;
    constexpr int16_t M = LINK_MEMBER, C = LINK_CLOSING;
    if ((x == M && y == M && z == M) || (x == C && y == C && z == C)) {
        dd = irl(pb.IRL1, fam, m) + irl(pb.IRL1, fam, f) + irl(pb.IRL1, fam, b);
        ee = irl(pb.IRL2, fam, m) + irl(pb.IRL2, fam, f) + irl(pb.IRL2, fam, b);
    } else if (x == M && y == C && z == M) {
        int64_t f1 = irl(pb.IRL1, fam, f), m1 = irl(pb.IRL1, fam, m);
        int64_t f2 = irl(pb.IRL2, fam, f), m2 = irl(pb.IRL2, fam, m);
        dd = f1 > m1 ? f1 - m1 + irl(pb.IRL1, fam, b) : 0;
        ee = f2 > m2 ? f2 - m2 + irl(pb.IRL2, fam, b) : 0;
    } else {
        return false;
    }
    return dd > pb.KR01[p] || ee > pb.KR02[p];
}

}  // namespace

void reset_master(State& fam) {
    const Problem& pb = fam.pb;
    SolverState& sv = fam.sv;
    MasterState& ms = fam.ms;
    for (int32_t k = 1; k <= NPROB; ++k) {
        sv.NPROP[k] = 0;
        sv.PIC[k] = 0.0;
        for (int32_t n = 0; n <= NSLOT; ++n) sv.LAMBDA[k][n] = 0.0;
    }
    for (int32_t i = 0; i <= LDC; ++i) sv.PIM[i] = 0.0;
    // Column 1 becomes the right-hand side: 0 in the objective row, 1 in each convexity row
    // 2..NSUB+1, and for coupling row i RHSC(i - NSUB), so row NSUB+2 takes RHSC(2).
    ms.tm(1, 1) = 0.0;
    for (int32_t i = 2; i <= pb.NSUB + 1; ++i) ms.tm(i, 1) = 1.0;
    for (int32_t i = pb.NSUB + 2; i <= ms.NROWM; ++i) ms.tm(i, 1) = sv.RHSC[i - pb.NSUB];
    for (int32_t i = 2; i <= ms.NROWM; ++i) ms.IROWM[i] = ms.IROWMS[i];
    // Only the right-hand-side column is left, so no proposal remains in the master.
    ms.NCOLM = 1;
}

void branch(State& fam) {
    SolverState& sv = fam.sv;
    MasterState& ms = fam.ms;
    const int32_t o = sv.NBRPT;
    const int32_t p = sv.IBPPRB[o];
    sv.KCUR = static_cast<int16_t>(p);
    // Slot 1 is the root, so only points 2..o-1 can pair with the new point.
    if (o > 2) {
        int32_t du = fam.pb.find_zentry(p, sv.IBPVAR[o]);
        if (du == 0) {
            sv.IERR = err::BRANCH_NOT_IN_LIST;
            return;
        }
        for (int32_t k = 2; k <= o - 1; ++k) {
            // Pairs are tested only when the new point is on side 1 and point k is now on side 1,
            // which is word 1, or word 2 after side 1 was taken up.
            if (sv.IBOTH[o] != 1 || (sv.IBOTH[k] != 1 && sv.IBOTH[k] != 2)) continue;
            int32_t dw = fam.pb.find_zentry(sv.IBPPRB[k], sv.IBPVAR[k]);
            if (dw == 0) {
                sv.IERR = err::BRANCH_NOT_IN_LIST;
                return;
            }
            bool same = sv.IBPPRB[k] == p;
            if (conflict(words_of(fam.pb, du), words_of(fam.pb, dw), same) || (same && chain_conflict(fam, p, du, dw))) {
                // A conflict returns with IERR unchanged and the master not reset.
                ms.RCODE = RC_INFEASIBLE;
                return;
            }
        }
    }
    reset_master(fam);
    sv.IERR = 0;
}

}  // namespace kav::solver
