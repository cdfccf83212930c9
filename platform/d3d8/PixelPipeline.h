// What happens to one pixel: texture sampling, the stage-0 colour and alpha
// operations, and blending into the back buffer. The scalar functions here
// are the exact rules; the span kernels (Spans.h) must give the same bits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8.h"

namespace pixel {

// round(x / 255) for x in 0..65025, exactly.
inline uint32_t Div255(uint32_t x) {
    const uint32_t t = x + 128;
    return (t + (t >> 8)) >> 8;
}

inline uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFFu;
}

// round(a * b / 255) per channel of two A8R8G8B8 colours.
inline uint32_t Modulate(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= Div255(Channel(a, shift) * Channel(b, shift)) << shift;
    }
    return out;
}

// Rounds to nearest, halves away from zero (|value| below 2^62), without a
// library call on the draw path.
inline int64_t RoundToInt(double value) {
    int64_t r = static_cast<int64_t>(value);
    const double rest = value - static_cast<double>(r);
    r += rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0;
    return r;
}

// Texture coordinates reach the sampler in texel units with this many
// fraction bits.
constexpr int kTexFrac = 16;
constexpr int64_t kTexOne = int64_t{1} << kTexFrac;
// Point sampling nudges a coordinate by this sliver (1/4096 texel) in the
// direction the texture runs across the primitive, so that a pixel centre
// exactly on a texel edge takes the texel on the primitive's side of it.
constexpr int64_t kPointBias = kTexOne >> 12;

// A texture as the sampler sees it: decoded A8R8G8B8 texels, and how
// coordinates outside it are addressed (wrapped, or clamped to the edge).
struct Sampler {
    const uint32_t* texels = nullptr;
    int pitch = 0;  // in texels
    int width = 0, height = 0;
    uint32_t wmask = 0, hmask = 0;  // width - 1, height - 1 (power-of-two sides)
    bool clampU = false, clampV = false;
    bool operator==(const Sampler&) const = default;
};

// The texel column (row) of a whole texel index under the sampler's addressing.
inline uint32_t AddressU(const Sampler& s, int64_t i) {
    return s.clampU ? static_cast<uint32_t>(i < 0 ? 0 : i > s.wmask ? s.wmask : i)
                    : static_cast<uint32_t>(i) & s.wmask;
}
inline uint32_t AddressV(const Sampler& s, int64_t i) {
    return s.clampV ? static_cast<uint32_t>(i < 0 ? 0 : i > s.hmask ? s.hmask : i)
                    : static_cast<uint32_t>(i) & s.hmask;
}

// The texel at (u, v), already nudged by the caller.
inline uint32_t SamplePoint(const Sampler& s, int64_t u, int64_t v) {
    const uint32_t x = AddressU(s, u >> kTexFrac);
    const uint32_t y = AddressV(s, v >> kTexFrac);
    return s.texels[static_cast<std::size_t>(y) * s.pitch + x];
}

// Spreads the four channels of a colour into 16-bit fields.
inline uint64_t Spread(uint32_t c) {
    uint64_t x = c;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

// Bilinear weights with 8 fraction bits between the four nearest texel
// centres: per channel round(sum of c * w / 65536) with
// w00 = (256 - fx)(256 - fy), w10 = fx (256 - fy), w01 = (256 - fx) fy,
// w11 = fx fy. Computed as (256 - fx) * L + fx * R, L and R being the
// vertical mixes of the left and right texels, two channels per word.
inline uint32_t Bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx,
                       uint32_t fy) {
    constexpr uint64_t kMask = 0x0000FFFF0000FFFFull, kHalf = 0x0000800000008000ull;
    const uint64_t left = Spread(c00) * (256 - fy) + Spread(c01) * fy;  // fields <= 65280
    const uint64_t right = Spread(c10) * (256 - fy) + Spread(c11) * fy;
    const uint64_t even = (left & kMask) * (256 - fx) + (right & kMask) * fx + kHalf;
    const uint64_t odd = ((left >> 16) & kMask) * (256 - fx) + ((right >> 16) & kMask) * fx + kHalf;
    return static_cast<uint32_t>(((even >> 16) & 0xFF) | ((odd >> 8) & 0xFF00) |
                                 ((even >> 32) & 0xFF0000) | ((odd >> 24) & 0xFF000000));
}

inline uint32_t SampleLinear(const Sampler& s, int64_t u, int64_t v) {
    const int64_t tu = u - kTexOne / 2, tv = v - kTexOne / 2;
    const uint32_t x0 = AddressU(s, tu >> kTexFrac), x1 = AddressU(s, (tu >> kTexFrac) + 1);
    const uint32_t y0 = AddressV(s, tv >> kTexFrac), y1 = AddressV(s, (tv >> kTexFrac) + 1);
    const uint32_t fx = static_cast<uint32_t>(tu >> (kTexFrac - 8)) & 0xFFu;
    const uint32_t fy = static_cast<uint32_t>(tv >> (kTexFrac - 8)) & 0xFFu;
    const uint32_t* row0 = s.texels + static_cast<std::size_t>(y0) * s.pitch;
    const uint32_t* row1 = s.texels + static_cast<std::size_t>(y1) * s.pitch;
    return Bilerp(row0[x0], row0[x1], row1[x0], row1[x1], fx, fy);
}

