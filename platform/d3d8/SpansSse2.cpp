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
#define V_SLL16(a, n) _mm_slli_epi16(a, n)
#define V_AND(a, b) _mm_and_si128(a, b)
#define V_ADDS8(a, b) _mm_adds_epu8(a, b)
#define V_ALPHA_PAIR(a) _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xF5), 0xF5)
#define V_NONE_SET(a, m) \
    (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(a, m), _mm_setzero_si128())) == 0xFFFF)
#define V_ALL_SET(a, m) (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(a, m), m)) == 0xFFFF)
#define V_XOR(a, b) _mm_xor_si128(a, b)
#define V_LOAD_PART(p, n) LoadPart(p, n)
#define V_STORE_PART(p, v, n) StorePart(p, v, n)
#define V_SRL32(a, n) _mm_srli_epi32(a, n)
#define V_OR(a, b) _mm_or_si128(a, b)
#define V_ALPHA16(a) _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF)
#define V_EQ32(a, b) _mm_cmpeq_epi32(a, b)
#define V_MASK(a) static_cast<uint32_t>(_mm_movemask_epi8(a))
#define MASK_ALL 0xFFFFu

namespace {

// The first n (below 4) pixels at p, the other lanes zero; and their store.
inline __m128i LoadPart(const uint32_t* p, int n) {
    alignas(16) uint32_t part[4] = {};
    for (int k = 0; k < n; ++k) {
        part[k] = p[k];
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(part));
}
inline void StorePart(uint32_t* p, __m128i v, int n) {
    alignas(16) uint32_t part[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), v);
    for (int k = 0; k < n; ++k) {
        p[k] = part[k];
    }
}

// pixel::SampleLinear with the weighing done on 16-bit lanes (SSE2, the
// x86-64 baseline): the same sums, so the same bits.
inline uint32_t SampleLinearSse2(const pixel::Sampler& s, int64_t u, int64_t v) {
    const int64_t tu = u - pixel::kTexOne / 2, tv = v - pixel::kTexOne / 2;
    const uint32_t x0 = pixel::AddressU(s, tu >> pixel::kTexFrac);
    const uint32_t x1 = pixel::AddressU(s, (tu >> pixel::kTexFrac) + 1);
    const uint32_t y0 = pixel::AddressV(s, tv >> pixel::kTexFrac);
    const uint32_t y1 = pixel::AddressV(s, (tv >> pixel::kTexFrac) + 1);
    const int fx = static_cast<int>(static_cast<uint32_t>(tu >> (pixel::kTexFrac - 8)) & 0xFFu);
    const int fy = static_cast<int>(static_cast<uint32_t>(tv >> (pixel::kTexFrac - 8)) & 0xFFu);
    const uint32_t* row0 = s.texels + static_cast<size_t>(y0) * s.pitch;
    const uint32_t* row1 = s.texels + static_cast<size_t>(y1) * s.pitch;
    const __m128i top = _mm_set_epi32(0, 0, static_cast<int>(row0[x1]), static_cast<int>(row0[x0]));
    const __m128i bottom =
        _mm_set_epi32(0, 0, static_cast<int>(row1[x1]), static_cast<int>(row1[x0]));
    const __m128i zero = _mm_setzero_si128();
    // Left and right texels mixed vertically: at most 65280 per lane.
    const __m128i mixed = _mm_add_epi16(
        _mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), _mm_set1_epi16(static_cast<short>(256 - fy))),
        _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), _mm_set1_epi16(static_cast<short>(fy))));
    const short wl = static_cast<short>(256 - fx), wr = static_cast<short>(fx);
    const __m128i weights = _mm_set_epi16(wr, wr, wr, wr, wl, wl, wl, wl);
    const __m128i lo = _mm_mullo_epi16(mixed, weights), hi = _mm_mulhi_epu16(mixed, weights);
    __m128i sum = _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
    sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(32768)), 16);
    sum = _mm_packs_epi32(sum, sum);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
}

void LinearSpan(uint32_t* out, int n, const pixel::Sampler& sampler, int64_t u, int64_t v,
                int64_t du, int64_t dv) {
    for (int i = 0; i < n; ++i, u += du, v += dv) {
        out[i] = SampleLinearSse2(sampler, u, v);
    }
}

void GatherRows(uint32_t* out, const uint32_t* const* rows, int count, const uint32_t* columns,
                int n) {
    for (int r = 0; r < count; ++r, out += n) {
        const uint32_t* const row = rows[r];
        for (int i = 0; i < n; ++i) {
            out[i] = row[columns[i]];
        }
    }
}

}  // namespace

#include "platform/d3d8/SpanKernels.inc"

const spans::Kernels& spans::Sse2Kernels() {
    static const Kernels kernels = MakeKernels();
    return kernels;
}
