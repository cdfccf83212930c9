// The span kernels built for the x86-64 baseline (SSE2).
#include <emmintrin.h>

#include "platform/d3d8/Spans.h"

#define V __m128i
#define LANES 4
#define V_ZERO() _mm_setzero_si128()
#define V_SET16(x) _mm_set1_epi16(static_cast<short>(x))
#define V_SET32(x) _mm_set1_epi32(static_cast<int>(x))
#define V_SET64(x) _mm_set1_epi64x(x)
#define V_LOAD(p) _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
#define V_STORE(p, v) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v)
#define V_LO8(a, z) _mm_unpacklo_epi8(a, z)
#define V_HI8(a, z) _mm_unpackhi_epi8(a, z)
#define V_PACK(a, b) _mm_packus_epi16(a, b)
#define V_ADD16(a, b) _mm_add_epi16(a, b)
#define V_SUB16(a, b) _mm_sub_epi16(a, b)
#define V_MUL16(a, b) _mm_mullo_epi16(a, b)
#define V_MULHI16(a, b) _mm_mulhi_epu16(a, b)
#define V_SRL16(a, n) _mm_srli_epi16(a, n)
#define V_SRL32(a, n) _mm_srli_epi32(a, n)
#define V_OR(a, b) _mm_or_si128(a, b)
#define V_ALPHA16(a) _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF)
#define V_EQ32(a, b) _mm_cmpeq_epi32(a, b)
#define V_MASK(a) static_cast<uint32_t>(_mm_movemask_epi8(a))
#define MASK_ALL 0xFFFFu

#include "platform/d3d8/SpanKernels.inc"

const spans::Kernels& spans::Sse2Kernels() {
    static const Kernels kernels = MakeKernels();
    return kernels;
}
