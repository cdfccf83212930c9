// Bilinear spans from every kernel build the CPU runs give, pixel for pixel,
// the scalar sampling rule: spans wholly inside the texture (where the
// kernels fetch neighbouring texels together), spans crossing its edges
// clamped or wrapped, magnified, minified and rotated steps, every length
// around the vector widths, and rows with padding beyond the texture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "platform/d3d8/PixelPipeline.h"
#include "platform/d3d8/Spans.h"
#include "KernelBuilds.h"

namespace {

const auto& kBuilds = kKernelBuilds;

struct Texture {
    std::vector<uint32_t> texels;
    pixel::Sampler sampler;
};

Texture MakeTexture(std::mt19937& random, int w, int h, int pad, bool clampU, bool clampV) {
    Texture t;
    const int pitch = w + pad;
    t.texels.resize(static_cast<size_t>(pitch) * h);
    for (uint32_t& texel : t.texels) {
        texel = static_cast<uint32_t>(random());
    }
    // Texels near 0 and 255 in every channel, where rounding and saturation bite.
    for (size_t i = 0; i < t.texels.size(); i += 7) {
        t.texels[i] = (i & 8) != 0 ? 0xFFFFFFFFu : 0x00000000u;
    }
    t.sampler.texels = t.texels.data();
    t.sampler.pitch = pitch;
    t.sampler.width = w;
    t.sampler.height = h;
    t.sampler.wmask = static_cast<uint32_t>(w - 1);
    t.sampler.hmask = static_cast<uint32_t>(h - 1);
    t.sampler.clampU = clampU;
    t.sampler.clampV = clampV;
    return t;
}

// How the start and steps of a span are chosen.
enum class Span { Inside, CrossingEdges, Far };

// Reports the first differing pixel of each kernel build over random spans,
// and marks the build in `failed` (bit i for kBuilds[i]).
void CheckSpans(const pixel::Sampler& s, Span kind, std::mt19937& random, int spansToDraw, unsigned& failed) {
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    auto fixed = [](double texels) { return static_cast<int64_t>(texels * pixel::kTexOne); };
    std::vector<uint32_t> expected(160), actual(160);
    for (int k = 0; k < spansToDraw; ++k) {
        const int n = 1 + static_cast<int>(random() % 70);
        // Steps of magnified (|d| < 1), natural and minified quads at any angle.
        const double scale = k % 3 == 0 ? uniform(0.1, 1.0) : k % 3 == 1 ? 1.0 : uniform(1.0, 3.0);
        const double angle = k % 4 == 0 ? 0.0 : uniform(0, 6.2832);
        double du = scale * std::cos(angle), dv = scale * std::sin(angle);
        double u0 = 0, v0 = 0;
        if (kind == Span::Inside) {
            // Every sample's four texels inside the texture: centres between
            // 0.5 and size - 0.5 along the whole span.
            const double w = s.width, h = s.height;
            const double spanU = std::abs(du) * (n - 1), spanV = std::abs(dv) * (n - 1);
            if (w - 1 <= spanU || h - 1 <= spanV) {
                du = dv = 0;
            }
            const double freeU = w - 1 - std::abs(du) * (n - 1), freeV = h - 1 - std::abs(dv) * (n - 1);
            u0 = 0.5 + uniform(0, freeU) + (du < 0 ? -du * (n - 1) : 0);
            v0 = 0.5 + uniform(0, freeV) + (dv < 0 ? -dv * (n - 1) : 0);
        } else if (kind == Span::CrossingEdges) {
            u0 = uniform(-2.0, s.width + 2.0);
            v0 = uniform(-2.0, s.height + 2.0);
        } else {
            u0 = uniform(-20000, 20000);
            v0 = uniform(-20000, 20000);
        }
        const int64_t u = fixed(u0), v = fixed(v0), stepU = fixed(du), stepV = fixed(dv);
        for (int i = 0; i < n; ++i) {
            expected[static_cast<size_t>(i)] = pixel::SampleLinear(s, u + stepU * i, v + stepV * i);
        }
        for (unsigned b = 0; b < std::size(kBuilds); ++b) {
            const KernelBuild& build = kBuilds[b];
            if (!spans::CpuRuns(build.set) || (failed & (1u << b)) != 0) {
                continue;
            }
            // Pixels beyond the span stay as they were.
            actual.assign(actual.size(), 0x5A5A5A5Au);
            build.get().linear(actual.data(), n, s, u, v, stepU, stepV);
            for (int i = 0; i < static_cast<int>(actual.size()); ++i) {
                const uint32_t want = i < n ? expected[static_cast<size_t>(i)] : 0x5A5A5A5Au;
                if (actual[static_cast<size_t>(i)] != want) {
                    ADD_FAILURE() << build.name << " pixel " << i << " of " << n << ", u " << u
                                  << " v " << v << " du " << stepU << " dv " << stepV << ": "
                                  << std::hex << actual[static_cast<size_t>(i)] << " for " << want;
                    failed |= 1u << b;
                    break;
                }
            }
        }
    }
}

TEST(LinearSpanTest, EveryKernelBuildSamplesAsTheScalarRule) {
    struct Case {
        int w, h, pad;
        bool clampU, clampV;
    };
    const Case cases[] = {
        {64, 64, 0, true, true},  {64, 64, 0, false, false}, {64, 64, 3, true, false},
        {16, 32, 0, false, true}, {512, 8, 0, true, true},   {256, 256, 5, false, false},
        {2, 2, 0, true, true},    {2, 8, 1, false, false},   {1, 1, 0, true, false},
        {1, 4, 0, false, true},
    };
    std::mt19937 random(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pad " << c.pad << " clamp "
                                        << c.clampU << c.clampV);
        const Texture t = MakeTexture(random, c.w, c.h, c.pad, c.clampU, c.clampV);
        unsigned failed = 0;
        CheckSpans(t.sampler, Span::Inside, random, 300, failed);
        CheckSpans(t.sampler, Span::CrossingEdges, random, 300, failed);
        if (!c.clampU && !c.clampV) {
            // Wrapped coordinates far from the texture (clamped ones are
            // kept near it by the rasterizer).
            CheckSpans(t.sampler, Span::Far, random, 100, failed);
        }
    }
}

}  // namespace
