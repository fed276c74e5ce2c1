// Tableau kernel: scaling and norms (COLRNG), the exchange step (PIVOT), a
// column's entries tested against their tolerances, and pieces of the
// scaling of a problem tableau.
//
// One implementation for every build; a build supplies its constants and
// the storage of its tableau.  Indexing follows the tableau's own 1-based
// notation: element (i, j) of a tableau with leading dimension ld is
// t[(j-1)*ld + (i-1)], label i of a list is irow[i-1].
#pragma once

#include <cstdint>
#include <vector>

namespace kav::kernel {

constexpr double ATINY = 0.001;    // magnitudes at or below it do not enter the scales
constexpr double SCLTHR = 1000.0;  // a scale above it widens the tolerances

// Per-build constants.
struct Consts {
    double big;     // start of the magnitude searches
    double tolzer;  // zero threshold base
    double tolelm;  // element tolerance base
};

// Constants of the builds.
constexpr Consts DECOMP_CONSTS{1e30, 5e-18, 5e-8};
constexpr Consts SINGLE_CONSTS{1e300, 5e-19, 5e-8};
constexpr Consts MIX_CONSTS{1e300, 1e-18, 1e-7};
constexpr Consts MPI_CONSTS{1e300, 5e-18, 5e-8};

// A work tableau with its label lists.
struct Tableau {
    double* t;      // element (1,1)
    int32_t ld;     // leading dimension
    int16_t m;      // rows
    int16_t n;      // columns
    int16_t* irow;  // row labels, m entries
    int16_t* icol;  // column labels, n entries
    double& at(int32_t i, int32_t j) const { return t[(j - 1) * static_cast<int64_t>(ld) + (i - 1)]; }
};

// Results of COLRNG.  `tolel` may be null: the tolerance of an entry is then
// taken on demand with tolel_of(), which gives the same value.
struct Scales {
    double* rscale;  // m entries
    double* cscale;  // n entries
    double* cnorm;   // n entries (entry 1 not set)
    double* rnorm;   // m entries (entry 1 not set)
    double* tolel = nullptr;  // optional stored tolerances
    int32_t ldtol = 0;        // their leading dimension
};

// Tolerance belonging to a scale D: TOLELM, widened in proportion to D
// above SCLTHR.
inline double tolerance_of(const Consts& k, double d) { return d > SCLTHR ? k.tolelm * d / 1000.0 : k.tolelm; }

// Tolerance of entry (i, j): that of the larger of its row and column scales.
inline double tolel_of(const Consts& k, const Scales& s, int32_t i, int32_t j) {
    const double d = s.rscale[i - 1] > s.cscale[j - 1] ? s.rscale[i - 1] : s.cscale[j - 1];
    return tolerance_of(k, d);
}

// COLRNG: scales, tolerances, zeroing of tiny entries, column and row norms.
void colrng(const Consts& k, Tableau& tb, Scales& s);

// Rows and columns of a tableau whose entries or labels changed, 1-based;
// an index may appear more than once.
struct Region {
    std::vector<int32_t> rows;
    std::vector<int32_t> cols;
};

// PIVOT: one Gauss-Jordan exchange on T(r, c); swaps IROW(r) and ICOL(c).
void pivot(Tableau& tb, int32_t r, int32_t c);

// PIVOT that also gives the region it changed: the rows where column c was
// nonzero and the columns where row r was nonzero (r and c among them).
// Every entry the exchange changes lies in both; elsewhere a 0 may only
// change its sign.
void pivot(Tableau& tb, int32_t r, int32_t c, Region& changed);

// COLRNG after changes confined to a region: the same results, bit for bit,
// as colrng(), provided `s` holds colrng()'s results for this tableau as it
// was (same M and N), every entry changed since lies in changed.rows x
// changed.cols, and a row or column whose label changed is one of the
// region's and holds only zeros outside it (as an exchange leaves its
// pivot row and column).  Only the rows and columns of the region, and
// those where it zeroes an entry, are gone through again; when that is not
// much less than the whole tableau, or when the last zero thresholds could
// have removed entries that enter the scales, it is colrng().
//
// (Here and in colrng_row1, a norm whose sum meets NaNs of both signs may
// come out as a NaN of the other sign than the whole sweep's, as the order
// of an addition's operands decides it: the norms are only compared and
// divided by, where the two act alike.)
void colrng_region(const Consts& k, Tableau& tb, Scales& s, const Region& changed);

// COLRNG after a change of row 1 alone: the same results, bit for bit, as
// colrng(), provided `s` holds colrng()'s results for this tableau as it
// was (same M, N and labels) and no entry outside row 1 changed since.
// Every column's scale is taken again, but only the columns whose scale
// changed are zeroed again, and only norms that a zeroing changes are
// summed again; when the last zero thresholds could have removed entries
// that enter the scales, it is colrng().
void colrng_row1(const Consts& k, Tableau& tb, Scales& s);

// Entries of one column tested against their tolerances, over the rows a
// caller selects: for each index i in [lo, hi) with on[i] /= 0 (0: the row
// is left out), entry a = col[i] is "above" when a > tol, where tol is what
// tolel_of gives for row scale rscale[i] and column scale cs:
//   tol = rscale[i] > cs ? trow[i] : tcol,
//   trow[i] = tolerance_of(k, rscale[i]), tcol = tolerance_of(k, cs),
// the same choice of D and the same function of it.  An above entry is
// "large" when also a > big[i].  Every array and col share one indexing
// (the caller's; for the solvers, the row number with row 0 at index 0).
struct RowTest {
    const double* rscale;  // row scales
    const double* trow;    // tolerance of each row scale
    const double* big;     // second bound of each row
    const int64_t* on;     // nonzero: tested; 0: left out
};
struct Above {
    bool any;    // some tested entry is above its tolerance
    bool large;  // some tested entry is above its tolerance and its second bound
    int32_t at;  // the index of a large entry, -1 when there is none
};
// Stops at the first large entry it meets: both are existence questions,
// so the rows may be examined in any order and in any grouping.
Above above_tolerance(const RowTest& rt, const double* col, double cs, double tcol, int32_t lo, int32_t hi);
// Whether the single entry i is large: above_tolerance over [i, i + 1).
inline bool large_at(const RowTest& rt, const double* col, double cs, double tcol, int32_t i) {
    const double a = col[i];
    return rt.on[i] != 0 && a > (rt.rscale[i] > cs ? rt.trow[i] : tcol) && a > rt.big[i];
}

// Row tests of a tableau's column 1 (the basic values), rows [lo, hi) by
// the caller's indexing (for the solvers, the row number): a row is
// "below" when x[i] < -tol, tol being what tolel_of gives for row scale
// rscale[i] and column scale cs, that is rscale[i] > cs ? tr[i] :
// tolerance_of(k, cs) with tr[i] = tolerance_of(k, rscale[i]).  The row
// `skip` (none: -1) is never below and never counts as high.
struct ColumnOneIn {
    const double* x;       // T(i,1)
    const double* rscale;  // row scales
    const int16_t* label;  // row labels
    double cs;             // the scale of column 1
    int16_t zo_max;        // a label above it makes its row "high"
    int32_t skip;          // a row left out
    int32_t lo, hi;        // the rows
    double tolpiv;         // the pivot tolerance (for big)
};
struct ColumnOne {
    int32_t below;  // the first row that is below, -1 when none
    bool high;      // some row has a label above zo_max
};
// Stops at the first row below (`high` then counts the rows up to it).
ColumnOne column_one(const Consts& k, const ColumnOneIn& in);
// All rows, writing for each: tr[i]; on[i] nonzero when the row is
// neither below, nor high, nor skipped, else 0 (RowTest's mask); big[i] =
// x[i] < tolpiv ? -inf : tolpiv.
ColumnOne column_one(const Consts& k, const ColumnOneIn& in, double* tr, int64_t* on, double* big);

// Pieces of the scaling of a problem tableau, with the magnitude rule of
// the scales (entries at or below ATINY do not count):
// row_ranges: smallest and largest magnitude of every row of the tableau,
// lo[i-1] and hi[i-1] (big and -big where no entry counts);
// divide_range: x[i] = x[i] / d[i] for i < len, then the smallest and
// largest magnitude of the quotients (big and -big where none counts);
// divide_all: x[i] = x[i] / s for i < len.
void row_ranges(const Tableau& tb, double big, double* lo, double* hi);
void divide_range(double* x, const double* d, int32_t len, double big, double& lo, double& hi);
void divide_all(double* x, int32_t len, double s);

// The routines run with the widest vector instructions the processor
// offers; every form gives the same results.  For comparing the forms:
// limit the width to 128 bits (the architecture's baseline) or 256 bits
// (AVX2); 0 lifts the limit.
void limit_vector_width(int bits);

}  // namespace kav::kernel
