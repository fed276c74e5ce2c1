// The allocation library libkavmix.so: its one exported entry and the
// declared leading dimension of its tableau argument.
//
// A host loads the library and looks the entry up by its name:
//
//     void* lib = dlopen("libkavmix.so", RTLD_NOW | RTLD_LOCAL);
//     kav::api::mix::Entry* entry = kav::api::mix::entry_of(lib);
//
// One call solves one allocation problem (README, "The allocation library
// kavmix").  Every argument is passed by reference.
#pragma once

#include <dlfcn.h>

#include <cstdint>

// The entry's parameters, in order (a macro so that the library's
// definition of the entry and every host's function type are this one
// list).  Extents in brackets: k a column, n an item, g a group.
#define KAVMIX_PARAMS                                                                                  \
    int16_t *NROW, int16_t *NCOL, int16_t *ITYPE /* [NROW] */, double *AMAT /* (LDA, NCOL) */,        \
        int16_t *IITEM /* [n] */, int16_t *NITEM, int16_t *IGROUP /* [g] */, int16_t *NGROUP,         \
        int16_t *IGRPV /* [k] */, int16_t *IITMV /* [k] */, double *STATUS, float *XOUT /* [k] */,    \
        float *BEST0, double *VALVAR /* [k] */, float *RQTY /* [k] */, int16_t *IPEN /* [n] */,       \
        int16_t *IDEM /* [n] */, int16_t *IGCAP /* [g] */

namespace kav::api::mix {

// The exported symbol.
inline constexpr char ENTRY_NAME[] = "ALLAH_mp_TARVEXO1";
// Its type: 18 by-reference arguments, no result.
using Entry = void(KAVMIX_PARAMS);
// The entry of a library `dlopen` loaded (null: it does not export it).
inline Entry* entry_of(void* library) { return reinterpret_cast<Entry*>(dlsym(library, ENTRY_NAME)); }

// Declared leading dimension of AMAT (rows of the tableau).
constexpr int32_t LDA = 100;

}  // namespace kav::api::mix
