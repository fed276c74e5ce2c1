// Tableau kernel: COLRNG, PIVOT, the column test against tolerances and
// pieces of the scaling of a problem tableau.
//
// The routines work on a dense column-major tableau.  Every result is the
// same, bit for bit, as that of the plain loops
//
//   PIVOT elimination: for j (columns, T(r,j) /= 0), for i (rows, T(i,c) /= 0):
//                    T(i,j) = T(i,j) - (T(r,j) * T(i,c)) / p
//   COLRNG:        row scales, column scales, tolerances and zeroing,
//                  column norms (ascending rows), row norms (ascending columns)
//
// but the loops are arranged for the hardware:
//
// - Each element of the elimination depends only on itself, T(r,j) and
//   T(i,c), none of which the elimination changes, so the order of the
//   element updates is free.  A dense pivot column is processed with vector
//   instructions over all rows, keeping an element unchanged (bit for bit)
//   where T(i,c) is 0; a sparse one goes through a list of its nonzero rows.
// - Minimum and maximum are exact in any order, so the row and column
//   scales come from one sweep over the tableau, four columns at a time.
// - The zero threshold of entry (i,j) depends on D = max(RSCALE(i),
//   CSCALE(j)) alone, so it is taken from per-row and per-column thresholds
//   computed once; the same holds for the tolerances.
// - Zeroing and norms go through the tableau in blocks of rows, so that
//   the per-row arrays of a block stay in the first-level cache.  The
//   column norms keep their ascending sums (a block adds its rows to the
//   partial sums, four columns side by side so that the sums do not wait
//   on each other); the row norms add column after column, which is
//   ascending j for every row.  Adding the square of an exact 0 leaves a
//   sum unchanged, so zeros need no test.
// - The tableau is larger than the caches for big problems; the next
//   columns are fetched ahead while a block is being processed.
// - The column test asks whether some selected entry is above its
//   tolerance (and whether one is also above a second bound): existence
//   questions, answered a vector of rows at a time with the same
//   comparisons as the scalar rest, stopping at the first vector with an
//   entry above both.
//
// Vector code is written with the compiler's vector types; every operation
// is an IEEE operation on single elements, so the baseline (two lanes),
// AVX2 and AVX-512 forms give identical results.  The widest form the
// processor supports is chosen at the first call.  No FMA is used anywhere.
#include "kernel.hpp"

#include <cmath>
#include <cstring>

