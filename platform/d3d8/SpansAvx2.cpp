// The span kernels built for AVX2, used when the CPU has it.
#include <immintrin.h>

#include "platform/d3d8/Spans.h"

#pragma GCC push_options
#pragma GCC target("avx2")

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
#define V_SRL32(a, n) _mm256_srli_epi32(a, n)
#define V_OR(a, b) _mm256_or_si256(a, b)
#define V_ALPHA16(a) _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF)
#define V_EQ32(a, b) _mm256_cmpeq_epi32(a, b)
#define V_MASK(a) static_cast<uint32_t>(_mm256_movemask_epi8(a))
#define MASK_ALL 0xFFFFFFFFu

#include "platform/d3d8/SpanKernels.inc"

const spans::Kernels& spans::Avx2Kernels() {
    static const Kernels kernels = MakeKernels();
    return kernels;
}

#pragma GCC pop_options
