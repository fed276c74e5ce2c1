// The one exported symbol of the decomposition library, defined with the
// parameters of its public header.
#include "entry.hpp"
#include "kavsolve_decomp.hpp"

extern "C" __attribute__((visibility("default"))) void ALLAH_mp_TARVEXO(KAVSOLVE_DECOMP_PARAMS) {
    const kav::decomp::Args a{
        NSUB, NCROW, ITYPCR, CRVAL, KPROB, NROW, NCOL, NZO, ITYPE, AMAT, ACPL,
        NINC, NLEVEL, INCCOL, INCROW, DINC, RESV, XRES, ZOVD, IZA1, IZA2, IZA3,
        IZA4, KR16, IFLAG, KCODE, NCRES, IRL1, IRL2, IRL3, RRL1, RRL2, KR17,
        KR18, KR19, KR21, RRK1, RRK2, RRK3, RRK4, IRK1, IRK2, IRK3, IRK4, IRK5,
        IRK6, KR20, IKR, ZOVR, KR01, KR02, KR03, KR05, KR06, KR07, KR08, KR09,
        IKA, IKB};
    kav::decomp::tarvexo(kav::decomp::state(), a);
}