namespace kav::kernel {

namespace {

// Row lists of the routines.  Labels and extents are 16-bit, so no tableau
// has more than 32767 rows; the solvers run in one thread.
constexpr int32_t MAXROWS = 32768;
int32_t g_idx[MAXROWS];   // PIVOT: nonzero rows of the pivot column; COLRNG: rows with IROW > 0
double g_q[MAXROWS];      // PIVOT: their pivot-column entries
double g_zrow[MAXROWS];   // COLRNG: zero threshold of each row scale
double g_trow[MAXROWS];   // COLRNG: tolerance of each row scale

// Zero threshold and tolerance belonging to a scale D.
inline double zero_of(const Consts& k, double d) { return d > SCLTHR ? d * k.tolzer / 1000.0 : k.tolzer; }
inline double tol_of(const Consts& k, double d) { return tolerance_of(k, d); }

// sqrt(largest * smallest), or 0 when no magnitude qualified.
inline double scale_of(const Consts& k, double small, double large) {
    if (large == -k.big || small == k.big) return 0.0;
    return std::sqrt(large * small);
}

template <int W>
struct Vec {
    typedef double v __attribute__((vector_size(W * 8)));
    // The type of a comparison of two v (lanes of all ones or all zeros).
    typedef long m __attribute__((vector_size(W * 8)));
};

#define KAV_LOAD(V, p) ({ V v_; std::memcpy(&v_, (p), sizeof v_); v_; })
#define KAV_STORE(p, x) do { auto x_ = (x); std::memcpy((p), &x_, sizeof x_); } while (0)
#define KAV_SPLAT(V, s) (V{} + (s))
// Smaller / larger of two vectors, lane by lane; the second operand where
// they compare equal or the first is not a number.
#define KAV_MIN(a, b) ((a) < (b) ? (a) : (b))
#define KAV_MAX(a, b) ((a) > (b) ? (a) : (b))

// Whether some lane has a bit set (of a comparison result: whether some
// lane is set; of the bits of a vector of reals: whether one is not +0).
template <int W>
__attribute__((always_inline)) inline bool any_lane(const typename Vec<W>::m& lanes) {
    typename Vec<W>::m q = lanes;
    // Halving ORs: the upper half of the lanes onto the lower half.
    if constexpr (W == 8) {
        q = q | __builtin_shufflevector(q, q, 4, 5, 6, 7, 0, 1, 2, 3);
        q = q | __builtin_shufflevector(q, q, 2, 3, 0, 1, 2, 3, 0, 1);
    } else if constexpr (W == 4) {
        q = q | __builtin_shufflevector(q, q, 2, 3, 0, 1);
    }
    return (q[0] | q[1]) != 0;
}

// ---- PIVOT: the elimination --------------------------------------------------------

// Rows lo..hi-1 (0-based) of column tj: T(i,j) -= (trj * q(i)) / p where
// q(i) /= 0; other rows are left as they are.
template <int W>
__attribute__((always_inline)) inline void elim_dense(double* tj, const double* qc, int32_t lo,
                                                      int32_t hi, double trj, double p) {
    typedef typename Vec<W>::v V;
    const V vr = KAV_SPLAT(V, trj);
    const V vp = KAV_SPLAT(V, p);
    const V zero = KAV_SPLAT(V, 0.0);
    int32_t i = lo;
    for (; i + W <= hi; i += W) {
        V t = KAV_LOAD(V, tj + i);
        V q = KAV_LOAD(V, qc + i);
        V nt = t - (vr * q) / vp;
        KAV_STORE(tj + i, q != zero ? nt : t);
    }
    for (; i < hi; ++i) {
        if (qc[i] != 0.0) tj[i] = tj[i] - (trj * qc[i]) / p;
    }
}

template <int W>
__attribute__((always_inline)) inline void pivot_body(Tableau& tb, int32_t r, int32_t c, Region* ch) {
    const int32_t m = tb.m;
    const int32_t n = tb.n;
    const int64_t ld = tb.ld;
    double* const t = tb.t;
    double* const tc = t + (c - 1) * ld;
    const int32_t r0 = r - 1;
    const double p = tc[r0];

    // Nonzero rows of the pivot column other than r; a vector of rows
    // whose bits are all zero (+0 only) is passed over at once.
    int32_t nq = 0;
    auto take = [&](int32_t i) {
        if (i != r0 && tc[i] != 0.0) {
            g_idx[nq] = i;
            g_q[nq] = tc[i];
            ++nq;
        }
    };
    {
        typedef typename Vec<W>::v V;
        typedef typename Vec<W>::m IM;
        int32_t i = 0;
        for (; i + W <= m; i += W)
            if (any_lane<W>((IM)KAV_LOAD(V, tc + i)))
                for (int32_t l = 0; l < W; ++l) take(i + l);
        for (; i < m; ++i) take(i);
    }
    if (ch) {
        ch->rows.clear();
        ch->cols.clear();
        for (int32_t q = 0; q < nq; ++q) ch->rows.push_back(g_idx[q] + 1);
        ch->rows.push_back(r);
    }

    // Elimination, columns outer, each column's pivot-row entry divided
    // by p as the column is left (no column's elimination reads row r, so
    // this is the order of a whole elimination followed by the pivot row,
    // with row r gone through once).  A column that is mostly nonzero is
    // cheaper to sweep whole with vector operations than to address row by
    // row; rows whose pivot-column entry is 0 keep their bits either way.
    // The region's columns are those where row r was nonzero.
    const bool dense = nq * 4 >= m;
    for (int32_t j = 1; j <= n; ++j) {
        double* tj = t + (j - 1) * ld;
        const double trj = tj[r0];
        if (ch && (trj != 0.0 || j == c)) ch->cols.push_back(j);
        if (j != c && trj != 0.0 && nq > 0) {
            if (dense) {
                elim_dense<W>(tj, tc, 0, r0, trj, p);
                elim_dense<W>(tj, tc, r0 + 1, m, trj, p);
            } else {
                for (int32_t k = 0; k < nq; ++k) {
                    const int32_t i = g_idx[k];
                    tj[i] = tj[i] - (trj * g_q[k]) / p;
                }
            }
        }
        tj[r0] = trj / p;
    }

    // The labels.
    const int16_t lab = tb.irow[r0];
    tb.irow[r0] = tb.icol[c - 1];
    tb.icol[c - 1] = lab;

    // The pivot column.
    {
        typedef typename Vec<W>::v V;
        const V vp = KAV_SPLAT(V, p);
        int32_t i = 0;
        for (; i + W <= m; i += W) KAV_STORE(tc + i, -KAV_LOAD(V, tc + i) / vp);
        for (; i < m; ++i) tc[i] = -tc[i] / p;
    }

    // The pivot entry.
    tc[r0] = 1.0 / p;
}

// ---- COLRNG ---------------------------------------------------------------

// Rows per block of COLRNG: the per-row arrays of a block stay in the
// first-level cache while the block goes through all columns.
constexpr int32_t RB = 512;

template <int W>
__attribute__((always_inline)) inline void colrng_body(const Consts& k, Tableau& tb, Scales& s) {
    typedef typename Vec<W>::v V;
    typedef typename Vec<W>::m IM;
    const int32_t m = tb.m;
    const int32_t n = tb.n;
    const int64_t ld = tb.ld;
    double* const t = tb.t;
    double* const rs = s.rscale;
    double* const rmax = s.rnorm;  // largest row magnitudes until the row norms
    double* const cs = s.cscale;
    double* const cmax = s.cnorm;  // largest column magnitudes until the column norms
    const V vtiny = KAV_SPLAT(V, ATINY);
    const V vbig = KAV_SPLAT(V, k.big);
    const V vnbig = KAV_SPLAT(V, -k.big);
    const V vzero = KAV_SPLAT(V, 0.0);
    const IM absmask = KAV_SPLAT(IM, 0x7fffffffffffffffL);
#define KAV_ABS(x) ((V)((IM)(x) & absmask))

    // Row and column scales in one sweep over the tableau as it is on
    // entry: smallest and largest qualifying magnitude of every row and
    // column, four columns at a time (their extremes in registers, each
    // row's extremes updated once per four columns).
    for (int32_t i = 0; i < m; ++i) {
        rs[i] = k.big;
        rmax[i] = -k.big;
    }
    for (int32_t j = 0; j < n; ++j) {
        cs[j] = k.big;
        cmax[j] = -k.big;
    }
    // Groups of four columns by W rows, and those holding only +0: when an
    // eighth of them or more do (most single vectors then do), the zeroing
    // pass below passes over vectors of +0 (which stay so and add nothing)
    // instead of going through them.
    int64_t groups = 0, empty = 0;
    for (int32_t i0 = 0; i0 < m; i0 += RB) {
        const int32_t i1 = m - i0 < RB ? m : i0 + RB;
        int32_t j = 0;
        for (; j + 4 <= n; j += 4) {
            const double* c0 = t + j * ld;
            const double* c1 = c0 + ld;
            const double* c2 = c1 + ld;
            const double* c3 = c2 + ld;
            V lo0 = vbig, lo1 = vbig, lo2 = vbig, lo3 = vbig;
            V hi0 = vnbig, hi1 = vnbig, hi2 = vnbig, hi3 = vnbig;
            int32_t i = i0;
            const double* nx = c0 + 4 * ld;  // the next group, fetched ahead
            const bool ahead = j + 8 <= n;
            for (; i + W <= i1; i += W) {
                if (ahead && (i & 7) == 0) {
                    __builtin_prefetch(nx + i);
                    __builtin_prefetch(nx + ld + i);
                    __builtin_prefetch(nx + 2 * ld + i);
                    __builtin_prefetch(nx + 3 * ld + i);
                }
                const V x0 = KAV_LOAD(V, c0 + i), x1 = KAV_LOAD(V, c1 + i);
                const V x2 = KAV_LOAD(V, c2 + i), x3 = KAV_LOAD(V, c3 + i);
                // Rows where the four columns hold only +0 change no extreme.
                ++groups;
                if (!any_lane<W>((IM)x0 | (IM)x1 | (IM)x2 | (IM)x3)) {
                    ++empty;
                    continue;
                }
                V a0 = KAV_ABS(x0);
                V a1 = KAV_ABS(x1);
                V a2 = KAV_ABS(x2);
                V a3 = KAV_ABS(x3);
                auto k0 = a0 > vtiny;
                auto k1 = a1 > vtiny;
                auto k2 = a2 > vtiny;
                auto k3 = a3 > vtiny;
                V l0 = k0 ? a0 : vbig, l1 = k1 ? a1 : vbig, l2 = k2 ? a2 : vbig, l3 = k3 ? a3 : vbig;
                V h0 = k0 ? a0 : vnbig, h1 = k1 ? a1 : vnbig, h2 = k2 ? a2 : vnbig, h3 = k3 ? a3 : vnbig;
                lo0 = KAV_MIN(l0, lo0);
                lo1 = KAV_MIN(l1, lo1);
                lo2 = KAV_MIN(l2, lo2);
                lo3 = KAV_MIN(l3, lo3);
                hi0 = KAV_MAX(h0, hi0);
                hi1 = KAV_MAX(h1, hi1);
                hi2 = KAV_MAX(h2, hi2);
                hi3 = KAV_MAX(h3, hi3);
                V rl = KAV_MIN(KAV_MIN(l0, l1), KAV_MIN(l2, l3));
                V rh = KAV_MAX(KAV_MAX(h0, h1), KAV_MAX(h2, h3));
                KAV_STORE(rs + i, KAV_MIN(rl, KAV_LOAD(V, rs + i)));
                KAV_STORE(rmax + i, KAV_MAX(rh, KAV_LOAD(V, rmax + i)));
            }
            const V* los[4] = {&lo0, &lo1, &lo2, &lo3};
            const V* his[4] = {&hi0, &hi1, &hi2, &hi3};
            for (int32_t b = 0; b < 4; ++b) {
                double small = cs[j + b], large = cmax[j + b];
                for (int32_t l = 0; l < W; ++l) {
                    if ((*los[b])[l] < small) small = (*los[b])[l];
                    if ((*his[b])[l] > large) large = (*his[b])[l];
                }
                const double* cb = c0 + b * ld;
                for (int32_t ii = i; ii < i1; ++ii) {
                    const double a = std::fabs(cb[ii]);
                    if (a > ATINY) {
                        if (a < rs[ii]) rs[ii] = a;
                        if (a > rmax[ii]) rmax[ii] = a;
                        if (a < small) small = a;
                        if (a > large) large = a;
                    }
                }
                cs[j + b] = small;
                cmax[j + b] = large;
            }
        }
        for (; j < n; ++j) {
            const double* tj = t + j * ld;
            double small = cs[j], large = cmax[j];
            for (int32_t i = i0; i < i1; ++i) {
                const double a = std::fabs(tj[i]);
                if (a > ATINY) {
                    if (a < rs[i]) rs[i] = a;
                    if (a > rmax[i]) rmax[i] = a;
                    if (a < small) small = a;
                    if (a > large) large = a;
                }
            }
            cs[j] = small;
            cmax[j] = large;
        }
    }
    for (int32_t i = 0; i < m; ++i) {
        rs[i] = scale_of(k, rs[i], rmax[i]);
        g_zrow[i] = zero_of(k, rs[i]);
        g_trow[i] = tol_of(k, rs[i]);
    }
    for (int32_t j = 0; j < n; ++j) cs[j] = scale_of(k, cs[j], cmax[j]);

    const bool sparse = empty * 8 > groups;

    // Rows that enter the column norms (2..M with IROW > 0), ascending.
    int32_t npos = 0;
    for (int32_t i = 1; i < m; ++i) {
        if (tb.irow[i] > 0) g_idx[npos++] = i;
    }
    // Sums of the row norms (rows 2..M) and column norms (columns 2..N).
    double* const rn = s.rnorm;
    double* const cn = s.cnorm;
    for (int32_t i = 0; i < m; ++i) rn[i] = 0.0;
    for (int32_t j = 0; j < n; ++j) cn[j] = 0.0;

    // Block of rows by block of rows, column by column: tolerances and
    // zeroing, the column's share of the row norms (columns 2..N with a
    // label < 0), and the block's share of the column norms.  Each row
    // meets its columns in ascending order and each column its rows, so
    // every sum is added up in ascending order.
    int32_t q0 = 0;  // first listed row of the block
    for (int32_t i0 = 0; i0 < m; i0 += RB) {
        const int32_t i1 = m - i0 < RB ? m : i0 + RB;
        int32_t q1 = q0;
        while (q1 < npos && g_idx[q1] < i1) ++q1;

        for (int32_t j0 = 0; j0 < n; j0 += 4) {
            const int32_t nb = (n - j0 < 4) ? (n - j0) : 4;
            for (int32_t b = 0; b < nb; ++b) {
                const int32_t j = j0 + b;
                double* tj = t + j * ld;
                const double csj = cs[j];
                // Z is the threshold of the larger of the two scales (equal
                // scales give the same threshold either way).
                const double zc = zero_of(k, csj);
                const V vcs = KAV_SPLAT(V, csj);
                const V vzc = KAV_SPLAT(V, zc);
                const bool ahead = j + 1 < n;  // the next column, fetched ahead
                int32_t i = i0;
                if (j >= 1 && tb.icol[j] < 0) {
                    // Row 1's sum is never used; adding to it is harmless.
                    for (; i + W <= i1; i += W) {
                        if (ahead && (i & 7) == 0) __builtin_prefetch(tj + ld + i, 1);
                        V x = KAV_LOAD(V, tj + i);
                        // Entries that are all +0 stay so and add nothing.
                        if (sparse && !any_lane<W>((IM)x)) continue;
                        V z = KAV_LOAD(V, rs + i) >= vcs ? KAV_LOAD(V, g_zrow + i) : vzc;
                        x = z >= KAV_ABS(x) ? vzero : x;
                        KAV_STORE(tj + i, x);
                        KAV_STORE(rn + i, KAV_LOAD(V, rn + i) + x * x);
                    }
                    for (; i < i1; ++i) {
                        const double z = rs[i] >= csj ? g_zrow[i] : zc;
                        if (z >= std::fabs(tj[i])) tj[i] = 0.0;
                        rn[i] = rn[i] + tj[i] * tj[i];
                    }
                } else {
                    for (; i + W <= i1; i += W) {
                        if (ahead && (i & 7) == 0) __builtin_prefetch(tj + ld + i, 1);
                        V x = KAV_LOAD(V, tj + i);
                        if (sparse && !any_lane<W>((IM)x)) continue;
                        V z = KAV_LOAD(V, rs + i) >= vcs ? KAV_LOAD(V, g_zrow + i) : vzc;
                        KAV_STORE(tj + i, z >= KAV_ABS(x) ? vzero : x);
                    }
                    for (; i < i1; ++i) {
                        const double z = rs[i] >= csj ? g_zrow[i] : zc;
                        if (z >= std::fabs(tj[i])) tj[i] = 0.0;
                    }
                }
                if (s.tolel) {
                    double* tl = s.tolel + static_cast<int64_t>(j) * s.ldtol;
                    const double tcv = tol_of(k, csj);
                    for (int32_t l = i0; l < i1; ++l) tl[l] = rs[l] >= csj ? g_trow[l] : tcv;
                }
            }

            // Column norms (column 1 has none), four sums side by side.
            const int32_t jb = j0 == 0 ? 1 : j0;
            const int32_t je = j0 + nb;
            if (je - jb == 4) {
                const double* c0 = t + jb * ld;
                const double* c1 = c0 + ld;
                const double* c2 = c1 + ld;
                const double* c3 = c2 + ld;
                double s0 = cn[jb], s1 = cn[jb + 1], s2 = cn[jb + 2], s3 = cn[jb + 3];
                for (int32_t q = q0; q < q1; ++q) {
                    const int32_t i = g_idx[q];
                    s0 = s0 + c0[i] * c0[i];
                    s1 = s1 + c1[i] * c1[i];
                    s2 = s2 + c2[i] * c2[i];
                    s3 = s3 + c3[i] * c3[i];
                }
                cn[jb] = s0;
                cn[jb + 1] = s1;
                cn[jb + 2] = s2;
                cn[jb + 3] = s3;
            } else {
                for (int32_t j = jb; j < je; ++j) {
                    const double* cj = t + j * ld;
                    double sum = cn[j];
                    for (int32_t q = q0; q < q1; ++q) sum = sum + cj[g_idx[q]] * cj[g_idx[q]];
                    cn[j] = sum;
                }
            }
        }
        q0 = q1;
    }
#undef KAV_ABS

    for (int32_t j = 1; j < n; ++j) cn[j] = std::sqrt(cn[j] + 1.0);
    for (int32_t i = 1; i < m; ++i) rn[i] = std::sqrt(rn[i] + 1.0);
}


// ---- COLRNG over a region -------------------------------------------------
//
// Every entry left by the last COLRNG is +0 or above its zero threshold,
// and the scales and norms are functions of the entries and labels alone.
// After changes within rows R x columns C only the scales of R and C can
// differ; an entry outside R's rows and C's columns keeps its value and
// both its scales, so its threshold and its fate; a row norm changes only
// for a row of R or one where an entry of C's columns is zeroed now, a
// column norm likewise.  Each of these is summed again from the start in
// the ascending order of colrng().  This holds while the thresholds of the
// last COLRNG were at most ATINY: an entry it zeroed did not enter the
// scales, so they are those of the tableau as it left it.
//
// The order of the work: the scales of C's columns first, so that every
// column scale is final; then R's rows a few at a time, each gathered once
// from the column-major tableau into a short buffer where its scale, its
// zeroing and its norm are taken (an entry's threshold depends on its own
// row scale and its column's scale alone, so a row can be finished before
// the other rows are); then C's columns, zeroed with every scale final and
// summed for their norms.  Zeroing again an entry of both R and C changes
// nothing: the threshold is the same.  Every norm is summed over the same
// entries in the same ascending order as in colrng().

// Rows gathered at a time.
constexpr int32_t RGROUP = 16;
int32_t g_rlist[MAXROWS];  // rows of the region, then rows to be summed again (0-based)
int32_t g_clist[MAXROWS];  // columns likewise
uint8_t g_rmark[MAXROWS];  // row listed: 1 in the region, 2 to be summed again; 0 between calls
uint8_t g_cmark[MAXROWS];  // the same for the columns
double g_zcol[MAXROWS];    // zero threshold of each column scale
int32_t g_cneg[MAXROWS];   // columns that enter the row norms (2..N with ICOL < 0), 0-based
double g_rbuf[RGROUP * MAXROWS];  // gathered rows, each as its N entries side by side

// Smallest and largest magnitude above ATINY of x[0..len).
template <int W>
__attribute__((always_inline)) inline void extremes(const Consts& k, const double* x, int32_t len,
                                                    double& small, double& large) {
    typedef typename Vec<W>::v V;
    typedef typename Vec<W>::m IM;
    const V vtiny = KAV_SPLAT(V, ATINY);
    const V vbig = KAV_SPLAT(V, k.big);
    const V vnbig = KAV_SPLAT(V, -k.big);
    const IM absmask = KAV_SPLAT(IM, 0x7fffffffffffffffL);
    V lo = vbig, hi = vnbig;
    int32_t i = 0;
    for (; i + W <= len; i += W) {
        const V a = (V)((IM)KAV_LOAD(V, x + i) & absmask);
        const auto q = a > vtiny;
        lo = KAV_MIN(q ? a : vbig, lo);
        hi = KAV_MAX(q ? a : vnbig, hi);
    }
    small = k.big;
    large = -k.big;
    for (int32_t l = 0; l < W; ++l) {
        if (lo[l] < small) small = lo[l];
        if (hi[l] > large) large = hi[l];
    }
    for (; i < len; ++i) {
        const double a = std::fabs(x[i]);
        if (a > ATINY) {
            if (a < small) small = a;
            if (a > large) large = a;
        }
    }
}

// Largest of x[0..len) and `from`.
template <int W>
__attribute__((always_inline)) inline double largest(const double* x, int32_t len, double from) {
    typedef typename Vec<W>::v V;
    V hi = KAV_SPLAT(V, from), h1 = hi, h2 = hi, h3 = hi;
    int32_t i = 0;
    for (; i + 4 * W <= len; i += 4 * W) {
        hi = KAV_MAX(KAV_LOAD(V, x + i), hi);
        h1 = KAV_MAX(KAV_LOAD(V, x + i + W), h1);
        h2 = KAV_MAX(KAV_LOAD(V, x + i + 2 * W), h2);
        h3 = KAV_MAX(KAV_LOAD(V, x + i + 3 * W), h3);
    }
    hi = KAV_MAX(KAV_MAX(h1, hi), KAV_MAX(h3, h2));
    for (; i + W <= len; i += W) hi = KAV_MAX(KAV_LOAD(V, x + i), hi);
    double d = from;
    for (int32_t l = 0; l < W; ++l) d = hi[l] > d ? hi[l] : d;
    for (; i < len; ++i) d = x[i] > d ? x[i] : d;
    return d;
}

// Four sums of squares side by side (so that they do not wait on each
// other): sums[b] = the squares of x[b][idx[p]] added for p = 0..cnt-1 in
// ascending order, from 0.
inline void four_sums(const double* const x[4], const int32_t* idx, int32_t cnt, double sums[4]) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int32_t p = 0; p < cnt; ++p) {
        const int32_t i = idx[p];
        s0 = s0 + x[0][i] * x[0][i];
        s1 = s1 + x[1][i] * x[1][i];
        s2 = s2 + x[2][i] * x[2][i];
        s3 = s3 + x[3][i] * x[3][i];
    }
    sums[0] = s0, sums[1] = s1, sums[2] = s2, sums[3] = s3;
}

