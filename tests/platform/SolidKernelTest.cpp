// The constant-colour kernels of every build the CPU runs give, pixel for
// pixel, the scalar blend of the colour over each destination pixel: every
// pair of blend factors and blending off, source alphas on both sides of
// 128 (where the kernels pick a different multiply), channels near 0 and 255,
// rectangles of every width around the vector widths starting at every
// position within a cache line, on rows with padding that must stay untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/d3d8/PixelPipeline.h"
#include "platform/d3d8/Spans.h"
#include "KernelBuilds.h"

namespace {

// A channel value, often at or next to the ends of its range or of its halves.
uint32_t Channel(std::mt19937& random) {
    const uint32_t ends[] = {0, 1, 127, 128, 254, 255};
    const uint32_t r = static_cast<uint32_t>(random());
    return r % 3 == 0 ? ends[(r >> 8) % 6] : (r >> 8) & 0xFFu;
}

uint32_t Colour(std::mt19937& random) {
    return (Channel(random) << 24) | (Channel(random) << 16) | (Channel(random) << 8) |
           Channel(random);
}

// The source colour and blend of one case, and which of the kernel's
// multiplies they take: every destination factor below 128 or not.
struct Case {
    pixel::Blend blend;
    uint32_t colour;
    spans::Solid solid;
    bool smallFactors;
};

Case RandomCase(std::mt19937& random) {
    Case c;
    c.blend.enabled = random() % 8 != 0;
    c.blend.src = static_cast<DWORD>(1 + random() % 6);
    c.blend.dst = static_cast<DWORD>(1 + random() % 6);
    c.colour = Colour(random);
    c.solid = spans::PrepareSolid(c.blend, c.colour);
    c.smallFactors = c.solid.mul[0] < 128 && c.solid.mul[1] < 128 && c.solid.mul[2] < 128;
    return c;
}

TEST(SolidKernelTest, EveryKernelBuildBlendsAsTheScalarRule) {
    std::mt19937 random(31);
    const uint32_t kGuard = 0x5A5A5A5Au;
    constexpr int kLine = 16;  // pixels in a 64-byte cache line
    std::vector<uint32_t> storage, expected;
    for (const KernelBuild& build : kKernelBuilds) {
        if (!spans::CpuRuns(build.set)) {
            continue;
        }
        SCOPED_TRACE(build.name);
        const spans::Kernels& kernels = build.get();
        int kinds[3] = {}, small = 0, large = 0, failures = 0;
        for (int k = 0; k < 3000 && failures == 0; ++k) {
            const Case c = RandomCase(random);
            ++kinds[static_cast<int>(c.solid.kind)];
            if (c.solid.kind == spans::Solid::Kind::Blend) {
                ++(c.smallFactors ? small : large);
            }
            const int w = 1 + static_cast<int>(random() % 80);
            const int h = 1 + static_cast<int>(random() % 3);
            const int pitch = w + 1 + static_cast<int>(random() % 3);
            // The first pixel at any place in a cache line.
            storage.assign(static_cast<size_t>(pitch) * h + 2 * kLine, kGuard);
            const uintptr_t address = reinterpret_cast<uintptr_t>(storage.data());
            const size_t aligned = ((64 - address % 64) % 64) / 4;
            const size_t first = aligned + random() % kLine;
            uint32_t* const target = storage.data() + first;
            // Back-buffer pixels: their X byte is always 0xFF.
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    target[y * pitch + x] = Colour(random) | 0xFF000000u;
                }
            }
            std::vector<uint32_t> bySpans = storage;
            expected = storage;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    uint32_t& pixel = expected[first + static_cast<size_t>(y) * pitch + x];
                    pixel = pixel::BlendPixel(c.blend, c.colour, pixel);
                }
            }
            kernels.solidRect(target, pitch, w, h, c.solid);
            for (int y = 0; y < h; ++y) {
                kernels.solid(bySpans.data() + first + static_cast<size_t>(y) * pitch, w, c.solid);
            }
            for (size_t i = 0; i < storage.size() && failures == 0; ++i) {
                if (storage[i] != expected[i] || bySpans[i] != expected[i]) {
                    const long at = static_cast<long>(i) - static_cast<long>(first);
                    ADD_FAILURE() << "pixel " << at % pitch << ", " << at / pitch << " of " << w
                                  << "x" << h << ", colour " << std::hex << c.colour << " blend "
                                  << c.blend.enabled << " " << c.blend.src << " " << c.blend.dst
                                  << ": " << storage[i] << " (by spans " << bySpans[i] << ") for "
                                  << expected[i];
                    ++failures;
                }
            }
        }
        // Every kind of constant, and both multiplies of the blend, were tried.
        EXPECT_GT(kinds[static_cast<int>(spans::Solid::Kind::Fill)], 100);
        EXPECT_GT(kinds[static_cast<int>(spans::Solid::Kind::Nothing)], 20);
        EXPECT_GT(small, 300);
        EXPECT_GT(large, 300);
    }
}

}  // namespace
