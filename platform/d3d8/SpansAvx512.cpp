// The span kernels built for AVX-512 (F and BW), used when the CPU has it:
// sixteen pixels per vector.
#if defined(__GNUC__) && !defined(__clang__)
// GCC's own AVX-512 intrinsics start some results from a deliberately
// undefined vector, which its flow analysis reports as uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include "platform/d3d8/Spans.h"

// Everything below is compiled for AVX-512; Spans.cpp only calls it when the CPU has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#endif

#define V __m512i
#define LANES 16
#define V_ZERO() _mm512_setzero_si512()
#define V_SET16(x) _mm512_set1_epi16(static_cast<short>(x))
#define V_SET32(x) _mm512_set1_epi32(static_cast<int>(x))
#define V_SET64(x) _mm512_set1_epi64(x)
#define V_LOAD(p) _mm512_loadu_si512(p)
#define V_STORE(p, v) _mm512_storeu_si512(p, v)
#define V_LO8(a, z) _mm512_unpacklo_epi8(a, z)
#define V_HI8(a, z) _mm512_unpackhi_epi8(a, z)
#define V_PACK(a, b) _mm512_packus_epi16(a, b)
#define V_ADD16(a, b) _mm512_add_epi16(a, b)
#define V_SUB16(a, b) _mm512_sub_epi16(a, b)
#define V_MUL16(a, b) _mm512_mullo_epi16(a, b)
#define V_MULHI16(a, b) _mm512_mulhi_epu16(a, b)
#define V_SRL16(a, n) _mm512_srli_epi16(a, n)
#define V_SLL16(a, n) _mm512_slli_epi16(a, n)
#define V_AND(a, b) _mm512_and_si512(a, b)
#define V_ADDS8(a, b) _mm512_adds_epu8(a, b)
#define V_MADDUBS(a, b) _mm512_maddubs_epi16(a, b)
#define V_ALPHA_PAIR(a)                                                                   \
    _mm512_shuffle_epi8(a, _mm512_broadcast_i32x4(_mm_setr_epi8(                          \
                               2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15)))
#define V_NONE_SET(a, m) (_mm512_test_epi32_mask(a, m) == 0)
#define V_ALL_SET(a, m) (_mm512_test_epi32_mask(_mm512_andnot_si512(a, m), m) == 0)
#define V_XOR(a, b) _mm512_xor_si512(a, b)
#define V_PART_MASK(n) static_cast<__mmask16>((1u << (n)) - 1)
#define V_LOAD_PART(p, n) _mm512_maskz_loadu_epi32(V_PART_MASK(n), p)
#define V_STORE_PART(p, v, n) _mm512_mask_storeu_epi32(p, V_PART_MASK(n), v)
#define V_SRL32(a, n) _mm512_srli_epi32(a, n)
#define V_OR(a, b) _mm512_or_si512(a, b)
#define V_ALPHA16(a) _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(a, 0xFF), 0xFF)
#define V_EQ32(a, b) _mm512_cmpeq_epi32_mask(a, b)
#define V_MASK(m) static_cast<uint32_t>(m)
#define MASK_ALL 0xFFFFu
// Lanes where a has any bit of m set take yes, the others no.
#define V_SELECT_SET(a, m, yes, no) _mm512_mask_blend_epi32(_mm512_test_epi32_mask(a, m), no, yes)