// Norms of the listed columns (0-based; column 1 has none) over the rows
// g_idx[0..npos), ascending, four sums side by side.
inline void column_norms(const double* t, int64_t ld, const int32_t* cols, int32_t ncols, int32_t npos,
                         double* cnorm) {
    int32_t list[4];
    int32_t nl = 0;
    for (int32_t q = 0; q <= ncols; ++q) {
        if (q < ncols && cols[q] != 0) list[nl++] = cols[q];
        if (nl < 4 && q < ncols) continue;
        if (nl == 0) break;
        const double* c[4];
        for (int32_t b = 0; b < 4; ++b) c[b] = t + list[b < nl ? b : 0] * ld;
        double sums[4];
        four_sums(c, g_idx, npos, sums);
        for (int32_t b = 0; b < nl; ++b) cnorm[list[b]] = std::sqrt(sums[b] + 1.0);
        nl = 0;
    }
}

// The rows that enter the column norms (2..M with IROW > 0) into g_idx
// and the columns that enter the row norms (2..N with ICOL < 0) into
// g_cneg, ascending; their counts.
inline void norm_lists(const Tableau& tb, int32_t& npos, int32_t& nneg) {
    npos = nneg = 0;
    for (int32_t i = 1; i < tb.m; ++i) {
        g_idx[npos] = i;
        npos += tb.irow[i] > 0;
    }
    for (int32_t j = 1; j < tb.n; ++j) {
        g_cneg[nneg] = j;
        nneg += tb.icol[j] < 0;
    }
}

