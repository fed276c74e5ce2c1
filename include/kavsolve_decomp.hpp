// The decomposition build of libkavsolve.so: its one exported entry and the
// declared dimensions of the entry's argument arrays.
//
// A host loads the library and looks the entry up by its name:
//
//     void* lib = dlopen("libkavsolve.so", RTLD_NOW | RTLD_LOCAL);
//     kav::api::decomp::Entry* entry = kav::api::decomp::entry_of(lib);
//
// and calls it once per subproblem, then once more for the common resources
// (README, "Decomposition build: a host's reference").  Every argument is
// passed by reference; arrays are column-major, 1-based in the README's
// notation, with the leading dimensions below.
#pragma once

#include <dlfcn.h>

#include <cstdint>

// The entry's parameters, in order.  A macro so that the library's
// definition of the entry and every host's function type are this one
// list (an extern "C" function cannot take its parameters from a type).
// Extents in brackets: K the subproblem, j a common resource, l a level,
// k a column of the subproblem.
#define KAVSOLVE_DECOMP_PARAMS                                                                        \
    int16_t *NSUB, int16_t *NCROW, int16_t *ITYPCR /* [coupling rows] */,                             \
        double *CRVAL /* [coupling rows] */, int16_t *KPROB, int16_t *NROW, int16_t *NCOL,            \
        int16_t *NZO, int16_t *ITYPE /* [NROW] */, double *AMAT /* (LDA, NCOL) */,                    \
        double *ACPL /* (LDC, NCOL) */, int16_t *NINC /* [LDL] */, int16_t *NLEVEL,                   \
        int16_t *INCCOL /* (LDL, *) */, int16_t *INCROW /* (LDL, *) */, double *DINC /* (LDL, *) */, \
        double *RESV /* [LDL] */, double *XRES /* (LDL, *) */, double *ZOVD /* (LDZ, LDL) */,         \
        int16_t *IZA1 /* [k] */, int16_t *IZA2, int16_t *IZA3, int16_t *IZA4, int32_t *KR16 /* [K] */, \
        int16_t *IFLAG, int16_t *KCODE, int16_t *NCRES, int32_t *IRL1 /* (LDR, LDL) */,               \
        int32_t *IRL2, int32_t *IRL3, float *RRL1 /* (LDR, LDL) */, float *RRL2,                      \
        int16_t *KR17 /* [K] */, int16_t *KR18, int16_t *KR19, int16_t *KR21, float *RRK1 /* [j] */,  \
        float *RRK2, float *RRK3, float *RRK4, int16_t *IRK1 /* [j] */, int16_t *IRK2,                \
        int16_t *IRK3, int16_t *IRK4, int16_t *IRK5, int16_t *IRK6, int16_t *KR20 /* [K] */,          \
        int16_t *IKR /* (LDR, *) */, float *ZOVR /* (LDZ, LDL) */, int32_t *KR01 /* [K] */,           \
        int32_t *KR02, int32_t *KR03, int16_t *KR05, float *KR06, int32_t *KR07, int32_t *KR08,       \
        int32_t *KR09, int16_t *IKA /* (LDR, 6) */, int16_t *IKB /* (LDR, 6) */

namespace kav::api::decomp {

// The exported symbol.
inline constexpr char ENTRY_NAME[] = "ALLAH_mp_TARVEXO";
// Its type: 59 by-reference arguments, no result.
using Entry = void(KAVSOLVE_DECOMP_PARAMS);
// The entry of a library `dlopen` loaded (null: it does not export it).
inline Entry* entry_of(void* library) { return reinterpret_cast<Entry*>(dlsym(library, ENTRY_NAME)); }

// Declared dimensions of the argument arrays.
constexpr int32_t LDA = 2400;  // rows of AMAT: a subproblem has at most 2400 rows
constexpr int32_t LDC = 400;   // rows of ACPL: a coupling matrix has at most 400 rows
constexpr int32_t LDL = 6;     // levels: NINC, RESV, and the leading dimension of INCCOL, INCROW, DINC, XRES
constexpr int32_t LDZ = 860;   // rows of ZOVD and ZOVR: at most 859 0-Z variables per subproblem, plus one
constexpr int32_t LDR = 60;    // rows of IRL*, RRL* (resources), IKR, IKA and IKB (subproblems)

}  // namespace kav::api::decomp
