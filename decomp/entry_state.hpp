// State of the entry part of the decomposition library (see state.hpp).
//
// Everything the entry keeps from call to call while the library is loaded:
// the per-problem tables of the run, the coupling-matrix slot offsets, the
// 0-Z entry list, the eight hand-off file units and the run bookkeeping.
// Per-problem and per-entry arrays are 0-based here: problem K is index K-1,
// 0-Z entry d is index d-1.  Large arrays have no initialisers on purpose:
// the state lives in zero-initialised static storage.
#pragma once

#include <array>
#include <cstdint>

#include "kavsolve_decomp.hpp"
#include "platform.hpp"
#include "problem.hpp"

namespace kav::decomp {

// Extents of the entry's arguments and tables.  The arguments' declared
// dimensions are the public header's (api::), the capacities of the tables
// the solver's (NPROB subproblems, MAXCRES resources, NLEV levels, MAXCOL
// columns, MAXINC increments, MAXZENT 0-Z entries); each dimension is the
// capacity it fills:
namespace api = kav::api::decomp;
static_assert(api::LDA == solver::MAXROW, "AMAT holds every row of a subproblem");
static_assert(api::LDC == solver::LDC, "ACPL holds every coupling row");
static_assert(api::LDL == solver::NLEV, "the level arrays hold every level");
static_assert(api::LDZ == solver::MAXNZ, "ZOVD and ZOVR hold every 0-Z variable of a subproblem, plus one");
static_assert(api::LDR == solver::NPROB && api::LDR == solver::MAXCRES,
              "IKR, IKA, IKB hold every subproblem, IRL*, RRL* every resource");
constexpr int32_t ENT_MAXZOTOT = 32767; // 0-Z entries after entry 1 (16-bit NZOTOT)
constexpr int32_t ENT_WAIT_MS = 500;    // wait before the driver runs

// Stop numbers written with the banner line.
constexpr int16_t STOP_SLOT_COUNTS = 3;  // a stored subproblem does not rebuild to its own counts
constexpr int16_t STOP_SLOT_READ = 4;    // a stored value of an earlier subproblem cannot be read back
constexpr int16_t STOP_NZO = 37;        // NZO outside 0..859 or above NCOL-2
constexpr int16_t STOP_NINC = 39;       // NINC(l) > 2000 at a level a subproblem call reads
constexpr int16_t STOP_NINC_RERUN = 41; // NINC(l) > 2000 at a level a rerun call reads
constexpr int16_t STOP_NSUB = 81;       // NSUB outside 1..60
constexpr int16_t STOP_NCRES = 82;      // NCRES outside 0..60
constexpr int16_t STOP_NLEVEL = 83;     // NLEVEL outside -1..5
constexpr int16_t STOP_EXTENT = 84;     // NROW or NCOL outside 1..2400
constexpr int16_t STOP_NCROW = 85;      // NCROW outside 2..400
constexpr int16_t STOP_RMAX = 86;       // coupling rows would exceed NROW of a problem
constexpr int16_t STOP_ZOTOTAL = 87;    // all 0-Z variables above 32767 (plus 1 above 36000)
constexpr int16_t STOP_KPROB = 88;      // KPROB out of range or out of sequence
constexpr int16_t STOP_NORUN = 89;      // rerun without an earlier complete run

struct EntryState {
    // ---- per problem K = 1..NSUB (index K-1) of the run --------------------
    int16_t NROW[solver::NPROB];   // rows of K (1..2400)
    // Columns of K in the current run (1..2400, the last the weight
    // variable); 0 until K is handed in (a first call clears them), so they
    // also give the run's result positions so far.
    int16_t NCOL[solver::NPROB];
    int16_t NZO[solver::NPROB];    // 0-Z variables of K (0..859, columns 2..NZO+1)
    int16_t KCODE[solver::NPROB];  // K's problem code (500 and below: the first kind)
    int16_t KFLAG[solver::NPROB];  // 1 = K's convexity row starts in the master's first phase
    // Byte offsets in TAB20.DAT / 1TAB20.DAT, index K-1 for problem K and
    // index solver::NPROB the end of the last one (see slots.hpp):
    int64_t ISLOT[solver::NPROB + 1];  // K's scratch slot (8 * NROW * NCOL bytes, both files)
    int64_t IOFFV[solver::NPROB + 1];  // K's compact packed values (TAB20.DAT)
    int64_t IOFFI[solver::NPROB + 1];  // K's compact run records (1TAB20.DAT)
    // Counts of K's coupling matrix as last written:
    int32_t NNZ[solver::NPROB];   // packed values
    int32_t NZER[solver::NPROB];  // zeros in runs: NZERO (that name is a macro of <limits.h>)
    int32_t NIXB[solver::NPROB];  // bytes of run records