// Norms of the listed rows (0-based, rows 2..M) over the columns
// g_cneg[0..nneg), ascending.
inline void row_norms(const double* t, int64_t ld, const int32_t* rows, int32_t nrows, int32_t nneg,
                      double* rnorm) {
    for (int32_t q = 0; q < nrows; ++q) {
        const int32_t i = rows[q];
        if (i == 0) continue;
        double sum = 0.0;
        for (int32_t p = 0; p < nneg; ++p) sum = sum + t[g_cneg[p] * ld + i] * t[g_cneg[p] * ld + i];
        rnorm[i] = std::sqrt(sum + 1.0);
    }
}

// The largest scale of the last COLRNG, or -1 when its zero thresholds
// could pass ATINY (an entry it zeroed may then have entered its scales,
// and they need not be those of the tableau it left).
template <int W>
__attribute__((always_inline)) inline double last_scales_bound(const Consts& k, const Scales& s, int32_t m, int32_t n) {
    const double dmax = largest<W>(s.cscale, n, largest<W>(s.rscale, m, 0.0));
    return zero_of(k, dmax) <= ATINY ? dmax : -1.0;
}

// Zeroing of the m entries of column tj with column scale csj and the row
// scales rs (thresholds: TOLZER everywhere when `flat`, else g_zrow for the
// rows' own), calling lost(i) for each row whose nonzero it zeroes.  Four
// vectors at a time; a block where a nonzero is zeroed is gone through entry
// by entry (a lane whose value changed was a nonzero zeroed, or a NaN,
// which that pass leaves as it is).
template <int W, class Lost>
__attribute__((always_inline)) inline void zero_column(const Consts& k, double* tj, int32_t m, const double* rs,
                                                       double csj, bool flat, Lost lost) {
    typedef typename Vec<W>::v V;
    typedef typename Vec<W>::m IM;
    const double zc = zero_of(k, csj);
    const V vcs = KAV_SPLAT(V, csj);
    const V vzc = KAV_SPLAT(V, zc);
    const V vtz = KAV_SPLAT(V, k.tolzer);
    const V vzero = KAV_SPLAT(V, 0.0);
    const IM izero = KAV_SPLAT(IM, 0);
    const IM ione = KAV_SPLAT(IM, -1);
    const IM absmask = KAV_SPLAT(IM, 0x7fffffffffffffffL);
    auto zero_at = [&](int32_t i) {
        const double z = flat ? k.tolzer : (rs[i] >= csj ? g_zrow[i] : zc);
        if (z >= std::fabs(tj[i])) {
            if (tj[i] != 0.0) lost(i);
            tj[i] = 0.0;
        }
    };
    constexpr int32_t B = 4 * W;
    int32_t i = 0;
    for (; i + B <= m; i += B) {
        V nv[4];
        IM changed = izero;
        for (int32_t b = 0; b < 4; ++b) {
            const V v = KAV_LOAD(V, tj + i + b * W);
            const V z = flat ? vtz : (KAV_LOAD(V, rs + i + b * W) >= vcs ? KAV_LOAD(V, g_zrow + i + b * W) : vzc);
            nv[b] = z >= (V)((IM)v & absmask) ? vzero : v;
            changed = nv[b] != v ? ione : changed;
        }
        if (any_lane<W>(changed)) {
            for (int32_t e = i; e < i + B; ++e) zero_at(e);
            continue;
        }
        for (int32_t b = 0; b < 4; ++b) KAV_STORE(tj + i + b * W, nv[b]);
    }
    for (; i < m; ++i) zero_at(i);
}

