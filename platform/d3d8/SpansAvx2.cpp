// The span kernels built for AVX2, used when the CPU has it.
#include <immintrin.h>

#include "platform/d3d8/Spans.h"

// Everything below is compiled for AVX2; Spans.cpp only calls it when the CPU has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define V __m256i
#define LANES 8
#define V_ZERO() _mm256_setzero_si256()
#define V_SET16(x) _mm256_set1_epi16(static_cast<short>(x))
#define V_SET32(x) _mm256_set1_epi32(static_cast<int>(x))
#define V_SET64(x) _mm256_set1_epi64x(x)
#define V_LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
#define V_STORE(p, v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v)
#define V_LO8(a, z) _mm256_unpacklo_epi8(a, z)
#define V_HI8(a, z) _mm256_unpackhi_epi8(a, z)
#define V_PACK(a, b) _mm256_packus_epi16(a, b)
#define V_ADD16(a, b) _mm256_add_epi16(a, b)
#define V_SUB16(a, b) _mm256_sub_epi16(a, b)
#define V_MUL16(a, b) _mm256_mullo_epi16(a, b)
#define V_MULHI16(a, b) _mm256_mulhi_epu16(a, b)
#define V_SRL16(a, n) _mm256_srli_epi16(a, n)
#define V_SLL16(a, n) _mm256_slli_epi16(a, n)
#define V_AND(a, b) _mm256_and_si256(a, b)
#define V_ADDS8(a, b) _mm256_adds_epu8(a, b)
#define V_MADDUBS(a, b) _mm256_maddubs_epi16(a, b)
#define V_ALPHA_PAIR(a)                                                                   \
    _mm256_shuffle_epi8(a, _mm256_broadcastsi128_si256(_mm_setr_epi8(                     \
                               2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15)))
#define V_NONE_SET(a, m) (_mm256_testz_si256(a, m) != 0)
#define V_ALL_SET(a, m) (_mm256_testc_si256(a, m) != 0)
#define V_XOR(a, b) _mm256_xor_si256(a, b)
#define V_PART_MASK(n) \
    _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))
#define V_LOAD_PART(p, n) _mm256_maskload_epi32(reinterpret_cast<const int*>(p), V_PART_MASK(n))
#define V_STORE_PART(p, v, n) _mm256_maskstore_epi32(reinterpret_cast<int*>(p), V_PART_MASK(n), v)
#define V_SRL32(a, n) _mm256_srli_epi32(a, n)
#define V_OR(a, b) _mm256_or_si256(a, b)
#define V_ALPHA16(a) _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF)
#define V_EQ32(a, b) _mm256_cmpeq_epi32(a, b)
#define V_MASK(a) static_cast<uint32_t>(_mm256_movemask_epi8(a))
#define MASK_ALL 0xFFFFFFFFu

