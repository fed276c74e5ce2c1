// Branch points of the decomposition's branch and bound: BRANCH tests a
// newly applied point against the points fixed at 1 and resets the master.
#pragma once

#include <cstdint>

namespace kav::solver {

struct State;

// Works on point NBRPT of the current level.  Results: ms.RCODE 3 = the
// point conflicts with an earlier one (master not reset); sv.IERR 55 = a
// point's variable is not in the 0-Z entry list; otherwise IERR 0 and the
// master is reset to the convexity rows alone.
void branch(State& fam);

// The master reset of BRANCH (also the state right after the master set-up).
void reset_master(State& fam);

}  // namespace kav::solver