template <int W>
__attribute__((always_inline)) inline bool region_body(const Consts& k, Tableau& tb, Scales& s,
                                                       const Region& ch) {
    typedef typename Vec<W>::v V;
    typedef typename Vec<W>::m IM;
    const int32_t m = tb.m, n = tb.n;
    const int64_t ld = tb.ld;
    double* const t = tb.t;
    double* const rs = s.rscale;
    double* const cs = s.cscale;
    const int64_t cost = static_cast<int64_t>(ch.rows.size()) * n + static_cast<int64_t>(ch.cols.size()) * m;
    if (cost * 4 > static_cast<int64_t>(m) * n) return false;
    const double dmax = last_scales_bound<W>(k, s, m, n);
    if (dmax < 0.0) return false;
    for (int32_t i : ch.rows)
        if (i < 1 || i > m) return false;
    for (int32_t j : ch.cols)
        if (j < 1 || j > n) return false;

    const V vzero = KAV_SPLAT(V, 0.0);
    const IM absmask = KAV_SPLAT(IM, 0x7fffffffffffffffL);
    const IM izero = KAV_SPLAT(IM, 0);
    const IM ione = KAV_SPLAT(IM, -1);
#define KAV_ABS(x) ((V)((IM)(x) & absmask))

    int32_t nr = 0, nc = 0;
    for (int32_t i : ch.rows)
        if (!g_rmark[i - 1]) g_rmark[i - 1] = 1, g_rlist[nr++] = i - 1;
    for (int32_t j : ch.cols)
        if (!g_cmark[j - 1]) g_cmark[j - 1] = 1, g_clist[nc++] = j - 1;
    const int32_t nr0 = nr, nc0 = nc;
    int32_t npos, nneg;
    norm_lists(tb, npos, nneg);

    // Scales of C's columns, then the zero threshold of every column scale.
    for (int32_t q = 0; q < nc0; ++q) {
        double small, large;
        extremes<W>(k, t + g_clist[q] * ld, m, small, large);
        cs[g_clist[q]] = scale_of(k, small, large);
    }
    for (int32_t j = 0; j < n; ++j) g_zcol[j] = zero_of(k, cs[j]);

    // R's rows, RGROUP at a time: gathered, scaled, zeroed (written back
    // to the tableau only where the bits change: a nonzero, which marks its
    // column for the norm when the column is outside C, or the -0 that a
    // division leaves) and summed for their norms.
    for (int32_t q0 = 0; q0 < nr0; q0 += RGROUP) {
        const int32_t g = nr0 - q0 < RGROUP ? nr0 - q0 : RGROUP;
        const int32_t* rows = g_rlist + q0;
        for (int32_t j = 0; j < n; ++j) {
            const double* tj = t + j * ld;
            for (int32_t b = 0; b < g; ++b) g_rbuf[b * n + j] = tj[rows[b]];
        }
        for (int32_t b = 0; b < g; ++b) {
            const int32_t i = rows[b];
            double* x = g_rbuf + b * n;
            double small, large;
            extremes<W>(k, x, n, small, large);
            const double rsi = scale_of(k, small, large);
            rs[i] = rsi;
            const double zr = zero_of(k, rsi);
            const V vrs = KAV_SPLAT(V, rsi);
            const V vzr = KAV_SPLAT(V, zr);
            // Only entries whose bits the zeroing changes need more than a
            // look: a nonzero, which marks its column for the norm when the
            // column is outside C, or the -0 that a division leaves.
            // (Comparisons serve only as conditions of selects: that is
            // what every vector form takes without going lane by lane.)
            IM acc = izero;
            int32_t j = 0;
            for (; j + W <= n; j += W) {
                const V v = KAV_LOAD(V, x + j);
                const V z = vrs >= KAV_LOAD(V, cs + j) ? vzr : KAV_LOAD(V, g_zcol + j);
                const V nv = z >= KAV_ABS(v) ? vzero : v;
                acc = (IM)nv != (IM)v ? ione : acc;
            }
            for (int32_t e = any_lane<W>(acc) ? 0 : j; e < n; ++e) {
                const double z = rsi >= cs[e] ? zr : g_zcol[e];
                if (z >= std::fabs(x[e])) {
                    if (x[e] != 0.0 && !g_cmark[e]) g_cmark[e] = 2, g_clist[nc++] = e;
                    if (x[e] != 0.0 || std::signbit(x[e])) t[e * ld + i] = 0.0;
                    x[e] = 0.0;
                }
            }
        }
        // Their norms (rows 2..M), four rows side by side.
        for (int32_t b0 = 0; b0 < g; b0 += 4) {
            const int32_t nb = g - b0 < 4 ? g - b0 : 4;
            const double* x[4];
            for (int32_t b = 0; b < 4; ++b) x[b] = g_rbuf + (b0 + (b < nb ? b : 0)) * n;
            double sums[4];
            four_sums(x, g_cneg, nneg, sums);
            for (int32_t b = 0; b < nb; ++b)
                if (rows[b0 + b] >= 1) s.rnorm[rows[b0 + b]] = std::sqrt(sums[b] + 1.0);
        }
    }

    // C's columns: zeroing with every scale final (a nonzero zeroed in a row
    // outside R marks the row for its norm), then their norms, up to four
    // columns side by side.  When no scale exceeds SCLTHR every threshold
    // is TOLZER; otherwise the rows' thresholds are taken once.
    double bound = dmax;
    for (int32_t q = 0; q < nc0; ++q) bound = cs[g_clist[q]] > bound ? cs[g_clist[q]] : bound;
    for (int32_t q = 0; q < nr0; ++q) bound = rs[g_rlist[q]] > bound ? rs[g_rlist[q]] : bound;
    const bool flat = bound <= SCLTHR;
    if (!flat)
        for (int32_t i = 0; i < m; ++i) g_zrow[i] = zero_of(k, rs[i]);
    for (int32_t q = 0; q < nc0; ++q)
        zero_column<W>(k, t + g_clist[q] * ld, m, rs, cs[g_clist[q]], flat, [&](int32_t i) {
            if (!g_rmark[i]) g_rmark[i] = 2, g_rlist[nr++] = i;
        });
    column_norms(t, ld, g_clist, nc0, npos, s.cnorm);
#undef KAV_ABS

    // Norms of the rows and columns outside the region where an entry was
    // zeroed.
    row_norms(t, ld, g_rlist + nr0, nr - nr0, nneg, s.rnorm);
    column_norms(t, ld, g_clist + nc0, nc - nc0, npos, s.cnorm);
    for (int32_t q = 0; q < nr; ++q) g_rmark[g_rlist[q]] = 0;
    for (int32_t q = 0; q < nc; ++q) g_cmark[g_clist[q]] = 0;
    return true;
}