namespace {

// Sixteen bilinear samples at a time, texels fetched by gathers (a pair of
// neighbours per element where no edge comes between them), the span's
// last pixels as one more vector stored under a mask. Coordinates
// are stepped in 32-bit lanes. Wrapped, only their low 32 bits matter (the
// texel index is masked and the weights are bits 8..15), and those wrap
// exactly; clamped, the caller keeps every coordinate of the span within
// 32 bits.
void LinearSpan(uint32_t* out, int n, const pixel::Sampler& s, int64_t u, int64_t v, int64_t du,
                int64_t dv) {
    auto low = [](int64_t x) { return static_cast<int>(static_cast<uint32_t>(x)); };
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i tu = _mm512_add_epi32(_mm512_set1_epi32(low(u - pixel::kTexOne / 2)),
                                  _mm512_mullo_epi32(lane, _mm512_set1_epi32(low(du))));
    __m512i tv = _mm512_add_epi32(_mm512_set1_epi32(low(v - pixel::kTexOne / 2)),
                                  _mm512_mullo_epi32(lane, _mm512_set1_epi32(low(dv))));
    const __m512i du16 = _mm512_set1_epi32(low(du * 16)), dv16 = _mm512_set1_epi32(low(dv * 16));
    const __m512i wmask = _mm512_set1_epi32(static_cast<int>(s.wmask));
    const __m512i hmask = _mm512_set1_epi32(static_cast<int>(s.hmask));
    const __m512i zero = _mm512_setzero_si512();
    // Addressing of whole texel indices: clamped to [0, mask] or wrapped.
    auto addressU = [&](__m512i i) {
        return s.clampU ? _mm512_min_epi32(_mm512_max_epi32(i, zero), wmask) : _mm512_and_si512(i, wmask);
    };
    auto addressV = [&](__m512i i) {
        return s.clampV ? _mm512_min_epi32(_mm512_max_epi32(i, zero), hmask) : _mm512_and_si512(i, hmask);
    };
    const __m512i pitch = _mm512_set1_epi32(s.pitch);
    const __m512i one = _mm512_set1_epi32(1), byte = _mm512_set1_epi32(0xFF);
    const __m512i w256 = _mm512_set1_epi16(256), half = _mm512_set1_epi32(32768);
    const int* texels = reinterpret_cast<const int*>(s.texels);
    // The left and right texels of gathered pairs, in pixel order.
    const __m512i evens =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds =
        _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    // 16 bilinear samples at the coordinates of the lanes.
    auto sample = [&](__m512i cu, __m512i cv) __attribute__((always_inline)) {
        const __m512i iu = _mm512_srai_epi32(cu, 16), iv = _mm512_srai_epi32(cv, 16);
        const __m512i x0 = addressU(iu), x1 = addressU(_mm512_add_epi32(iu, one));
        const __m512i y0 = addressV(iv), y1 = addressV(_mm512_add_epi32(iv, one));
        const __m512i fx = _mm512_and_si512(_mm512_srai_epi32(cu, 8), byte);
        const __m512i fy = _mm512_and_si512(_mm512_srai_epi32(cv, 8), byte);
        const __m512i row0 = _mm512_mullo_epi32(y0, pitch), row1 = _mm512_mullo_epi32(y1, pitch);
        const __m512i at0 = _mm512_add_epi32(row0, x0), at1 = _mm512_add_epi32(row1, x0);
        __m512i c00, c10, c01, c11;
        if (_mm512_cmpeq_epi32_mask(x1, _mm512_add_epi32(x0, one)) == 0xFFFF) {
            // Every right texel lies next to its left one (no edge is
            // clamped or wrapped): each pair comes in one 64-bit element.
            auto pairs = [&](__m512i at, __m512i& left, __m512i& right) {
                const __m512i a =
                    _mm512_i32gather_epi64(_mm512_castsi512_si256(at), texels, 4);
                const __m512i b =
                    _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(at, 1), texels, 4);
                left = _mm512_permutex2var_epi32(a, evens, b);
                right = _mm512_permutex2var_epi32(a, odds, b);
            };
            pairs(at0, c00, c10);
            pairs(at1, c01, c11);
        } else {
            c00 = _mm512_i32gather_epi32(at0, texels, 4);
            c10 = _mm512_i32gather_epi32(_mm512_add_epi32(row0, x1), texels, 4);
            c01 = _mm512_i32gather_epi32(at1, texels, 4);
            c11 = _mm512_i32gather_epi32(_mm512_add_epi32(row1, x1), texels, 4);
        }
        // Each pixel's weight in both 16-bit halves of its 32-bit lane.
        const __m512i fy2 = _mm512_or_si512(fy, _mm512_slli_epi32(fy, 16));
        const __m512i fx2 = _mm512_or_si512(fx, _mm512_slli_epi32(fx, 16));
        const __m512i gy2 = _mm512_sub_epi16(w256, fy2), gx2 = _mm512_sub_epi16(w256, fx2);
        __m512i packed[2];
        for (int h = 0; h < 2; ++h) {
            // Within each 128-bit lane, h = 0: its pixels 0, 1; h = 1: its pixels 2, 3.
            auto spread8 = [&](__m512i c) {
                return h == 0 ? _mm512_unpacklo_epi8(c, zero) : _mm512_unpackhi_epi8(c, zero);
            };
            auto spread32 = [&](__m512i w) {
                return h == 0 ? _mm512_unpacklo_epi32(w, w) : _mm512_unpackhi_epi32(w, w);
            };
            const __m512i wfy = spread32(fy2), wgy = spread32(gy2);
            const __m512i wfx = spread32(fx2), wgx = spread32(gx2);
            const __m512i left = _mm512_add_epi16(_mm512_mullo_epi16(spread8(c00), wgy),
                                                  _mm512_mullo_epi16(spread8(c01), wfy));
            const __m512i right = _mm512_add_epi16(_mm512_mullo_epi16(spread8(c10), wgy),
                                                   _mm512_mullo_epi16(spread8(c11), wfy));
            const __m512i llo = _mm512_mullo_epi16(left, wgx), lhi = _mm512_mulhi_epu16(left, wgx);
            const __m512i rlo = _mm512_mullo_epi16(right, wfx),
                          rhi = _mm512_mulhi_epu16(right, wfx);
            __m512i a =
                _mm512_add_epi32(_mm512_unpacklo_epi16(llo, lhi), _mm512_unpacklo_epi16(rlo, rhi));
            __m512i b =
                _mm512_add_epi32(_mm512_unpackhi_epi16(llo, lhi), _mm512_unpackhi_epi16(rlo, rhi));
            a = _mm512_srli_epi32(_mm512_add_epi32(a, half), 16);
            b = _mm512_srli_epi32(_mm512_add_epi32(b, half), 16);
            packed[h] = _mm512_packus_epi32(a, b);
        }
        return _mm512_packus_epi16(packed[0], packed[1]);
    };
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm512_storeu_si512(out + i, sample(tu, tv));
        tu = _mm512_add_epi32(tu, du16);
        tv = _mm512_add_epi32(tv, dv16);
    }
    if (i < n) {
        // The last few pixels as a whole vector, stored under a mask: the
        // lanes beyond the span address texels inside the texture too.
        _mm512_mask_storeu_epi32(out + i, static_cast<__mmask16>((1u << (n - i)) - 1), sample(tu, tv));
    }
}

