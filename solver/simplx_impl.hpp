// Internal helpers shared by the subproblem simplex and its proposal.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "family.hpp"
#include "kernel.hpp"
#include "labels.hpp"

namespace kav::solver::sx {

// The running solve: the state, the current problem and views of the work
// tableau for the kernel.
struct Run {
    State& fam;
    SolverState& s;
    const Problem& pb;
    int32_t k;            // current problem K
    const kernel::Consts& kc;  // the program's kernel constants
    kernel::Tableau tb;   // view of T for COLRNG / PIVOT
    kernel::Scales sc;    // view of the COLRNG results
    int32_t w = 0;        // row of the weight variable (0 = not basic)
    int32_t wc = 0;       // column of the weight variable (0 = not nonbasic)

    Run(State& d, int32_t kk);

    double& t(int32_t i, int32_t j) { return s.t(i, j); }
    double tol(int32_t i, int32_t j) const { return kernel::tolel_of(kc, sc, i, j); }
    // Column scale of problem column j (1.0 outside the table).
    double cscl(int32_t j) const { return (j >= 1 && j < s.CSCL.extent2()) ? s.CSCL[k][j] : 1.0; }
    int16_t nck() const { return pb.NCK[k]; }
    int16_t wlabel() const { return static_cast<int16_t>(pb.NCK[k] - 1); }
    // Rows of the coupling matrix, kept within its storage.
    int32_t ncrow() const { return pb.NCROW < 1 ? 1 : (pb.NCROW > s.ldc() ? s.ldc() : pb.NCROW); }

    // COLRNG; right after an exchange that followed the last COLRNG with no
    // other change to the tableau, over the exchange's rows and columns only.
    void colrng();
    void pivot(int32_t r, int32_t c);
    // The tableau was changed other than by an exchange: the next COLRNG
    // goes through all of it.
    void changed() { scan = Scan::stale; }
    // Row 1 alone is about to change: a COLRNG that described the tableau
    // now describes it but for row 1.
    void row1_changed() { scan = scan == Scan::current ? Scan::row1 : Scan::stale; }

    // What the COLRNG results describe: an earlier tableau (stale), this
    // one (current), this one before the exchange of `region` (exchanged),
    // or this one but for row 1 (row1).
    enum class Scan { stale, current, exchanged, row1 };
    Scan scan = Scan::stale;
    kernel::Region region;  // rows and columns of the last exchange
    void find_weight();   // sets w and wc

    // The basic 0-Z value of row i (label 5000 + v or 6000 + v) above its
    // bound U = f x_w / W beyond the tolerance.
    bool above_bound(int32_t i) {
        const double f = cscl(lbl::zindex(s.IROW[i]) + 1);
        return t(i, 1) / f > tol(i, 1) + t(w, 1) / s.WSCL;
    }
};

// The rows that may block an entering column in a primal step: rows 2..M
// other than the weight variable's whose basic value is not below -tol and,
// for a 0-Z variable, not above its bound.  Which rows qualify, their 0-Z
// factor f and their block distance do not depend on the column, so a step
// takes them once (build) and not once per column it prices.
class BlockRows {
public:
    struct Row {
        int32_t i;    // the row
        bool zo;      // its basic variable is a 0-Z variable
        double f;     // that variable's bound factor (1.0 otherwise)
        double dist;  // the block distance f * x_w / W - T(i,1)
    };
    explicit BlockRows(Run& x) : x_(x) {}

    // The rows of the current tableau; w and wc must be current.
    void build();
    // Calls f(row) for each of the rows, in ascending row order.
    template <class F>
    void each(F&& f) const {
        const double* t1 = &x_.s.t(0, 1);
        const int32_t end = static_cast<int32_t>(on_.size());
        size_t z = 0;
        for (int32_t i = 2; i < end; ++i) {
            Row b;
            if (on_[i] != 0)
                b = Row{i, false, 1.0, xw_ - t1[i]};
            else if (z < zo_.size() && zo_[z].i == i)
                b = zo_[z++];
            else
                continue;
            f(b);
        }
    }

    // Block kind of row b for column j (`cj` = &T(0,j)): 0 none; 1 its basic
    // value falls to 0 first; 2 (a 0-Z row) its value reaches its bound
    // first.  For a 0-Z row `rate` is set to the rate at which the distance
    // to the bound shrinks; another row has no bound, so its kind is 1
    // exactly when its entry is above the tolerance, and `rate` is left.
    int kind(const Row& b, int32_t j, const double* cj, double& rate) const {
        const SolverState& s = x_.s;
        const double a = cj[b.i], tl = x_.tol(b.i, j);
        if (!b.zo) return a > tl ? 1 : 0;
        rate = b.f * cj[x_.w] / s.WSCL - cj[b.i];
        if (j == x_.wc) rate -= b.f / s.WSCL;
        if (a > tl && !(rate > tl && std::fabs(b.dist / rate) < std::fabs(s.t(b.i, 1) / a))) return 1;
        if (rate > tl) return 2;
        return 0;
    }
    // Whether the row's kind allows a pivot of acceptable size (`rate` is
    // read for kind 2 only).
    bool pivot_ok(const Row& b, int kd, const double* cj, double rate) const {
        const SolverState& s = x_.s;
        return kd == 1 ? (cj[b.i] > TOLPIV || s.t(b.i, 1) < TOLPIV) : (rate > TOLPIV || b.dist < TOLPIV);
    }

    // Pricing of column j: whether some row blocks it (kind /= 0), and
    // whether some blocking row also passes pivot_ok.
    struct Verdict {
        bool blocked;
        bool eligible;
    };
    Verdict price(int32_t j);

private:
    Run& x_;
    std::vector<Row> zo_;  // the 0-Z rows
    // The other rows, for kernel::above_tolerance, by row number (rows
    // 0..M): their mask, the tolerance of their row scale and the bound of
    // pivot_ok's kind-1 test (-inf where T(i,1) < TOLPIV passes it anyway).
    std::vector<int64_t> on_;
    std::vector<double> trow_, big_;
    std::vector<int32_t> hint_;  // by column: the row that answered both last time (0: none)
    double xw_ = 0.0;            // x_w / W, the block distance of a row with f = 1 being xw_ - T(i,1)
};

// Diagnostic dump of the solve (unit 8).
void diag_dump(Run& x);
// Tableau part of the dumps: column labels, then every row with its label.
void dump_tableau(Run& x);
// Code 6 with the diagnostic dump; lbl = the label searched for (or 0).
void fail6(Run& x, int32_t lbl);

// Proposal and 0-Z tail at the optimum.  Sets IERR 6 on a weight value 0 or
// a missing 0-Z entry; IREJ on a rejection.
void form_proposal(Run& x);

}  // namespace kav::solver::sx