// ---- COLRNG after a change of row 1 ----------------------------------------
//
// As in the region: the results of the last COLRNG describe the tableau as
// it left it while its thresholds were at most ATINY.  When row 1 alone has
// changed, the scales of rows 2..M are the same; row 1's scale is taken
// again, and so is every column's (each has an entry in row 1).  In a
// column whose scale came out the same, every entry of rows 2..M has the
// threshold it had, so it stays as it is (+0, or above the threshold) and
// only the row-1 entry is zeroed; another column is zeroed whole.  Norms
// leave out row 1: a column's norm changes only where an entry of rows
// 2..M is zeroed now, and a row's likewise.

template <int W>
__attribute__((always_inline)) inline bool row1_body(const Consts& k, Tableau& tb, Scales& s) {
    const int32_t m = tb.m, n = tb.n;
    const int64_t ld = tb.ld;
    double* const t = tb.t;
    double* const rs = s.rscale;
    double* const cs = s.cscale;
    if (last_scales_bound<W>(k, s, m, n) < 0.0) return false;

    // Row 1's scale.
    double small = k.big, large = -k.big;
    for (int32_t j = 0; j < n; ++j) {
        const double a = std::fabs(t[j * ld]);
        if (a > ATINY) {
            if (a < small) small = a;
            if (a > large) large = a;
        }
    }
    rs[0] = scale_of(k, small, large);
    const double zr1 = zero_of(k, rs[0]);

    bool rows_ready = false;  // g_zrow holds the rows' thresholds
    int32_t nr = 0, nc = 0;   // rows and columns whose norms are summed again
    for (int32_t j = 0; j < n; ++j) {
        double* tj = t + j * ld;
        extremes<W>(k, tj, m, small, large);
        const double csj = scale_of(k, small, large);
        if (csj == cs[j]) {
            const double z = rs[0] >= csj ? zr1 : zero_of(k, csj);
            if (z >= std::fabs(tj[0])) tj[0] = 0.0;
            continue;
        }
        cs[j] = csj;
        if (!rows_ready) {
            for (int32_t i = 0; i < m; ++i) g_zrow[i] = zero_of(k, rs[i]);
            rows_ready = true;
        }
        bool lost = false;  // a nonzero of rows 2..M zeroed
        zero_column<W>(k, tj, m, rs, csj, false, [&](int32_t i) {
            if (i == 0) return;
            lost = true;
            if (!g_rmark[i]) g_rmark[i] = 2, g_rlist[nr++] = i;
        });
        if (lost && j >= 1 && !g_cmark[j]) g_cmark[j] = 2, g_clist[nc++] = j;
    }

    // Norms of the rows and columns where an entry of rows 2..M was zeroed.
    if (nr > 0 || nc > 0) {
        int32_t npos, nneg;
        norm_lists(tb, npos, nneg);
        row_norms(t, ld, g_rlist, nr, nneg, s.rnorm);
        column_norms(t, ld, g_clist, nc, npos, s.cnorm);
    }
    for (int32_t q = 0; q < nr; ++q) g_rmark[g_rlist[q]] = 0;
    for (int32_t q = 0; q < nc; ++q) g_cmark[g_clist[q]] = 0;
    return true;
}

// ---- Entries above their tolerances ------------------------------------------

// W rows at a time, the same comparisons as the scalar rest: a lane is
// above where a > tol and the row is tested (its lane of `on` is not 0),
// large where it is also above its second bound.  (Comparisons only as
// conditions of selects, as in the region.)
template <int W>
__attribute__((always_inline)) inline Above above_body(const RowTest& rt, const double* col, double cs,
                                                       double tcol, int32_t lo, int32_t hi) {
    typedef typename Vec<W>::v V;
    typedef typename Vec<W>::m IM;
    const V vcs = KAV_SPLAT(V, cs);
    const V vtc = KAV_SPLAT(V, tcol);
    const IM izero = KAV_SPLAT(IM, 0);
    IM above = izero;
    int32_t i = lo;
    for (; i + W <= hi; i += W) {
        const V a = KAV_LOAD(V, col + i);
        const V tol = KAV_LOAD(V, rt.rscale + i) > vcs ? KAV_LOAD(V, rt.trow + i) : vtc;
        const IM ab = a > tol ? KAV_LOAD(IM, rt.on + i) : izero;
        const IM large = a > KAV_LOAD(V, rt.big + i) ? ab : izero;
        if (any_lane<W>(large)) {
            int32_t q = 0;
            while (large[q] == 0) ++q;
            return {true, true, i + q};
        }
        above |= ab;
    }
    bool any = any_lane<W>(above);
    for (; i < hi; ++i) {
        const double a = col[i];
        const double tol = rt.rscale[i] > cs ? rt.trow[i] : tcol;
        if (rt.on[i] == 0 || !(a > tol)) continue;
        if (a > rt.big[i]) return {true, true, i};
        any = true;
    }
    return {any, false, -1};
}


