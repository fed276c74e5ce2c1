// Master program simplex (MASTER) and its exchange step (PIVOTM).
//
// TM holds the master in the tableau form of the kernel: row 1 the
// objective (reduced costs, negative = improving; TM(1,1) the objective
// divided by OBJSCL), column 1 the values of the basic variables, rows
// 2..NSUB+1 the convexity rows, the rest the common-resource rows.

#include "master.hpp"

#include <cmath>
#include <span>
#include <vector>

#include "errcodes.hpp"
#include "family.hpp"
#include "labels.hpp"
#include "lines.hpp"
#include "marks.hpp"

namespace kav::solver {

namespace {

// Label -(5000 + K) of a flagged subproblem's convexity slack.
bool flagged_slack(const State& fam, int32_t label) {
    const Problem& pb = fam.pb;
    if (label >= -lbl::CONV) return false;
    int32_t k = -lbl::CONV - label;
    return k >= 1 && k <= pb.NSUB && pb.KFLAG[k] == 1;
}

void write_rows(State& fam) {
    MasterState& ms = fam.ms;
    std::vector<int32_t> labels(ms.ICOLM + 1, ms.ICOLM + 1 + ms.NCOLM);
    fam.pnt.write(fmt::lines::status_line(), fmt::ints(labels));
    std::vector<double> row(ms.NCOLM);
    for (int32_t i = 1; i <= ms.NROWM; ++i) {
        for (int32_t j = 1; j <= ms.NCOLM; ++j) row[j - 1] = ms.tm(i, j);
        fam.pnt.write(fmt::lines::values8(), fmt::reals(row));
        fam.pnt.write(fmt::lines::row_label(), {ms.IROWM[i]});
    }
}

void iteration_dump(State& fam) {
    fam.pnt.write(fmt::lines::iteration_no(), {mark::ALL_PROBLEMS, fam.ms.NITMC});
    write_rows(fam);
}

// The failure block: code 5 and a diagnostic of the step that gave up.
void fail(State& fam, float no_dual, float no_primal) {
    MasterState& ms = fam.ms;
    fam.sv.IERR = err::SIMPLEX_FAIL;
    fam.pnt.write(fmt::lines::status_line(), {ms.MC, ms.MR, ms.NROWM, ms.NCOLM});
    fam.pnt.write(fmt::lines::values8(), {static_cast<double>(no_dual), static_cast<double>(no_primal)});
    iteration_dump(fam);
}

// Dual step: pivot row with the most negative value, column by the ratio
// test.  Returns 0 = no negative value, 1 = pivot chosen (MR, MC),
// 2 = a negative value but no column.
int dual_choice(State& fam) {
    MasterState& ms = fam.ms;
    const double tol = fam.pf.kc.tolelm;
    int32_t r = 0;
    double vmin = -tol;
    for (int32_t i = 2; i <= ms.NROWM; ++i) {
        double v = ms.tm(i, 1);
        if (v < -tol && (r == 0 || v < vmin)) {
            r = i;
            vmin = v;
        }
    }
    if (r == 0) return 0;
    int32_t c = 0;
    double best = 0.0;
    for (int32_t j = 2; j <= ms.NCOLM; ++j) {
        double d = ms.tm(1, j);
        double a = ms.tm(r, j);
        if (d < -tol || a >= -tol) continue;
        double ratio = std::fabs(d + tol) / std::fabs(a);
        if (c == 0 || ratio < best || (ratio == best && a > ms.tm(r, c))) {
            c = j;
            best = ratio;
        }
    }
    if (c == 0) return 2;
    ms.MR = static_cast<int16_t>(r);
    ms.MC = static_cast<int16_t>(c);
    return 1;
}

bool negative_value_left(const State& fam) {
    const MasterState& ms = fam.ms;
    for (int32_t i = 2; i <= ms.NROWM; ++i)
        if (ms.tm(i, 1) < -fam.pf.kc.tolelm) return true;
    return false;
}

void count_pivot(State& fam) {
    pivotm(fam);
    fam.ms.NITMAS += 1;
    fam.ms.NITMC += 1;
}

// End of the first phase: pivot the flagged convexity slacks out and
// rebuild the objective row from the saved one.  Returns false with IERR
// set when the phase cannot be closed.
bool close_first_phase(State& fam, int16_t& mmode) {
    const Problem& pb = fam.pb;
    MasterState& ms = fam.ms;
    SolverState& sv = fam.sv;
    const double tol = fam.pf.kc.tolelm;
    if (std::fabs(ms.tm(1, 1)) > tol) {
        sv.IERR = err::SIMPLEX_FAIL;
        return false;
    }
    mmode = MASTER_PHASE2;
    for (int32_t i = 2; i <= ms.NROWM; ++i) {
        int32_t lab = ms.IROWM[i];
        if (lab >= -lbl::CONV) continue;
        int32_t k = -lbl::CONV - lab;
        if (!(k > pb.NSUB || (k >= 1 && pb.KFLAG[k] != 0))) continue;
        if (std::fabs(ms.tm(i, 1)) > tol) {
            ms.MBADROW = static_cast<int16_t>(i);  // CYCLE names its label
            fam.pnt.write(fam.pf.banner(), {mark::ARTIFICIAL_STAYS});
            sv.IERR = err::NO_MASTER_PLACE;
            return false;
        }
        ms.tm(i, 1) = 0.0;
        int32_t cneg = 0, cpos = 0;
        double best = 0.0, big = 0.0;
        for (int32_t j = 2; j <= ms.NCOLM; ++j) {
            double a = ms.tm(i, j);
            if (std::fabs(a) <= tol || flagged_slack(fam, ms.ICOLM[j])) continue;
            if (a < 0.0) {
                double d = ms.tm(1, j);
                if (d < -tol) continue;
                double ratio = std::fabs(d + tol) / std::fabs(a);
                if (cneg == 0 || ratio <= best) {
                    cneg = j;
                    best = ratio;
                }
            } else if (cpos == 0 || a > big) {
                cpos = j;
                big = a;
            }
        }
        int32_t c = cneg != 0 ? cneg : cpos;
        if (c != 0) {
            ms.MR = static_cast<int16_t>(i);
            ms.MC = static_cast<int16_t>(c);
            pivotm(fam);
        } else {
            for (int32_t j = 1; j <= ms.NCOLM; ++j) ms.tm(i, j) = 0.0;
        }
    }
    // Objective row from the saved costs, re-expressed in the current basis.
    // The saved row may already be in a later basis (a master that was not
    // reset since its last solve): its value TM(1,1) is then the objective
    // of that basis and the start of the rebuilt value, not 0.
    for (int32_t j = 1; j <= ms.NCOLM; ++j) ms.tm(1, j) = 0.0;
    ms.tm(1, 1) = ms.SVCOST[1];
    for (int32_t s = 2; s <= ms.NCOLM; ++s) {
        for (int32_t j = 2; j <= ms.NCOLM; ++j) {
            if (ms.ICOLM[j] == ms.SVLAB[s]) {
                ms.tm(1, j) = ms.SVCOST[s];
                break;
            }
        }
    }
    for (int32_t s = 2; s <= ms.NCOLM; ++s) {
        for (int32_t i = 2; i <= ms.NROWM; ++i) {
            if (ms.IROWM[i] == ms.SVLAB[s]) {
                double cost = ms.SVCOST[s];
                for (int32_t j = 1; j <= ms.NCOLM; ++j) ms.tm(1, j) = ms.tm(1, j) - ms.tm(i, j) * cost;
                break;
            }
        }
    }
    return true;
}

// Weights, convexity prices and resource prices of the optimal master.
bool extract(State& fam) {
    const Problem& pb = fam.pb;
    MasterState& ms = fam.ms;
    SolverState& sv = fam.sv;
    for (int32_t k = 1; k <= pb.NSUB; ++k) {
        sv.PIC[k] = 0.0;
        for (int32_t n = 1; n <= NSLOT; ++n) sv.LAMBDA[k][n] = 0.0;
    }
    for (int32_t i = 0; i <= LDC; ++i) sv.PIM[i] = 0.0;
    for (int32_t i = 2; i <= ms.NROWM; ++i) {
        int32_t lab = ms.IROWM[i];
        if (lab <= 0) continue;
        int32_t k = 0;
        for (int32_t kk = 1; kk <= pb.NSUB; ++kk) {
            if (lab - lbl::PROP * kk < lbl::PROP) {
                k = kk;
                break;
            }
        }
        int32_t n = lab - lbl::PROP * k;
        if (k == 0 || n < 1 || n > NSLOT) {
            ms.MBADROW = static_cast<int16_t>(i);
            sv.IERR = err::NO_MASTER_PLACE;
            return false;
        }
        double w = ms.tm(i, 1);
        if (std::fabs(w) <= TOLPIV) w = 0.0;
        else if (std::fabs(w - 1.0) <= TOLPIV) w = 1.0;
        sv.LAMBDA[k][n] = w;
    }
    for (int32_t j = 2; j <= ms.NCOLM; ++j) {
        int32_t lab = ms.ICOLM[j];
        if (lab > 0) continue;
        int32_t row = lab < -lbl::CONV ? -lbl::CONV - lab : -lab;
        if (row >= 1 && row <= pb.NSUB) {
            sv.PIC[row] = ms.tm(1, j);
        } else {
            int32_t r = row - pb.NSUB + 1;
            if (r >= 1 && r <= LDC) sv.PIM[r] = ms.tm(1, j);
        }
    }
    return true;
}

void print_solution(State& fam) {
    const Problem& pb = fam.pb;
    MasterState& ms = fam.ms;
    SolverState& sv = fam.sv;
    fam.pnt.write(fmt::lines::optimal(), {mark::ALL_PROBLEMS});
    fam.pnt.write(fmt::lines::objective(), {ms.OBJL[sv.LEVEL], ms.NITMC});
    fam.pnt.write(fmt::lines::structural(), {});
    fam.pnt.write(fmt::lines::index_list(), fmt::count_list(1, ms.NCOLM + ms.NROWM - 2));
    for (int32_t k = 1; k <= pb.NSUB; ++k) {
        int32_t np = sv.NPROP[k] < 0 ? 0 : (sv.NPROP[k] > NSLOT ? NSLOT : sv.NPROP[k]);
        fam.pnt.write(fmt::lines::value_list(), fmt::reals(std::span<const double>(&sv.LAMBDA[k][1], np)));
    }
    fam.pnt.write(fmt::lines::value_list(), fmt::reals(std::span<const double>(&sv.PIC[1], pb.NSUB)));
    int32_t nres = pb.NCROW - 2;
    if (nres < 0) nres = 0;
    fam.pnt.write(fmt::lines::value_list(), fmt::reals(std::span<const double>(&sv.PIM[2], nres)));
}

}  // namespace

void pivotm(State& fam) {
    MasterState& ms = fam.ms;
    const int32_t r = ms.MR, c = ms.MC, m = ms.NROWM, n = ms.NCOLM;
    const double p = ms.tm(r, c);
    for (int32_t j = 1; j <= n; ++j) {
        if (j == c) continue;
        double a = ms.tm(r, j);
        if (a == 0.0) continue;
        for (int32_t i = 1; i <= m; ++i) {
            if (i == r) continue;
            double b = ms.tm(i, c);
            if (b == 0.0) continue;
            ms.tm(i, j) = ms.tm(i, j) - (a * b) / p;
        }
    }
    for (int32_t j = 1; j <= n; ++j) ms.tm(r, j) = ms.tm(r, j) / p;
    int32_t lab = ms.IROWM[r];
    ms.IROWM[r] = ms.ICOLM[c];
    ms.ICOLM[c] = lab;
    for (int32_t i = 1; i <= m; ++i) ms.tm(i, c) = -ms.tm(i, c) / p;
    ms.tm(r, c) = 1.0 / p;
    ms.PIVM = p;
}

void master(State& fam, int16_t& mmode) {
    const Problem& pb = fam.pb;
    MasterState& ms = fam.ms;
    SolverState& sv = fam.sv;
    const double tol = fam.pf.kc.tolelm;

    if (mmode == MASTER_PHASE1) {
        for (int32_t j = 1; j <= ms.NCOLM; ++j) {
            ms.SVCOST[j] = ms.tm(1, j);
            ms.SVLAB[j] = ms.ICOLM[j];
            ms.tm(1, j) = 0.0;
        }
        for (int32_t k = 1; k <= pb.NSUB; ++k) {
            if (pb.KFLAG[k] != 1) continue;
            for (int32_t i = 2; i <= ms.NROWM; ++i) {
                if (ms.IROWM[i] != -lbl::CONV - k) continue;
                for (int32_t j = 1; j <= ms.NCOLM; ++j) ms.tm(1, j) = ms.tm(1, j) - ms.tm(i, j);
            }
        }
    }
    ms.NITMC = 0;
    sv.IERR = 0;

    for (;;) {
        if (ms.NITMC >= MASTER_PIVOT_CAP) {
            // A cycling master would never end: give up like an infeasible one.
            fam.pnt.write(fam.pf.banner(), {mark::LIMIT});
            sv.IERR = err::SIMPLEX_FAIL;
            return;
        }
        // Dual step.
        int d = dual_choice(fam);
        if (d == 1) {
            count_pivot(fam);
            continue;
        }
        // Primal step.
        int32_t c = 0;
        double dmin = -tol;
        for (int32_t j = 2; j <= ms.NCOLM; ++j) {
            double v = ms.tm(1, j);
            if (v >= -tol) continue;
            if (mmode == MASTER_PHASE2 && flagged_slack(fam, ms.ICOLM[j])) continue;
            if (c == 0 || v < dmin) {
                c = j;
                dmin = v;
            }
        }
        if (c == 0) {
            if (negative_value_left(fam)) {
                // The dual step once more; without a pivot the master is infeasible.
                if (dual_choice(fam) == 1) {
                    count_pivot(fam);
                    continue;
                }
                fail(fam, 1.0f, 1.0f);
                return;
            }
            if (mmode == MASTER_PHASE1) {
                if (!close_first_phase(fam, mmode)) return;
                continue;
            }
            break;  // optimal
        }
        int32_t r = 0;
        double best = 0.0;
        for (int32_t i = 2; i <= ms.NROWM; ++i) {
            double v = ms.tm(i, 1);
            double a = ms.tm(i, c);
            if (v < -tol || a <= tol) continue;
            double ratio = std::fabs(v / a);
            if (r == 0 || ratio < best || (ratio == best && a > ms.tm(r, c))) {
                r = i;
                best = ratio;
            }
        }
        if (r == 0) {
            ms.MC = static_cast<int16_t>(c);
            fail(fam, d == 2 ? 1.0f : 0.0f, 1.0f);
            return;
        }
        ms.MR = static_cast<int16_t>(r);
        ms.MC = static_cast<int16_t>(c);
        count_pivot(fam);
    }

    if (!extract(fam)) return;
    ms.OBJL[sv.LEVEL] = ms.tm(1, 1) * OBJSCL;
    print_solution(fam);
}

void print_bad_row(State& fam, int32_t label_base) {
    const MasterState& ms = fam.ms;
    const int32_t r = ms.MBADROW;
    const int32_t lab = (r >= 1 && r <= ms.NROWM) ? ms.IROWM[r] : 0;
    fam.pnt.write(fmt::lines::master_variable(), {label_base + lab});
    fam.pnt.write(fmt::lines::status_line(), fmt::ints(std::span<const int32_t>(&ms.ICOLM[1], ms.NCOLM)));
}

}  // namespace kav::solver
