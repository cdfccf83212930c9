#include "platform/window/FrameSums.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DISPLAY_SUMS_AVX2 1
#endif

namespace {

constexpr int kLanes = 8;

#if defined(DISPLAY_SUMS_AVX2)
// The eight lanes in one register, where the processor has AVX2: the same sums.
__attribute__((target("avx2"))) int SumsAvx2(const uint32_t* row, int width, uint32_t* first, uint32_t* second) {
    __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second));
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    int x = 0;
    for (; x + kLanes <= width; x += kLanes) {
        f = _mm256_add_epi32(f, _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)), colour));
        s = _mm256_add_epi32(s, f);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), f);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(second), s);
    return x;
}

// Four groups of eight lanes in two registers, where the processor has
// AVX-512: group g takes the row's blocks of eight pixels 4k + g, with sums
// of its own that start at zero. The sequential sums follow from them: with
// F_g a group's first sum and s_g its second, over 4K blocks of a row that
// start from (f, s), the first sum ends at f + sum F_g and the second at
// s + 4K f + sum (4 s_g - g F_g) (all modulo 2^32).
// The intrinsics' own undefined upper halves trip this warning in GCC 12.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f"))) int SumsAvx512(const uint32_t* row, int width, uint32_t* first, uint32_t* second) {
    const int quads = width / (4 * kLanes);
    if (quads == 0) return 0;
    const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
    __m512i f01 = _mm512_setzero_si512(), f23 = f01, s01 = f01, s23 = f01;
    const uint32_t* p = row;
    for (int q = 0; q < quads; ++q, p += 4 * kLanes) {
        f01 = _mm512_add_epi32(f01, _mm512_and_si512(_mm512_loadu_si512(p), colour));
        f23 = _mm512_add_epi32(f23, _mm512_and_si512(_mm512_loadu_si512(p + 2 * kLanes), colour));
        s01 = _mm512_add_epi32(s01, f01);
        s23 = _mm512_add_epi32(s23, f23);
    }
    const __m256i F0 = _mm512_extracti64x4_epi64(f01, 0), F1 = _mm512_extracti64x4_epi64(f01, 1);
    const __m256i F2 = _mm512_extracti64x4_epi64(f23, 0), F3 = _mm512_extracti64x4_epi64(f23, 1);
    const __m256i S0 = _mm512_extracti64x4_epi64(s01, 0), S1 = _mm512_extracti64x4_epi64(s01, 1);
    const __m256i S2 = _mm512_extracti64x4_epi64(s23, 0), S3 = _mm512_extracti64x4_epi64(s23, 1);
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second));
    const __m256i sumF = _mm256_add_epi32(_mm256_add_epi32(F0, F1), _mm256_add_epi32(F2, F3));
    const __m256i sumS = _mm256_add_epi32(_mm256_add_epi32(S0, S1), _mm256_add_epi32(S2, S3));
    // g F_g summed: F1 + 2 F2 + 3 F3.
    const __m256i weighted = _mm256_add_epi32(_mm256_add_epi32(F1, F3), _mm256_slli_epi32(_mm256_add_epi32(F2, F3), 1));
    const __m256i blocks = _mm256_set1_epi32(4 * quads);
    __m256i ns = _mm256_add_epi32(s, _mm256_mullo_epi32(blocks, f));
    ns = _mm256_add_epi32(ns, _mm256_sub_epi32(_mm256_slli_epi32(sumS, 2), weighted));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), _mm256_add_epi32(f, sumF));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(second), ns);
    return quads * 4 * kLanes;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}
#endif

}  // namespace

// Reading the rows is most of the cost: a few instructions for eight pixels.
void FrameSumsAddRows(FrameSums& sums, const uint32_t* pixels, int width, int rows, int pitch, SumsWay way) {
    uint32_t* const first = sums.first;
    uint32_t* const second = sums.second;
#if defined(DISPLAY_SUMS_AVX2)
    static const bool hasAvx2 = HasAvx2(), hasAvx512 = HasAvx512();
    const bool avx512 = hasAvx512 && (way == SumsWay::kWidest || way == SumsWay::kAvx512);
    const bool avx2 = hasAvx2 && (way == SumsWay::kWidest || way == SumsWay::kAvx512 || way == SumsWay::kAvx2);
#endif
#if defined(__SSE2__)
    const bool sse2 = way != SumsWay::kPlain;
#endif
    for (int y = 0; y < rows; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                                static_cast<size_t>(y) * static_cast<size_t>(pitch));
        int x = 0;
#if defined(DISPLAY_SUMS_AVX2)
        if (avx512) x = SumsAvx512(row, width, first, second);
        if (avx2) x += SumsAvx2(row + x, width - x, first, second);
#endif
#if defined(__SSE2__)
        if (sse2) {
            // The same sums, four lanes to a register.
            __m128i f0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            __m128i f1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 4));
            __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second));
            __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 4));
            const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
            for (; x + kLanes <= width; x += kLanes) {
                f0 = _mm_add_epi32(f0, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), colour));
                f1 = _mm_add_epi32(f1, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4)), colour));
                s0 = _mm_add_epi32(s0, f0);
                s1 = _mm_add_epi32(s1, f1);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(first), f0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 4), f1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(second), s0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(second + 4), s1);
        }
#endif
        for (; x + kLanes <= width; x += kLanes) {
            for (int j = 0; j < kLanes; ++j) {
                first[j] += row[x + j] & 0x00FFFFFFu;
                second[j] += first[j];
            }
        }
        for (int j = 0; x < width; ++x, ++j) {
            first[j] += row[x] & 0x00FFFFFFu;
            second[j] += first[j];
        }
    }
}

// Lane j takes count_j pixels of each row; over `rows` rows of `later`, a
// first sum f carried in from above is added to the second sum once per
// pixel of the lane.
void FrameSumsAppend(FrameSums& sums, const FrameSums& later, int width, int rows) {
    for (int j = 0; j < FrameSums::kLanes; ++j) {
        const uint32_t perRow = static_cast<uint32_t>(width / FrameSums::kLanes + (j < width % FrameSums::kLanes ? 1 : 0));
        const uint32_t steps = perRow * static_cast<uint32_t>(rows);
        sums.second[j] += steps * sums.first[j] + later.second[j];
        sums.first[j] += later.first[j];
    }
}