// ---- Row tests of column 1 ---------------------------------------------------

// W rows at a time, the same arithmetic per row as the scalar rest; the
// row-scale tolerance is the constant TOLELM in a vector of scales none of
// which is above SCLTHR (what tolerance_of gives there), and comparisons
// serve as conditions of selects only.
template <int W>
__attribute__((always_inline)) inline ColumnOne column_one_body(const Consts& k, const ColumnOneIn& in, double* tr,
                                                               int64_t* on, double* big) {
    typedef typename Vec<W>::v V;
    typedef typename Vec<W>::m IM;
    const V vcs = KAV_SPLAT(V, in.cs);
    const double tcs = tolerance_of(k, in.cs);
    const V vtc = KAV_SPLAT(V, tcs);
    const V vthr = KAV_SPLAT(V, SCLTHR);
    const V vtolelm = KAV_SPLAT(V, k.tolelm);
    const V v1000 = KAV_SPLAT(V, 1000.0);
    const V vtolpiv = KAV_SPLAT(V, in.tolpiv);
    const V vninf = KAV_SPLAT(V, -HUGE_VAL);
    const V vzero = KAV_SPLAT(V, 0.0);
    // One row by the plain rule.
    auto below_at = [&](int32_t i) {
        const double r = in.rscale[i];
        return i != in.skip && in.x[i] < -(r > in.cs ? tolerance_of(k, r) : tcs);
    };
    ColumnOne res{-1, false};
    // The values and scales a vector at a time.  Masks are made as reals,
    // nonzero for a set lane and +0 otherwise, by selects between a value
    // known to be nonzero there and +0 (a select between two constants
    // becomes the comparison's own mask, which the AVX-512 form would move
    // into a vector lane by lane).  The labels follow, one by one.
    int32_t i = in.lo;
    for (; i + W <= in.hi; i += W) {
        const V x = KAV_LOAD(V, in.x + i);
        const V rs = KAV_LOAD(V, in.rscale + i);
        const V trv = any_lane<W>((IM)(rs > vthr ? rs : vzero)) ? (rs > vthr ? vtolelm * rs / v1000 : vtolelm)
                                                                : vtolelm;
        const V tol = rs > vcs ? trv : vtc;
        const V xb = x < -tol ? x : vzero;  // nonzero exactly where below (x < -tol < 0)
        if (tr) {
            KAV_STORE(tr + i, trv);
            KAV_STORE(on + i, (IM)(xb != vzero ? vzero : trv));  // a tolerance is > 0
            KAV_STORE(big + i, x < vtolpiv ? vninf : vtolpiv);
        }
        if (res.below < 0 && any_lane<W>((IM)xb))
            for (int32_t e = i; e < i + W && res.below < 0; ++e)
                if (below_at(e)) res.below = e;
        if (res.below >= 0 && !tr) return res;
    }
    for (; i < in.hi; ++i) {
        const bool below = below_at(i);
        if (tr) {
            tr[i] = tolerance_of(k, in.rscale[i]);
            on[i] = below ? 0 : -1;
            big[i] = in.x[i] < in.tolpiv ? -HUGE_VAL : in.tolpiv;
        }
        if (below && res.below < 0) {
            res.below = i;
            if (!tr) return res;
        }
    }
    // High rows leave the mask; so does the skipped row.
    for (int32_t e = in.lo; e < in.hi; ++e) {
        if (in.label[e] <= in.zo_max) continue;
        if (tr) on[e] = 0;
        if (e != in.skip) res.high = true;
    }
    if (tr && in.skip >= in.lo && in.skip < in.hi) on[in.skip] = 0;
    return res;
}

// ---- Scaling of a problem tableau ------------------------------------------

template <int W>
__attribute__((always_inline)) inline void row_ranges_body(const Tableau& tb, double big, double* lo, double* hi) {
    typedef typename Vec<W>::v V;
    typedef typename Vec<W>::m IM;
    const int32_t m = tb.m, n = tb.n;
    const V vtiny = KAV_SPLAT(V, ATINY);
    const V vbig = KAV_SPLAT(V, big);
    const V vnbig = KAV_SPLAT(V, -big);
    const IM absmask = KAV_SPLAT(IM, 0x7fffffffffffffffL);
    for (int32_t i = 0; i < m; ++i) {
        lo[i] = big;
        hi[i] = -big;
    }
    // Down the columns, a block of rows at a time so that its extremes stay
    // in the first-level cache.
    for (int32_t i0 = 0; i0 < m; i0 += RB) {
        const int32_t i1 = m - i0 < RB ? m : i0 + RB;
        for (int32_t j = 0; j < n; ++j) {
            const double* tj = tb.t + static_cast<int64_t>(j) * tb.ld;
            int32_t i = i0;
            for (; i + W <= i1; i += W) {
                const V a = (V)((IM)KAV_LOAD(V, tj + i) & absmask);
                const auto q = a > vtiny;
                KAV_STORE(lo + i, KAV_MIN(q ? a : vbig, KAV_LOAD(V, lo + i)));
                KAV_STORE(hi + i, KAV_MAX(q ? a : vnbig, KAV_LOAD(V, hi + i)));
            }
            for (; i < i1; ++i) {
                const double a = std::fabs(tj[i]);
                if (a > ATINY) {
                    if (a < lo[i]) lo[i] = a;
                    if (a > hi[i]) hi[i] = a;
                }
            }
        }
    }
}

template <int W>
__attribute__((always_inline)) inline void divide_range_body(double* x, const double* d, int32_t len, double big,
                                                             double& lo, double& hi) {
    typedef typename Vec<W>::v V;
    typedef typename Vec<W>::m IM;
    const V vtiny = KAV_SPLAT(V, ATINY);
    const V vbig = KAV_SPLAT(V, big);
    const V vnbig = KAV_SPLAT(V, -big);
    const IM absmask = KAV_SPLAT(IM, 0x7fffffffffffffffL);
    V vlo = vbig, vhi = vnbig;
    int32_t i = 0;
    for (; i + W <= len; i += W) {
        const V y = KAV_LOAD(V, x + i) / KAV_LOAD(V, d + i);
        KAV_STORE(x + i, y);
        const V a = (V)((IM)y & absmask);
        const auto q = a > vtiny;
        vlo = KAV_MIN(q ? a : vbig, vlo);
        vhi = KAV_MAX(q ? a : vnbig, vhi);
    }
    lo = big;
    hi = -big;
    for (int32_t l = 0; l < W; ++l) {
        if (vlo[l] < lo) lo = vlo[l];
        if (vhi[l] > hi) hi = vhi[l];
    }
    for (; i < len; ++i) {
        x[i] = x[i] / d[i];
        const double a = std::fabs(x[i]);
        if (a > ATINY) {
            if (a < lo) lo = a;
            if (a > hi) hi = a;
        }
    }
}

