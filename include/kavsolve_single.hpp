// The single-problem build of libkavsolve.so: its one exported entry and
// the declared dimensions of the entry's argument arrays.
//
// A host loads the library and looks the entry up by its name:
//
//     void* lib = dlopen("libkavsolve.so", RTLD_NOW | RTLD_LOCAL);
//     kav::api::single::Entry* entry = kav::api::single::entry_of(lib);
//
// One call solves a 0-1 problem with its sensitivity levels (README, "The
// single-problem library").  Every argument is passed by reference; arrays
// are column-major with the leading dimensions below.
#pragma once

#include <dlfcn.h>

#include <cstdint>

// The entry's parameters, in order (a macro so that the library's
// definition of the entry and every host's function type are this one
// list).  Extents in brackets: k a column, l a level.
#define KAVSOLVE_SINGLE_PARAMS                                                                        \
    int16_t *NROW, int16_t *NCOL, int16_t *ITYPE /* [NROW] */, double *AMAT /* (LDA, NCOL) */,        \
        int16_t *NINC /* [LDL] */, int16_t *NLEVEL, int16_t *INCCOL /* (LDL, *) */,                   \
        int16_t *INCROW /* (LDL, *) */, double *DINC /* (LDL, *) */, double *STATUS /* [LDL] */,      \
        double *XBEST /* (LDL, *) */, double *VALCOL /* [k] */, double *OBJOFF, int32_t *IMPROV,      \
        int16_t *IFLAG, int16_t *ICONF, int32_t *IUSE1 /* [k] */, int32_t *IUSE2, int32_t *IUSE3,     \
        int16_t *NOBRAN, float *RUSE1 /* [k] */, float *RUSE2, int16_t *IRESP, int16_t *IRESM,        \
        int32_t *ICAP1, int32_t *ICAP2, float *RCAP /* (LDRES, LDL) */, int16_t *NRES,                \
        float *TRCOST, int16_t *NCONT

namespace kav::api::single {

// The exported symbol.
inline constexpr char ENTRY_NAME[] = "ALLAH_mp_TARVEXO";
// Its type: 30 by-reference arguments, no result.
using Entry = void(KAVSOLVE_SINGLE_PARAMS);
// The entry of a library `dlopen` loaded (null: it does not export it).
inline Entry* entry_of(void* library) { return reinterpret_cast<Entry*>(dlsym(library, ENTRY_NAME)); }

// Declared dimensions of the argument arrays.
constexpr int32_t LDA = 241;      // rows of AMAT: at most 241 rows, the objective row included
constexpr int32_t LDCOL = 10000;  // per-column arrays VALCOL, IUSE1-3, RUSE1-2: at most 10000 columns
constexpr int32_t LDL = 6;        // levels: NINC, STATUS, and the leading dimension of INCCOL, INCROW, DINC, XBEST
constexpr int32_t LDRES = 10;     // resources per level: the leading dimension of RCAP

}  // namespace kav::api::single
