// Master program of the decomposition: MASTER (simplex with dual and primal
// steps and a first phase for flagged subproblems) and PIVOTM (one exchange
// step on the master tableau TM).
#pragma once

#include <cstdint>

namespace kav::solver {

// Mode words of MASTER.
constexpr int16_t MASTER_PHASE1 = 1;  // a first phase for the flagged subproblems' convexity rows
constexpr int16_t MASTER_PHASE2 = 2;

struct State;

// One exchange step on TM at (MR, MC) over NROWM rows and NCOLM columns.
void pivotm(State& fam);

// Solve the master program.  mmode 1 runs the first phase (and becomes 2
// when it ends).  Results in sv.IERR: 0 solved, 4 a basic label decodes to
// no subproblem or a flagged convexity slack stays basic, 5 infeasible,
// unbounded or the pivot cap was reached.  On 0: OBJL(LEVEL), LAMBDA, PIC,
// PIM.
void master(State& fam, int16_t& mmode);

// The lines of a master that stopped with IERR 4: the label of row MBADROW
// (0 when MBADROW names no row) plus `label_base` (kavmpi's process 0 adds
// 1000 * m for master problem m), then the labels of the master's columns.
void print_bad_row(State& fam, int32_t label_base);

}  // namespace kav::solver