template <int W>
__attribute__((always_inline)) inline void divide_all_body(double* x, int32_t len, double s) {
    typedef typename Vec<W>::v V;
    const V vs = KAV_SPLAT(V, s);
    int32_t i = 0;
    for (; i + W <= len; i += W) KAV_STORE(x + i, KAV_LOAD(V, x + i) / vs);
    for (; i < len; ++i) x[i] = x[i] / s;
}

#undef KAV_LOAD
#undef KAV_STORE
#undef KAV_SPLAT
#undef KAV_MIN
#undef KAV_MAX

// The routines of one vector form.
struct Impl {
    void (*pivot)(Tableau&, int32_t, int32_t, Region*);
    void (*colrng)(const Consts&, Tableau&, Scales&);
    bool (*region)(const Consts&, Tableau&, Scales&, const Region&);  // false: does not qualify, nothing done
    bool (*row1)(const Consts&, Tableau&, Scales&);  // false: the last thresholds do not allow it, nothing done
    Above (*above)(const RowTest&, const double*, double, double, int32_t, int32_t);
    ColumnOne (*column_one)(const Consts&, const ColumnOneIn&, double*, int64_t*, double*);
    void (*row_ranges)(const Tableau&, double, double*, double*);
    void (*divide_range)(double*, const double*, int32_t, double, double&, double&);
    void (*divide_all)(double*, int32_t, double);
};

// A form: the bodies at W lanes as functions (compiled for the target in
// force where the form stands) and the table of them.
#define KAV_FORM(NAME, W)                                                                                     \
    void pivot_##NAME(Tableau& tb, int32_t r, int32_t c, Region* ch) { pivot_body<W>(tb, r, c, ch); }         \
    void colrng_##NAME(const Consts& k, Tableau& tb, Scales& s) { colrng_body<W>(k, tb, s); }                 \
    bool region_##NAME(const Consts& k, Tableau& tb, Scales& s, const Region& ch) {                           \
        return region_body<W>(k, tb, s, ch);                                                                  \
    }                                                                                                         \
    bool row1_##NAME(const Consts& k, Tableau& tb, Scales& s) { return row1_body<W>(k, tb, s); }              \
    Above above_##NAME(const RowTest& rt, const double* col, double cs, double tcol, int32_t lo, int32_t hi) { \
        return above_body<W>(rt, col, cs, tcol, lo, hi);                                                      \
    }                                                                                                         \
    ColumnOne column_one_##NAME(const Consts& k, const ColumnOneIn& in, double* tr, int64_t* on, double* big) { \
        return column_one_body<W>(k, in, tr, on, big);                                                        \
    }                                                                                                         \
    void row_ranges_##NAME(const Tableau& tb, double big, double* lo, double* hi) {                           \
        row_ranges_body<W>(tb, big, lo, hi);                                                                  \
    }                                                                                                         \
    void divide_range_##NAME(double* x, const double* d, int32_t len, double big, double& lo, double& hi) {   \
        divide_range_body<W>(x, d, len, big, lo, hi);                                                         \
    }                                                                                                         \
    void divide_all_##NAME(double* x, int32_t len, double s) { divide_all_body<W>(x, len, s); }               \
    const Impl NAME##_form = {pivot_##NAME,      colrng_##NAME,       region_##NAME,                          \
                              row1_##NAME,       above_##NAME,        column_one_##NAME,                      \
                              row_ranges_##NAME, divide_range_##NAME, divide_all_##NAME};

KAV_FORM(base, 2)

#if defined(__x86_64__) && defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2")
KAV_FORM(avx2, 4)
#pragma GCC pop_options
// The 512-bit form also takes the AVX-512 DQ instructions, which turn a
// comparison's mask into a vector of lanes.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
KAV_FORM(avx512, 8)
#pragma GCC pop_options
#define KAV_HAVE_AVX2 1
#endif
#undef KAV_FORM

const Impl& choose() {
#ifdef KAV_HAVE_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return avx512_form;
    if (__builtin_cpu_supports("avx2")) return avx2_form;
#endif
    return base_form;
}

// The widest form in use, in bits (0: as wide as the processor goes).  A
// build may cap it (KAV_VECTOR_WIDTH), to run every deliverable in a
// narrower form; limit_vector_width changes it at run time.
#ifndef KAV_VECTOR_WIDTH
#define KAV_VECTOR_WIDTH 0
#endif
int g_limit = KAV_VECTOR_WIDTH;

const Impl& impl() {
    static const Impl& best = choose();
#ifdef KAV_HAVE_AVX2
    if (g_limit == 256 && &best == &avx512_form) return avx2_form;
#endif
    return g_limit == 128 ? base_form : best;
}

}  // namespace

void colrng(const Consts& k, Tableau& tb, Scales& s) {
    if (tb.m > 0 && tb.n > 0) {
        // Entry 1 of the norms is not a result; the routine uses it as
        // working storage and gives it back unchanged.
        const double rn1 = s.rnorm[0];
        const double cn1 = s.cnorm[0];
        impl().colrng(k, tb, s);
        s.rnorm[0] = rn1;
        s.cnorm[0] = cn1;
        return;
    }
    // An empty tableau: scales of the existing rows or columns are 0 and
    // their norms 1.
    for (int32_t i = 0; i < tb.m; ++i) {
        s.rscale[i] = 0.0;
        if (i >= 1) s.rnorm[i] = 1.0;
    }
    for (int32_t j = 0; j < tb.n; ++j) {
        s.cscale[j] = 0.0;
        if (j >= 1) s.cnorm[j] = 1.0;
    }
}

void pivot(Tableau& tb, int32_t r, int32_t c) { impl().pivot(tb, r, c, nullptr); }

void pivot(Tableau& tb, int32_t r, int32_t c, Region& changed) { impl().pivot(tb, r, c, &changed); }

void colrng_region(const Consts& k, Tableau& tb, Scales& s, const Region& changed) {
    if (tb.m > 0 && tb.n > 0 && s.tolel == nullptr && impl().region(k, tb, s, changed)) return;
    colrng(k, tb, s);
}


void colrng_row1(const Consts& k, Tableau& tb, Scales& s) {
    if (tb.m > 0 && tb.n > 0 && s.tolel == nullptr && impl().row1(k, tb, s)) return;
    colrng(k, tb, s);
}

ColumnOne column_one(const Consts& k, const ColumnOneIn& in) { return impl().column_one(k, in, nullptr, nullptr, nullptr); }

ColumnOne column_one(const Consts& k, const ColumnOneIn& in, double* tr, int64_t* on, double* big) {
    return impl().column_one(k, in, tr, on, big);
}

void row_ranges(const Tableau& tb, double big, double* lo, double* hi) { impl().row_ranges(tb, big, lo, hi); }

void divide_range(double* x, const double* d, int32_t len, double big, double& lo, double& hi) {
    impl().divide_range(x, d, len, big, lo, hi);
}

void divide_all(double* x, int32_t len, double s) { impl().divide_all(x, len, s); }

Above above_tolerance(const RowTest& rt, const double* col, double cs, double tcol, int32_t lo, int32_t hi) {
    return impl().above(rt, col, cs, tcol, lo, hi);
}

void limit_vector_width(int bits) { g_limit = bits; }

}  // namespace kav::kernel
