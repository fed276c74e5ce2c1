// Packed-matrix codec: the run end rule and the nonzero masks of pack()
// (the templates are in packed_impl.hpp).
#include "packed.hpp"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KAV_PACKED_WIDE 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kav::packed {

void run_end(int32_t n, const ZRun& z, int32_t& last_row, int32_t& last_col) {
    const int32_t len = z.len;
    const int32_t room = n - z.col + 1;  // positions left in the first row
    if (room >= len || n <= 0) {
        last_row = z.row;
        last_col = z.col + len - 1;
        return;
    }
    const int32_t rest = len - room;  // >= 1: continues over the following rows
    last_row = z.row + 1 + (rest - 1) / n;
    last_col = (rest - 1) % n + 1;
}

namespace {

// Bit k set when entry k of the h (<= 8) contiguous entries at p is
// nonzero: !(v == 0.0), the scan's test.
uint32_t nonzero_bits(const double* p, int32_t h) {
#if defined(__SSE2__)
    if (h == 8) {
        // cmpneq holds for unequal or unordered operands: !(v == 0.0).
        const __m128d zero = _mm_setzero_pd();
        uint32_t b = 0;
        for (int k = 0; k < 8; k += 2)
            b |= static_cast<uint32_t>(_mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(p + k), zero))) << k;
        return b;
    }
#endif
    uint32_t b = 0;
    for (int32_t k = 0; k < h; ++k) b |= static_cast<uint32_t>(!(p[k] == 0.0)) << k;
    return b;
}

// The bytes of `blocks` whole blocks of eight entries of a column, from
// `col`, to out[0], out[stride], ...
using BlocksFn = void (*)(const double* col, int32_t blocks, uint8_t* out, int32_t stride);

void blocks_base(const double* col, int32_t blocks, uint8_t* out, int32_t stride) {
    for (int32_t b = 0; b < blocks; ++b) out[b * stride] = static_cast<uint8_t>(nonzero_bits(col + 8 * b, 8));
}

#ifdef KAV_PACKED_WIDE
// _CMP_NEQ_UQ (unequal or unordered) is !(v == 0.0) as well.
__attribute__((target("avx2"))) void blocks_avx2(const double* col, int32_t blocks, uint8_t* out,
                                                 int32_t stride) {
    const __m256d zero = _mm256_setzero_pd();
    for (int32_t b = 0; b < blocks; ++b) {
        const int lo = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(col + 8 * b), zero, _CMP_NEQ_UQ));
        const int hi = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(col + 8 * b + 4), zero, _CMP_NEQ_UQ));
        out[b * stride] = static_cast<uint8_t>(lo | hi << 4);
    }
}

__attribute__((target("avx512f"))) void blocks_avx512(const double* col, int32_t blocks, uint8_t* out,
                                                      int32_t stride) {
    const __m512d zero = _mm512_setzero_pd();
    for (int32_t b = 0; b < blocks; ++b)
        out[b * stride] = static_cast<uint8_t>(_mm512_cmp_pd_mask(_mm512_loadu_pd(col + 8 * b), zero, _CMP_NEQ_UQ));
}
#endif

BlocksFn choose() {
#ifdef KAV_PACKED_WIDE
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return blocks_avx512;
    if (__builtin_cpu_supports("avx2")) return blocks_avx2;
#endif
    return blocks_base;
}

int g_limit = 0;

BlocksFn blocks_fn() {
    static const BlocksFn best = choose();
#ifdef KAV_PACKED_WIDE
    if (g_limit == 256 && best == blocks_avx512) return blocks_avx2;
#endif
    return g_limit == 128 ? blocks_base : best;
}

// Eight bytes as a word, the first in the low bits.
uint64_t load_le64(const uint8_t* q) {
    uint64_t x;
    std::memcpy(&x, q, sizeof x);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
}

// Transpose of an 8 x 8 bit matrix: bit 8*r + c goes to bit 8*c + r.
constexpr uint64_t transpose8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x ^= t ^ (t << 28);
    return x;
}

// Transpose of an 8 x 8 matrix of bytes, x[r] holding row r (byte c:
// column c): byte c of x[r] and byte r of x[c] change places.  As in
// transpose8, blocks of 4, 2 and 1 bytes are swapped across the diagonal.
void transpose8_bytes(uint64_t x[8]) {
    constexpr uint64_t keep[3] = {0x00000000FFFFFFFFULL, 0x0000FFFF0000FFFFULL, 0x00FF00FF00FF00FFULL};
    int level = 0;
    for (int s = 4; s >= 1; s /= 2, ++level) {
        const int sh = 8 * s;
        for (int r = 0; r < 8; ++r) {
            if (r & s) continue;
            // The columns c with bit s set in row r, and those without it in row r + s.
            const uint64_t t = ((x[r] >> sh) ^ x[r + s]) & keep[level];
            x[r + s] ^= t;
            x[r] ^= t << sh;
        }
    }
}

static_assert(transpose8(0x0000000000000002ULL) == 0x0000000000000100ULL);
static_assert(transpose8(0x8000000000000000ULL) == 0x8000000000000000ULL);
static_assert(transpose8(0x0000000000008000ULL) == 0x0200000000000000ULL);  // (1, 7) -> (7, 1)

}  // namespace

void limit_vector_width(int bits) { g_limit = bits; }

namespace detail {

void column_bits(const double* a, std::size_t ld, int32_t i0, int32_t rows, int32_t n, int32_t nn,
                 uint8_t* bits) {
    const BlocksFn blocks = blocks_fn();
    const int32_t full = rows / 8;
    const int32_t rest = rows % 8;
    for (int32_t j = 0; j < n; ++j) {
        const double* col = a + static_cast<std::size_t>(j) * ld + i0;
        blocks(col, full, bits + j, nn);
        // A last block of fewer than eight rows: only its rows are read.
        if (rest > 0) bits[full * nn + j] = static_cast<uint8_t>(nonzero_bits(col + 8 * full, rest));
    }
    for (int32_t b = 0; b < full + (rest > 0); ++b)
        for (int32_t j = n; j < nn; ++j) bits[b * nn + j] = 0;
}

void row_masks(const uint8_t* bits, int32_t nn, int32_t h, uint64_t* masks, int32_t words) {
    // Eight columns' bytes form an 8 x 8 bit matrix (byte k: column k, bit
    // r: row r); its transpose x[g] has a byte per row (byte r: row r, bit
    // k: column 8*g + k).  The eight x[g] of 64 columns, as an 8 x 8 matrix
    // of bytes, transposed, give a word per row (byte g: x[g]'s byte r).
    for (int32_t w = 0; w < words; ++w) {
        uint64_t x[8] = {};
        for (int32_t g = 0; g < 8 && 64 * w + 8 * g < nn; ++g)
            x[g] = transpose8(load_le64(bits + 64 * w + 8 * g));
        transpose8_bytes(x);
        for (int32_t r = 0; r < h; ++r) masks[r * words + w] = x[r];
    }
}

}  // namespace detail

}  // namespace kav::packed