namespace {

// Eight bilinear samples at a time, texels fetched by gathers (a pair of
// neighbours per element where no edge comes between them), the span's
// last pixels as one more vector stored under a mask. Coordinates
// are stepped in 32-bit lanes. Wrapped, only their low 32 bits matter (the
// texel index is masked and the weights are bits 8..15), and those wrap
// exactly; clamped, the caller keeps every coordinate of the span within
// 32 bits.
void LinearSpan(uint32_t* out, int n, const pixel::Sampler& s, int64_t u, int64_t v, int64_t du,
                int64_t dv) {
    auto low = [](int64_t x) { return static_cast<int>(static_cast<uint32_t>(x)); };
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i tu = _mm256_add_epi32(_mm256_set1_epi32(low(u - pixel::kTexOne / 2)),
                                  _mm256_mullo_epi32(lane, _mm256_set1_epi32(low(du))));
    __m256i tv = _mm256_add_epi32(_mm256_set1_epi32(low(v - pixel::kTexOne / 2)),
                                  _mm256_mullo_epi32(lane, _mm256_set1_epi32(low(dv))));
    const __m256i du8 = _mm256_set1_epi32(low(du * 8)), dv8 = _mm256_set1_epi32(low(dv * 8));
    const __m256i wmask = _mm256_set1_epi32(static_cast<int>(s.wmask));
    const __m256i hmask = _mm256_set1_epi32(static_cast<int>(s.hmask));
    // Addressing of whole texel indices: clamped to [0, mask] or wrapped.
    const __m256i zeroIndex = _mm256_setzero_si256();
    auto addressU = [&](__m256i i) {
        return s.clampU ? _mm256_min_epi32(_mm256_max_epi32(i, zeroIndex), wmask)
                        : _mm256_and_si256(i, wmask);
    };
    auto addressV = [&](__m256i i) {
        return s.clampV ? _mm256_min_epi32(_mm256_max_epi32(i, zeroIndex), hmask)
                        : _mm256_and_si256(i, hmask);
    };
    const __m256i pitch = _mm256_set1_epi32(s.pitch);
    const __m256i one = _mm256_set1_epi32(1), byte = _mm256_set1_epi32(0xFF);
    const __m256i w256 = _mm256_set1_epi16(256), half = _mm256_set1_epi32(32768);
    const __m256i zero = _mm256_setzero_si256();
    const int* texels = reinterpret_cast<const int*>(s.texels);
    // 8 bilinear samples at the coordinates of the lanes.
    auto sample = [&](__m256i cu, __m256i cv) __attribute__((always_inline)) {
        const __m256i iu = _mm256_srai_epi32(cu, 16), iv = _mm256_srai_epi32(cv, 16);
        const __m256i x0 = addressU(iu), x1 = addressU(_mm256_add_epi32(iu, one));
        const __m256i y0 = addressV(iv), y1 = addressV(_mm256_add_epi32(iv, one));
        const __m256i fx = _mm256_and_si256(_mm256_srai_epi32(cu, 8), byte);
        const __m256i fy = _mm256_and_si256(_mm256_srai_epi32(cv, 8), byte);
        const __m256i row0 = _mm256_mullo_epi32(y0, pitch), row1 = _mm256_mullo_epi32(y1, pitch);
        const __m256i at0 = _mm256_add_epi32(row0, x0), at1 = _mm256_add_epi32(row1, x0);
        __m256i c00, c10, c01, c11;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, one))) == -1) {
            // Every right texel lies next to its left one (no edge is
            // clamped or wrapped): each pair comes in one 64-bit element.
            auto pairs = [&](__m256i at, __m256i& left, __m256i& right) {
                const __m256i a = _mm256_i32gather_epi64(
                    reinterpret_cast<const long long*>(texels), _mm256_castsi256_si128(at), 4);
                const __m256i b = _mm256_i32gather_epi64(
                    reinterpret_cast<const long long*>(texels), _mm256_extracti128_si256(at, 1), 4);
                // a: pairs of pixels 0..3, b: of pixels 4..7; split into
                // left and right texels, then put the 64-bit quarters in order.
                const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
                left = _mm256_permute4x64_epi64(
                    _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                    _MM_SHUFFLE(3, 1, 2, 0));
                right = _mm256_permute4x64_epi64(
                    _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))),
                    _MM_SHUFFLE(3, 1, 2, 0));
            };
            pairs(at0, c00, c10);
            pairs(at1, c01, c11);
        } else {
            c00 = _mm256_i32gather_epi32(texels, at0, 4);
            c10 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row0, x1), 4);
            c01 = _mm256_i32gather_epi32(texels, at1, 4);
            c11 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row1, x1), 4);
        }
        // Each pixel's weight in both 16-bit halves of its 32-bit lane.
        const __m256i fy2 = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
        const __m256i fx2 = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
        const __m256i gy2 = _mm256_sub_epi16(w256, fy2), gx2 = _mm256_sub_epi16(w256, fx2);
        __m256i packed[2];
        for (int h = 0; h < 2; ++h) {
            // h = 0: pixels 0, 1 (4, 5); h = 1: pixels 2, 3 (6, 7).
            auto spread8 = [&](__m256i c) {
                return h == 0 ? _mm256_unpacklo_epi8(c, zero) : _mm256_unpackhi_epi8(c, zero);
            };
            auto spread32 = [&](__m256i w) {
                return h == 0 ? _mm256_unpacklo_epi32(w, w) : _mm256_unpackhi_epi32(w, w);
            };
            const __m256i wfy = spread32(fy2), wgy = spread32(gy2);
            const __m256i wfx = spread32(fx2), wgx = spread32(gx2);
            const __m256i left = _mm256_add_epi16(_mm256_mullo_epi16(spread8(c00), wgy),
                                                  _mm256_mullo_epi16(spread8(c01), wfy));
            const __m256i right = _mm256_add_epi16(_mm256_mullo_epi16(spread8(c10), wgy),
                                                   _mm256_mullo_epi16(spread8(c11), wfy));
            const __m256i llo = _mm256_mullo_epi16(left, wgx), lhi = _mm256_mulhi_epu16(left, wgx);
            const __m256i rlo = _mm256_mullo_epi16(right, wfx),
                          rhi = _mm256_mulhi_epu16(right, wfx);
            __m256i a =
                _mm256_add_epi32(_mm256_unpacklo_epi16(llo, lhi), _mm256_unpacklo_epi16(rlo, rhi));
            __m256i b =
                _mm256_add_epi32(_mm256_unpackhi_epi16(llo, lhi), _mm256_unpackhi_epi16(rlo, rhi));
            a = _mm256_srli_epi32(_mm256_add_epi32(a, half), 16);
            b = _mm256_srli_epi32(_mm256_add_epi32(b, half), 16);
            packed[h] = _mm256_packus_epi32(a, b);
        }
        return _mm256_packus_epi16(packed[0], packed[1]);
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), sample(tu, tv));
        tu = _mm256_add_epi32(tu, du8);
        tv = _mm256_add_epi32(tv, dv8);
    }
    if (i < n) {
        // The last few pixels as a whole vector, stored under a mask: the
        // lanes beyond the span address texels inside the texture too.
        const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lane);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), keep, sample(tu, tv));
    }
}

// Eight texels a gather; the last few one by one.
void GatherRows(uint32_t* out, const uint32_t* const* rows, int count, const uint32_t* columns,
                int n) {
    for (int r = 0; r < count; ++r, out += n) {
        const uint32_t* const row = rows[r];
        const int* base = reinterpret_cast<const int*>(row);
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_i32gather_epi32(base, at, 4));
        }
        for (; i < n; ++i) {
            out[i] = row[columns[i]];
        }
    }
}

}  // namespace

#include "platform/d3d8/SpanKernels.inc"

const spans::Kernels& spans::Avx2Kernels() {
    static const Kernels kernels = MakeKernels();
    return kernels;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