// Sixteen pixels at a time, each group of sixteen columns on every row
// before the next group: the columns are the same on every row, so how to
// fetch them is worked out once. Where the sixteen lie within 32 of the
// first one and no lower than it (a rectangle drawn at half its size or
// larger, not wrapped inside the vector), the texels from the first column
// to the last come in masked loads (one when they are within 16) and a
// permute picks them; elsewhere a gather. The last few pixels under a mask.
void GatherRows(uint32_t* out, const uint32_t* const* rows, int count, const uint32_t* columns,
                int n) {
    // The `size` columns from i on, on every row, stored by `put` (whole
    // vectors, or the last few under the mask `keep`).
    auto group = [&](int i, int size, __mmask16 keep, auto put) __attribute__((always_inline)) {
        const __m512i at = _mm512_maskz_loadu_epi32(keep, columns + i);
        const uint32_t first = columns[i];
        const uint32_t span = columns[i + size - 1] - first + 1;
        const __m512i rel = _mm512_sub_epi32(at, _mm512_set1_epi32(static_cast<int>(first)));
        uint32_t* o = out + i;
        if (span <= 32 &&
            _mm512_mask_cmplt_epu32_mask(keep, rel, _mm512_set1_epi32(static_cast<int>(span))) == keep) {
            // Only the texels from the first column to the last are read.
            if (span <= 16) {
                const __mmask16 low = static_cast<__mmask16>((1u << span) - 1);
                for (int r = 0; r < count; ++r, o += n) {
                    put(o, _mm512_permutexvar_epi32(rel, _mm512_maskz_loadu_epi32(low, rows[r] + first)));
                }
            } else {
                const __mmask16 high = static_cast<__mmask16>((1u << (span - 16)) - 1);
                for (int r = 0; r < count; ++r, o += n) {
                    const __m512i a = _mm512_loadu_si512(rows[r] + first);
                    const __m512i b = _mm512_maskz_loadu_epi32(high, rows[r] + first + 16);
                    put(o, _mm512_permutex2var_epi32(a, rel, b));
                }
            }
            return;
        }
        for (int r = 0; r < count; ++r, o += n) {
            put(o, _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), keep, at, rows[r], 4));
        }
    };
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        group(i, 16, 0xFFFF, [](uint32_t* o, __m512i v) __attribute__((always_inline)) { _mm512_storeu_si512(o, v); });
    }
    if (i < n) {
        const __mmask16 keep = static_cast<__mmask16>((1u << (n - i)) - 1);
        group(i, n - i, keep, [keep](uint32_t* o, __m512i v) __attribute__((always_inline)) {
            _mm512_mask_storeu_epi32(o, keep, v);
        });
    }
}

}  // namespace

#include "platform/d3d8/SpanKernels.inc"

const spans::Kernels& spans::Avx512Kernels() {
    static const Kernels kernels = MakeKernels();
    return kernels;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