// Stage 0 as validated once per draw.
struct Stage {
    bool textured = false;  // a texture is bound: otherwise the stage passes diffuse through
    DWORD colorOp = D3DTOP_DISABLE, colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_CURRENT;
    DWORD alphaOp = D3DTOP_DISABLE, alphaArg1 = D3DTA_TEXTURE, alphaArg2 = D3DTA_CURRENT;
    uint32_t tfactor = 0xFFFFFFFFu;
    DWORD minFilter = D3DTEXF_POINT, magFilter = D3DTEXF_POINT;
    bool operator==(const Stage&) const = default;
};

inline uint32_t StageArg(DWORD arg, uint32_t texel, uint32_t diffuse, uint32_t tfactor) {
    switch (arg & 0xFu) {
        case D3DTA_TEXTURE:
            return texel;
        case D3DTA_TFACTOR:
            return tfactor;
        default:  // DIFFUSE, and CURRENT, which is the diffuse colour at stage 0
            return diffuse;
    }
}

// One operation (colour or alpha) of stage 0; unsupported operations act as DISABLE.
inline uint32_t StageOp(DWORD op, DWORD arg1, DWORD arg2, uint32_t texel, uint32_t diffuse,
                        uint32_t tfactor) {
    switch (op) {
        case D3DTOP_SELECTARG1:
            return StageArg(arg1, texel, diffuse, tfactor);
        case D3DTOP_SELECTARG2:
            return StageArg(arg2, texel, diffuse, tfactor);
        case D3DTOP_MODULATE:
            return Modulate(StageArg(arg1, texel, diffuse, tfactor),
                            StageArg(arg2, texel, diffuse, tfactor));
        default:
            return diffuse;
    }
}

inline uint32_t Combine(const Stage& stage, uint32_t texel, uint32_t diffuse) {
    if (!stage.textured) {
        return diffuse;
    }
    const uint32_t color =
        StageOp(stage.colorOp, stage.colorArg1, stage.colorArg2, texel, diffuse, stage.tfactor);
    const uint32_t alpha =
        StageOp(stage.alphaOp, stage.alphaArg1, stage.alphaArg2, texel, diffuse, stage.tfactor);
    return (color & 0x00FFFFFFu) | (alpha & 0xFF000000u);
}

// Does the stage read the texel at all?
inline bool ReadsTexture(const Stage& stage) {
    auto uses = [](DWORD op, DWORD a1, DWORD a2) {
        switch (op) {
            case D3DTOP_SELECTARG1:
                return (a1 & 0xFu) == D3DTA_TEXTURE;
            case D3DTOP_SELECTARG2:
                return (a2 & 0xFu) == D3DTA_TEXTURE;
            case D3DTOP_MODULATE:
                return (a1 & 0xFu) == D3DTA_TEXTURE || (a2 & 0xFu) == D3DTA_TEXTURE;
            default:
                return false;
        }
    };
    return stage.textured && (uses(stage.colorOp, stage.colorArg1, stage.colorArg2) ||
                              uses(stage.alphaOp, stage.alphaArg1, stage.alphaArg2));
}

// Blending: enabled or not, with the two factors (unknown factors act as the
// defaults, ONE for the source and ZERO for the destination).
struct Blend {
    bool enabled = false;
    DWORD src = D3DBLEND_ONE, dst = D3DBLEND_ZERO;
    bool operator==(const Blend&) const = default;
};

inline DWORD NormalizeFactor(DWORD factor, DWORD fallback) {
    return factor >= D3DBLEND_ZERO && factor <= D3DBLEND_INVSRCALPHA ? factor : fallback;
}

inline uint32_t Factor(DWORD factor, uint32_t srcChannel, uint32_t srcAlpha) {
    switch (factor) {
        case D3DBLEND_ZERO:
            return 0;
        case D3DBLEND_SRCCOLOR:
            return srcChannel;
        case D3DBLEND_INVSRCCOLOR:
            return 255 - srcChannel;
        case D3DBLEND_SRCALPHA:
            return srcAlpha;
        case D3DBLEND_INVSRCALPHA:
            return 255 - srcAlpha;
        default:  // ONE
            return 255;
    }
}

// The back-buffer pixel after writing `src` over `dst`; its X byte is 0xFF.
inline uint32_t BlendPixel(const Blend& blend, uint32_t src, uint32_t dst) {
    if (!blend.enabled) {
        return src | 0xFF000000u;
    }
    const uint32_t sa = src >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = Channel(src, shift), d = Channel(dst, shift);
        uint32_t r = Div255(s * Factor(blend.src, s, sa)) + Div255(d * Factor(blend.dst, s, sa));
        out |= (r > 255 ? 255 : r) << shift;
    }
    return out;
}

}  // namespace pixel
