// Span kernels: the hot loops of the device. Each works on a run of pixels of
// one row and gives exactly the bits of the scalar rules in PixelPipeline.h.
// Three builds of every kernel exist (SSE2, AVX2 and AVX-512); the fastest
// one the CPU supports is chosen once.
#pragma once
#include <cstdint>

#include "platform/d3d8/PixelPipeline.h"

namespace spans {

// Writes `src[0..n)` over `dst[0..n)` with one blend mode.
using BlendFn = void (*)(uint32_t* dst, const uint32_t* src, int n);

// A constant source colour blended over the destination: per channel
// dst = min(255, add + round(dst * mul / 255)).
struct Solid {
    uint16_t add[4] = {};  // B, G, R, X: the source term, precomputed
    uint16_t mul[4] = {};  // B, G, R, X: the destination factor
    uint32_t fill = 0;     // the result when every mul is 0
    enum class Kind { Fill, Blend, Nothing } kind = Kind::Fill;
};
using SolidFn = void (*)(uint32_t* dst, int n, const Solid& solid);
using SolidRectFn = void (*)(uint32_t* dst, int pitch, int w, int h, const Solid& solid);

// The stage's work on texels when every other argument is constant:
// per channel out = round(texel * mul / 255) | add (add is non-zero only where mul is 0).
struct Tint {
    uint16_t mul[4] = {255, 255, 255, 255};  // B, G, R, A
    uint32_t add = 0;
    bool identity = true;
};
using TintFn = void (*)(uint32_t* pixels, int n, const Tint& tint);

// A rectangle of texels onto the same-sized rectangle of pixels, tinted or
// not, in one of the sprite blend modes.
using SpriteFn = void (*)(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int w,
                          int h, const Tint& tint);
// Bilinear samples along a span: pixel i samples (u + i du, v + i dv).
using LinearFn = void (*)(uint32_t* out, int n, const pixel::Sampler& sampler, int64_t u, int64_t v,
                          int64_t du, int64_t dv);

// The texels of texture rows at given columns, the same columns on every
// row: out[r * n + i] = rows[r][columns[i]] for `count` rows.
using GatherFn = void (*)(uint32_t* out, const uint32_t* const* rows, int count,
                          const uint32_t* columns, int n);

enum SpriteMode { kSpriteAlpha, kSpriteAdd, kSpriteCopy, kSpriteModes };

struct Kernels {
    BlendFn copy;         // blending off, or ONE / ZERO
    BlendFn blend[6][6];  // [src factor - 1][dst factor - 1]
    SolidFn solid;
    SolidRectFn solidRect;
    TintFn tint;
    SpriteFn sprite[kSpriteModes][2];  // [mode][tinted]
    LinearFn linear;
    GatherFn gatherRows;
};

// The kernels for this CPU, or those of the set a test chose.
const Kernels& Active();
enum class KernelSet { Best, Sse2, Avx2, Avx512 };
// Whether the CPU can run a set (Best and Sse2 always).
bool CpuRuns(KernelSet set);
// Uses `set` where the CPU runs it, else the best one.
void UseKernelSet(KernelSet set);

// The blend kernel of a mode (factors already normalised).
BlendFn SelectBlend(const pixel::Blend& blend);

// The sprite kernel of a blend mode, or null when the mode has none.
SpriteFn SelectSprite(const pixel::Blend& blend, bool tinted);

// Fills n pixels with one value.
void FillPixels(uint32_t* pixels, int n, uint32_t value);

// Precomputes the constant-source blend of `src` under `blend`.
Solid PrepareSolid(const pixel::Blend& blend, uint32_t src);

// Expresses the stage as a tint of the texel when the diffuse colour is the
// constant `diffuse`; false when it cannot (the stage multiplies the texel by itself).
bool PrepareTint(const pixel::Stage& stage, uint32_t diffuse, Tint* tint);

// The kernel sets, defined in SpansSse2.cpp, SpansAvx2.cpp and SpansAvx512.cpp.
const Kernels& Sse2Kernels();
const Kernels& Avx2Kernels();
const Kernels& Avx512Kernels();

}  // namespace spans
