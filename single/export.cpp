// The one exported symbol of the single-problem library, defined with the
// parameters of its public header.
#include "kavsolve_single.hpp"
#include "single_state.hpp"

// The declared dimensions a host lays its arrays out by are the library's.
static_assert(kav::api::single::LDA == kav::single::LD_A);
static_assert(kav::api::single::LDCOL == kav::single::MAX_COL);
static_assert(kav::api::single::LDL == kav::single::MAX_LEV);
static_assert(kav::api::single::LDRES == kav::single::MAX_RES);

extern "C" __attribute__((visibility("default"))) void ALLAH_mp_TARVEXO(KAVSOLVE_SINGLE_PARAMS) {
    const kav::single::Args a{NROW, NCOL, ITYPE, AMAT, NINC, NLEVEL, INCCOL, INCROW, DINC,
                              STATUS, XBEST, VALCOL, OBJOFF, IMPROV, IFLAG, ICONF, IUSE1,
                              IUSE2, IUSE3, NOBRAN, RUSE1, RUSE2, IRESP, IRESM, ICAP1,
                              ICAP2, RCAP, NRES, TRCOST, NCONT};
    kav::single::tarvexo(kav::single::state(), a);
}
