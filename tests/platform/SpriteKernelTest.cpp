// The sprite kernels of every build the CPU runs give, pixel for pixel, the
// scalar rules: the stage's colour and alpha operations on each texel, then
// the blend. Sources mix runs of transparent, opaque and partly transparent
// texels (so that whole vectors of each kind occur, where the kernels take
// shortcuts) with channels near 0 and 255; tints multiply, replace or keep
// each channel; rectangles of every width around the vector widths (glyph
// widths and heights often), starting anywhere within a cache line, on rows
// with padding that must stay untouched. Untinted, the blend kernels of the
// same modes must agree row by row.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "platform/d3d8/PixelPipeline.h"
#include "platform/d3d8/Spans.h"
#include "KernelBuilds.h"

namespace {

const auto& kBuilds = kKernelBuilds;

struct Mode {
    spans::SpriteMode mode;
    pixel::Blend blend;
    const char* name;
};

const Mode kModes[] = {
    {spans::kSpriteAlpha, {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, "alpha"},
    {spans::kSpriteAdd, {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE}, "add"},
    {spans::kSpriteCopy, {false, D3DBLEND_ONE, D3DBLEND_ZERO}, "copy"},
};

// A channel value, often at or next to the ends of its range.
uint32_t Channel(std::mt19937& random) {
    const uint32_t ends[] = {0, 1, 254, 255};
    const uint32_t r = static_cast<uint32_t>(random());
    return r % 3 == 0 ? ends[(r >> 8) % 4] : (r >> 8) & 0xFFu;
}

uint32_t Colour(std::mt19937& random, uint32_t alpha) {
    return (alpha << 24) | (Channel(random) << 16) | (Channel(random) << 8) | Channel(random);
}

// Texels in runs of one alpha kind; now and then a whole row of one kind.
// The last kind is ink, as one-bit glyphs have it: each texel transparent
// or opaque.
void FillSource(std::mt19937& random, std::vector<uint32_t>& texels, int w, int h, int pitch) {
    for (int y = 0; y < h; ++y) {
        const bool uniformRow = random() % 3 == 0;
        uint32_t kind = static_cast<uint32_t>(random()) % 5;
        int left = uniformRow ? w : 1 + static_cast<int>(random() % 24);
        for (int x = 0; x < pitch; ++x) {
            if (left-- == 0) {
                kind = static_cast<uint32_t>(random()) % 5;
                left = static_cast<int>(random() % 24);
            }
            const uint32_t alpha = kind == 0   ? 0
                                   : kind == 1 ? 255
                                   : kind == 2 ? Channel(random)
                                   : kind == 3 ? 1 + static_cast<uint32_t>(random()) % 254
                                               : (random() & 1) * 255;
            texels[static_cast<size_t>(y) * pitch + x] = Colour(random, alpha);
        }
    }
}

// A stage whose work on the texel is a tint: each channel group the texel,
// the texel times the diffuse colour, or the diffuse colour alone.
pixel::Stage RandomStage(std::mt19937& random) {
    const DWORD ops[] = {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_SELECTARG2};
    pixel::Stage stage;
    stage.textured = true;
    stage.colorOp = ops[random() % 3];
    stage.alphaOp = ops[random() % 3];
    stage.colorArg1 = stage.alphaArg1 = D3DTA_TEXTURE;
    stage.colorArg2 = stage.alphaArg2 = D3DTA_DIFFUSE;
    return stage;
}

TEST(SpriteKernelTest, EveryKernelBuildBlendsAsTheScalarRules) {
    std::mt19937 random(23);
    const uint32_t kGuard = 0x5A5A5A5Au;
    std::vector<uint32_t> source, target, expected;
    for (const KernelBuild& build : kBuilds) {
        if (!spans::CpuRuns(build.set)) {
            continue;
        }
        for (const Mode& mode : kModes) {
            for (int tinted = 0; tinted < 2; ++tinted) {
                SCOPED_TRACE(testing::Message() << build.name << " " << mode.name
                                                << (tinted ? " tinted" : " plain"));
                const spans::SpriteFn kernel = build.get().sprite[mode.mode][tinted];
                ASSERT_NE(kernel, nullptr);
                int failures = 0;
                for (int k = 0; k < 400 && failures == 0; ++k) {
                    pixel::Stage stage;  // untinted: the texel as it is
                    stage.textured = true;
                    stage.colorOp = stage.alphaOp = D3DTOP_SELECTARG1;
                    // Diffuse alpha often 255 (opaque texels stay opaque) or 0.
                    const uint32_t alphas[] = {255, 0, Channel(random)};
                    const uint32_t diffuse = Colour(random, alphas[random() % 3]);
                    if (tinted != 0) {
                        stage = RandomStage(random);
                    }
                    spans::Tint tint;
                    ASSERT_TRUE(spans::PrepareTint(stage, diffuse, &tint));
                    // Often the widths of glyphs and of whole and half
                    // vectors, on as many rows as a glyph has, odd or even.
                    const int kWidths[] = {2, 4, 8, 16, 32};
                    const bool glyphLike = random() % 2 == 0;
                    const int w = glyphLike ? kWidths[random() % std::size(kWidths)]
                                            : 1 + static_cast<int>(random() % 80);
                    const int h = glyphLike ? 1 + static_cast<int>(random() % 17)
                                            : 1 + static_cast<int>(random() % 4);
                    const int srcPitch = w + static_cast<int>(random() % 3);
                    const int dstPitch = w + 1 + static_cast<int>(random() % 3);
                    source.assign(static_cast<size_t>(srcPitch) * h, 0);
                    FillSource(random, source, w, h, srcPitch);
                    // Guard pixels before the rectangle put its first pixel
                    // anywhere within a cache line.
                    const size_t lead = static_cast<size_t>(random() % 16);
                    target.assign(lead + static_cast<size_t>(dstPitch) * h, kGuard);
                    // Back-buffer pixels: their X byte is always 0xFF.
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            target[lead + static_cast<size_t>(y) * dstPitch + x] = Colour(random, 255);
                        }
                    }
                    expected = target;
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            const size_t at = lead + static_cast<size_t>(y) * dstPitch + x;
                            const uint32_t src = pixel::Combine(
                                stage, source[static_cast<size_t>(y) * srcPitch + x], diffuse);
                            expected[at] = pixel::BlendPixel(mode.blend, src, expected[at]);
                        }
                    }
                    // Untinted, the blend kernel of the mode row by row too.
                    std::vector<uint32_t> byRows = target;
                    kernel(target.data() + lead, dstPitch, source.data(), srcPitch, w, h, tint);
                    const spans::BlendFn span =
                        mode.blend.enabled
                            ? build.get().blend[mode.blend.src - 1][mode.blend.dst - 1]
                            : build.get().copy;
                    for (int y = 0; y < h && tinted == 0; ++y) {
                        span(byRows.data() + lead + static_cast<size_t>(y) * dstPitch,
                             source.data() + static_cast<size_t>(y) * srcPitch, w);
                    }
                    for (size_t i = 0; i < target.size() && failures == 0; ++i) {
                        const uint32_t spanPixel = tinted == 0 ? byRows[i] : expected[i];
                        if (target[i] != expected[i] || spanPixel != expected[i]) {
                            const long at = static_cast<long>(i) - static_cast<long>(lead);
                            ADD_FAILURE() << "pixel " << at % dstPitch << ", " << at / dstPitch
                                          << " of " << w << "x" << h << ", diffuse " << std::hex
                                          << diffuse << ": " << target[i] << " (by rows "
                                          << spanPixel << ") for " << expected[i];
                            ++failures;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
