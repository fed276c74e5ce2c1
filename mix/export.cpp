// The one exported symbol of the allocation library, defined with the
// parameters of its public header.
#include "kavmix.hpp"
#include "mix_state.hpp"

// The declared leading dimension a host lays AMAT out by is the library's.
static_assert(kav::api::mix::LDA == kav::mix::LD);

extern "C" __attribute__((visibility("default"))) void ALLAH_mp_TARVEXO1(KAVMIX_PARAMS) {
    const kav::mix::Args a{NROW, NCOL, ITYPE, AMAT, IITEM, NITEM, IGROUP, NGROUP, IGRPV,
                           IITMV, STATUS, XOUT, BEST0, VALVAR, RQTY, IPEN, IDEM, IGCAP};
    kav::mix::tarvexo1(kav::mix::state(), a);
}
