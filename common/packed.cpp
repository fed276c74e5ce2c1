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

// The widest form in use, in bits (0: as wide as the processor goes).  A
// build may cap it (KAV_VECTOR_WIDTH), to run every deliverable in a
// narrower form; limit_vector_width changes it at run time.
#ifndef KAV_VECTOR_WIDTH
#define KAV_VECTOR_WIDTH 0
#endif
int g_limit = KAV_VECTOR_WIDTH;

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

// Where column j of a block goes among the block's bytes: the 64 columns
// 64*w + 8*g + k of a word w at byte 64*w + 8*k + g, so that the eight
// bytes from 64*w + 8*k hold the columns k, 8 + k, ..., 56 + k.
std::size_t slot(int32_t j) {
    return static_cast<std::size_t>((j & ~63) | (j & 7) << 3 | (j >> 3 & 7));
}

// Eight words z[k] whose byte g holds the bits of column 8*g + k (bit r:
// row r) become eight words by row: z[r] bit 8*g + k = row r of column
// 8*g + k.  In each byte position g this transposes the 8 x 8 bit matrix
// (k, r) -> (r, k); blocks of 4, 2 and 1 are swapped across the diagonal,
// for all byte positions at once.  A shift by s moves a bit into the next
// byte only from bits the mask then clears.
void transpose_bit_slices(uint64_t z[8]) {
    constexpr uint64_t keep[5] = {0, 0x5555555555555555ULL, 0x3333333333333333ULL, 0,
                                  0x0F0F0F0F0F0F0F0FULL};
    for (int s = 4; s >= 1; s /= 2) {
        for (int k = 0; k < 8; ++k) {
            if (k & s) continue;
            // Bits r with r & s set in word k change places with bits r - s in word k + s.
            const uint64_t t = ((z[k] >> s) ^ z[k + s]) & keep[s];
            z[k + s] ^= t;
            z[k] ^= t << s;
        }
    }
}

}  // namespace

void limit_vector_width(int bits) { g_limit = bits; }

namespace detail {

void column_bits(const double* a, std::size_t ld, int32_t i0, int32_t rows, int32_t n, int32_t words,
                 uint8_t* bits) {
    const BlocksFn blocks = blocks_fn();
    const int32_t full = rows / 8;
    const int32_t rest = rows % 8;
    const int32_t nn = 64 * words;  // bytes of a block
    for (int32_t j = 0; j < n; ++j) {
        const double* col = a + static_cast<std::size_t>(j) * ld + i0;
        uint8_t* out = bits + slot(j);
        blocks(col, full, out, nn);
        // A last block of fewer than eight rows: only its rows are read.
        if (rest > 0) out[full * nn] = static_cast<uint8_t>(nonzero_bits(col + 8 * full, rest));
    }
    for (int32_t b = 0; b < full + (rest > 0); ++b)
        for (int32_t j = n; j < nn; ++j) bits[b * nn + slot(j)] = 0;
}

void row_masks(const uint8_t* bits, int32_t h, uint64_t* masks, int32_t words) {
    for (int32_t w = 0; w < words; ++w) {
        uint64_t z[8];
        for (int k = 0; k < 8; ++k) z[k] = load_le64(bits + 64 * w + 8 * k);
        transpose_bit_slices(z);
        for (int32_t r = 0; r < h; ++r) masks[r * words + w] = z[r];
    }
}

}  // namespace detail

}  // namespace kav::packed