    // Row count of every stored coupling matrix (largest NCROW seen, 2..400,
    // a 64-bit real); never reset while the library is loaded.
    double RMAX = 0.0;

    // ---- 0-Z entry list, entries d = 1..NZOTOT+1 (index d-1; entry 1 never filled) --
    int16_t ZPRB[solver::MAXZENT];                // problem of entry d
    int16_t ZLAB[solver::MAXZENT];                // its label 5000 + v
    int16_t IZA[solver::MAXZENT][4];              // IZA1..IZA4: start node, end node, their link codes
    double ZOVD[solver::MAXZENT][solver::NLEV];     // its value at level l (index l-1, l = 1..6)
    float ZOVR[solver::MAXZENT][solver::NLEV];      // its time at level l
    int16_t NZOTOT = 0;                     // entries in use after entry 1 (0..32767)

    // Column labels of the current subproblem, columns k = 1..NCOL (index
    // k-1): 0 for column 1, 5000 + v for the 0-Z variables, k - 1 for the rest.
    int16_t ICOL[solver::MAXCOL];
    // 1 = proposals are priced per unit of time value: the last row of the
    // subproblem handed in last has a nonzero entry in columns 2..NCOL-1.
    // A header word of PAR1.DAT.
    int16_t PRSW = 0;

    // Counts of the current subproblem's packed matrix (TAB0/1TAB0):
    int32_t MNNZ = 0;    // packed values
    int32_t MNZERO = 0;  // zeros in runs
    int32_t MNIXB = 0;   // bytes of run records

    // ---- call words ---------------------------------------------------
    int16_t IERR = 0;    // error code of the entry (0 = none; the codes of errcodes.hpp)
    int16_t IOMODE = 0;  // mode of the last WRTAB / RDTAB (1..4, see slots.hpp), printed with a read failure
    int32_t wait_ms = ENT_WAIT_MS;  // wait before the solve, ms (500)
    std::array<char, 8> tstart{};   // time of day at the start of the call, "hh:mm:ss"
    std::array<char, 8> tend{};     // ... and at its end
    int16_t NSUB = 0;    // NSUB of the current call (1..60 once checked)
    int16_t KPROB = 0;   // problem number of the current call
    int16_t NLEVEL = 0;  // NLEVEL of the current call (after -1 -> 0; 0..5 once checked)

    // ---- hand-off units -----------------------------------------------
    BinUnit tab0;    // 70   TAB0.DAT    sequential
    BinUnit itab0;   // 100  1TAB0.DAT   sequential
    BinUnit tab20;   // 130  TAB20.DAT   positioned
    BinUnit itab20;  // 160  1TAB20.DAT  positioned
    BinUnit par1;    // 200  PAR1.DAT    sequential
    BinUnit par2;    // 230  PAR2.DAT    sequential
    BinUnit par3;    // 260  PAR3.DAT    sequential
    BinUnit par5;    // 330  PAR5.DAT    sequential

    // ---- run bookkeeping ----------------------------------------------
    // A run has been handed off completely (its completing call wrote
    // PAR1.DAT) since the library was loaded: the tables, the tableau files
    // and the compact counts a rerun relies on exist.  Cleared by a first call.
    bool run_made = false;
    // Every call of the current run (or rerun) so far wrote its hand-off data.
    // Cleared by the first error or stop; set again by a first call or by
    // rerun call 1.  While false, later calls of the run write nothing more
    // to the hand-off files and the completing call does not solve.
    bool run_ok = true;
    int16_t fail_kprob = 0;  // problem number of the first failed call
    int16_t fail_ierr = 0;   // its IERR (0 for a stop)
    int16_t fail_stop = 0;   // its stop number (0 for an error)
    // KPROB the next call of the run in progress must carry (0: no run or
    // rerun in progress, only a first call or rerun call 1 may come).
    int16_t next_kprob = 0;
    int16_t next_rerun = 0;  // the same for the calls of a rerun in progress
    int16_t run_nsub = 0;    // NSUB of the last first call: the run's number of subproblems

    // Columns of the host's XRES that a read-back has written since the
    // library was loaded (0..32767).
    int32_t xres_cols = 0;

    // ---- the current call -----------------------------------------------
    int16_t call_stop = 0;     // stop number of the current call (0: none)
    bool solved = false;       // the current call handed its run to the solve
    // The entry has opened its print file since the library was loaded
    // (tried, at least): a stop in a fresh library opens KAV.PNT for its line.
    bool pnt_opened = false;

    // ---- scratch coupling matrix, api::LDC rows x solver::MAXCOL columns --------
    // Slots of other subproblems are read here, never into the host's ACPL.
    double CPL[static_cast<int64_t>(api::LDC) * solver::MAXCOL];
};

}  // namespace kav::decomp
