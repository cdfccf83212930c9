// Choosing the span kernels and preparing their constants once per draw.
#include "platform/d3d8/Spans.h"

namespace spans {
namespace {

// Keeps one kernel table for the whole process and turns a draw's blend and texture state into
// what those kernels take. The table is settled on first use, or by an explicit choice, and the
// selectors and fills all read it through one shared pointer. Constant inputs are folded
// beforehand into a multiplier and an addend per channel, so the per-pixel loops need not look at
// the state again.
const Kernels* KernelsOf(KernelSet set) {
    switch (set) {
        case KernelSet::Sse2:
            return &Sse2Kernels();
        case KernelSet::Avx2:
            return &Avx2Kernels();
        case KernelSet::Avx512:
            return &Avx512Kernels();
        default:
            // Widest set first: CPUs with AVX-512 have AVX2 as well, so the opposite order would
            // never reach the wider kernels.
            return CpuRuns(KernelSet::Avx512) ? &Avx512Kernels()
                   : CpuRuns(KernelSet::Avx2) ? &Avx2Kernels()
                                              : &Sse2Kernels();
    }
}

// Null until Active or UseKernelSet sets it. Function pointers selected before a later
// UseKernelSet still belong to the earlier set.
const Kernels* g_active = nullptr;

}  // namespace

bool CpuRuns(KernelSet set) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // Both features are required because the AVX-512 kernels are compiled for F and BW together.
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    switch (set) {
        case KernelSet::Avx2:
            return avx2;
        case KernelSet::Avx512:
            return avx512;
        default:
            return true;
    }
}

const Kernels& Active() {
    if (g_active == nullptr) {
        g_active = KernelsOf(KernelSet::Best);
    }
    return *g_active;
}

void UseKernelSet(KernelSet set) {
    // KernelsOf returns a named set without asking the CPU, so the check has to come first.
    g_active = KernelsOf(CpuRuns(set) ? set : KernelSet::Best);
}

BlendFn SelectBlend(const pixel::Blend& blend) {
    const Kernels& k = Active();
    if (!blend.enabled) {
        return k.copy;
    }
    // Direct3D numbers its blend factors from 1, hence the - 1: SRCALPHA (5) with INVSRCALPHA (6)
    // reads blend[4][5]. Both factors must lie in 1..6.
    return k.blend[blend.src - 1][blend.dst - 1];
}

SpriteFn SelectSprite(const pixel::Blend& blend, bool tinted) {
    const Kernels& k = Active();
    const int t = tinted ? 1 : 0;
    if (!blend.enabled || (blend.src == D3DBLEND_ONE && blend.dst == D3DBLEND_ZERO)) {
        return k.sprite[kSpriteCopy][t];
    }
    if (blend.src == D3DBLEND_SRCALPHA && blend.dst == D3DBLEND_INVSRCALPHA) {
        return k.sprite[kSpriteAlpha][t];
    }
    if (blend.src == D3DBLEND_SRCALPHA && blend.dst == D3DBLEND_ONE) {
        return k.sprite[kSpriteAdd][t];
    }
    return nullptr;
}

void FillPixels(uint32_t* pixels, int n, uint32_t value) {
    Solid solid;
    solid.kind = Solid::Kind::Fill;
    // Stored as given, top byte included, whereas PrepareSolid forces that byte to 255.
    solid.fill = value;
    Active().solid(pixels, n, solid);
}

Solid PrepareSolid(const pixel::Blend& blend, uint32_t src) {
    Solid solid;
    if (!blend.enabled) {
        solid.kind = Solid::Kind::Fill;
        solid.fill = src | 0xFF000000u;
        return solid;
    }
    const uint32_t sa = src >> 24;
    bool anyMul = false, allKeep = true;
    uint32_t fill = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const uint32_t s = pixel::Channel(src, c * 8);
        const uint32_t add = pixel::Div255(s * pixel::Factor(blend.src, s, sa));
        const uint32_t mul = pixel::Factor(blend.dst, s, sa);
        solid.add[c] = static_cast<uint16_t>(add);
        solid.mul[c] = static_cast<uint16_t>(mul);
        anyMul = anyMul || mul != 0;
        allKeep = allKeep && mul == 255 && add == 0;
        // Clamped so that a large term can't spill into the next channel's byte.
        fill |= (add > 255 ? 255 : add) << (c * 8);
    }
    solid.add[3] = 0;
    solid.mul[3] = 0;
    solid.fill = fill;
    // allKeep is tested first because its multipliers of 255 also set anyMul. A source with alpha
    // 0 under SRCALPHA / INVSRCALPHA gives add 0 and mul 255 in each channel, hence Nothing; with
    // alpha 255 every mul is 0, hence Fill.
    solid.kind = allKeep ? Solid::Kind::Nothing : anyMul ? Solid::Kind::Blend : Solid::Kind::Fill;
    return solid;
}

namespace {

// One channel group (colour or alpha) of the stage as mul/add, or false.
bool OpAsTint(DWORD op, DWORD arg1, DWORD arg2, uint32_t diffuse, uint32_t tfactor, int firstShift,
              int lastShift, Tint* tint) {
    // Passes 0 as the texel, so it may be used only on arguments that isTexture has ruled out.
    auto constant = [&](DWORD arg) { return pixel::StageArg(arg, 0, diffuse, tfactor); };
    auto isTexture = [](DWORD arg) { return (arg & 0xFu) == D3DTA_TEXTURE; };
    for (int shift = firstShift; shift <= lastShift; shift += 8) {
        const int lane = shift / 8;
        uint32_t mul = 0, add = 0;
        switch (op) {
            case D3DTOP_SELECTARG1:
            case D3DTOP_SELECTARG2: {
                const DWORD arg = op == D3DTOP_SELECTARG1 ? arg1 : arg2;
                if (isTexture(arg)) {
                    mul = 255;
                } else {
                    add = pixel::Channel(constant(arg), shift);
                }
                break;
            }
            case D3DTOP_MODULATE:
                if (isTexture(arg1) && isTexture(arg2)) {
                    return false;
                } else if (isTexture(arg1) || isTexture(arg2)) {
                    mul = pixel::Channel(constant(isTexture(arg1) ? arg2 : arg1), shift);
                } else {
                    add = pixel::Div255(pixel::Channel(constant(arg1), shift) *
                                        pixel::Channel(constant(arg2), shift));
                }
                break;
            default:
                // Any other operation, D3DTOP_DISABLE included, yields the diffuse channel and
                // ignores the texel.
                add = pixel::Channel(diffuse, shift);
                break;
        }
        tint->mul[lane] = static_cast<uint16_t>(mul);
        // ORed in, so add must start at 0 and each channel be visited once.
        tint->add |= add << shift;
        if (mul != 255 || add != 0) {
            tint->identity = false;
        }
    }
    return true;
}

}  // namespace

// Colour fills lanes 0 to 2 and alpha lane 3 of the same tint, and identity survives only if all
// four leave the texel unchanged. Texture modulated by diffuse 0xFF8040FF in both groups gives mul
// {255, 64, 128, 255} and add 0. After false the tint may be half filled and must not be used.
bool PrepareTint(const pixel::Stage& stage, uint32_t diffuse, Tint* tint) {
    *tint = Tint{};
    tint->add = 0;
    return OpAsTint(stage.colorOp, stage.colorArg1, stage.colorArg2, diffuse, stage.tfactor, 0, 16,
                    tint) &&
           OpAsTint(stage.alphaOp, stage.alphaArg1, stage.alphaArg2, diffuse, stage.tfactor, 24, 24,
                    tint);
}

}  // namespace spans
