// Solve hand-over of the completing call of the decomposition entry.
//
// Runs after the entry has written the header records and the flag word and
// closed the eight hand-off files: waits ds.ent.wait_ms, runs the driver and
// reads the flag word, the per-level results and the result values back from
// "PAR5.DAT" into the host's arguments.
//
// What it finds in ds.ent (see entry_state.hpp):
//   KPROB, NLEVEL      the values of the current call (NLEVEL already >= 0);
//   run_ok             false when a call of this run or rerun ended with an
//                      error or a stop, so the hand-off files are incomplete;
//   fail_kprob, fail_ierr, fail_stop
//                      the first such call: its problem number, its IERR (0
//                      for a stop) and its stop number (0 for an error);
//   IERR               0 on arrival; set here on a failure.
//   par5               unit 330 (closed on arrival).
// It writes its own status and error lines to ds.pnt; the caller writes the
// end lines afterwards (end time, time lines, close of unit 330).
#pragma once

#include <cstdint>

#include "decomp_state.hpp"

namespace kav::decomp {

// IFLAG: the flag argument; RESV: 6 results, one per level; XRES: results
// (level l, value j) with leading dimension 6.  Every failure leaves
// no_results() behind.
void solve_handover(DecompState& ds, int16_t* IFLAG, double* RESV, double* XRES);

// Result positions whose XRES values a run without a result clears: those
// that the current run's subproblems handed in so far (their columns less 2
// each, which the host's XRES holds) and that a read-back of the loaded
// library has written, so that no earlier results stay there.
int32_t stale_positions(const EntryState& e);

// No result: RESV 37.0 for all six levels and XRES(l, j) 0.0 for l = 1..6,
// j = 1..`positions`; nothing beyond them is touched.
void no_results(double* RESV, double* XRES, int32_t positions);

}  // namespace kav::decomp
