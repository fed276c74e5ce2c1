// The state a routine of the decomposition family runs on.
//
// A program binds its profile, its print unit, the problem and one
// subproblem-side and one master-side state into a State and hands it to
// the routines (the library binds its one set; kavmpi's process 0 one set
// per master problem over the one problem, a worker one for its subproblem).
//
// One name per state in every folder: `fam` a State, `sv` its SolverState,
// `ms` its MasterState, `pb` the Problem; the library's global data area is
// `ds` (DecompState) and its driver's words `drv` (DriverState).
#pragma once

#include "fmt.hpp"
#include "master_state.hpp"
#include "problem.hpp"
#include "profile.hpp"
#include "solver_state.hpp"

namespace kav::solver {

struct State {
    const Profile& pf;    // the running program's differences
    fmt::PrintUnit& pnt;  // unit 8: the print file the routines write to
    const Problem& pb;    // the problem (read only)
    SolverState& sv;      // subproblem side: work tableau, scales, prices, proposals, branch points
    MasterState& ms;      // master side: master tableau, levels, results
};

// The checks of every reader of the hand-off records (the library's driver,
// kavmpi's process 0 and its workers), made before the words are used.
// The header words set in pb fit the tables: subproblems, resources,
// levels, coupling rows, 0-Z entries and the master's rows.
bool header_fits(const Problem& pb);
// A subproblem's problem record fits the tables: its rows (at least the
// NCROW coupling rows), columns, 0-Z variables and the counts of its packed
// matrix against its cells.
bool record_fits(const Problem& pb, const handoff::ProblemRecord& r);

}  // namespace kav::solver
