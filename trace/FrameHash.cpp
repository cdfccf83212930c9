#include "trace/FrameHash.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DISPLAY_HASH_AVX2 1
#endif

namespace trace {

namespace {

constexpr int kLanes = 8;

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

#if defined(DISPLAY_HASH_AVX2)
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

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

}  // namespace

// Two running sums per lane, modulo 2^32 (pixel x of a row goes to lane
// x mod 8): the first adds each colour, the second adds the first after
// every pixel, so the position of every pixel counts. Reading the frame is
// most of the cost: a few instructions for eight pixels. The 16 sums are
// mixed into 64 bits at the end.
uint64_t FrameHash(const uint32_t* pixels, int width, int height, int pitch) {
    uint32_t first[kLanes] = {}, second[kLanes] = {};
#if defined(DISPLAY_HASH_AVX2)
    const bool avx2 = HasAvx2();
#endif
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                                static_cast<size_t>(y) * static_cast<size_t>(pitch));
        int x = 0;
#if defined(DISPLAY_HASH_AVX2)
        if (avx2) x = SumsAvx2(row, width, first, second);
#endif
#if defined(__SSE2__)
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
    uint64_t h = Mix(static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height));
    for (int j = 0; j < kLanes; ++j) {
        h = Mix(h ^ (static_cast<uint64_t>(first[j]) << 32 | second[j])) + 0x9E3779B97F4A7C15ull;
    }
    return h;
}

}  // namespace trace
