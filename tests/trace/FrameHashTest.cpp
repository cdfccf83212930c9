// The frame hash stored in traces: every way of reading the frame gives the
// value of the rule (two sums per lane x mod 8, modulo 2^32, over the colour
// bits of each pixel, row by row), whatever the width, the padding and the
// top bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "trace/FrameHash.h"

namespace {

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

uint64_t ModelHash(const std::vector<uint32_t>& pixels, int width, int height, int stride) {
    uint32_t first[8] = {}, second[8] = {};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            first[x % 8] += pixels[static_cast<size_t>(y) * stride + x] & 0x00FFFFFFu;
            second[x % 8] += first[x % 8];
        }
    }
    uint64_t h = Mix(static_cast<uint64_t>(width) << 32 | static_cast<uint32_t>(height));
    for (int j = 0; j < 8; ++j) h = Mix(h ^ (static_cast<uint64_t>(first[j]) << 32 | second[j])) + 0x9E3779B97F4A7C15ull;
    return h;
}

TEST(FrameHash, EveryWayGivesTheRulesValue) {
    struct Size {
        int width, height, padding;  // padding in pixels at each row's end
    };
    // Widths around the 8-, 32- and 64-pixel steps of the wide ways, one
    // that takes many of them, and rows with padding.
    const Size sizes[] = {{1, 1, 0},  {7, 3, 1},   {8, 2, 0},   {31, 5, 3},  {32, 4, 0},   {33, 4, 7},
                          {40, 3, 0}, {63, 2, 1},  {64, 3, 0},  {96, 2, 0},  {100, 3, 28}, {129, 2, 0},
                          {800, 6, 0}, {800, 4, 16}, {1024, 3, 0}};
    const trace::HashWay ways[] = {trace::HashWay::kWidest, trace::HashWay::kPlain, trace::HashWay::kSse2,
                                   trace::HashWay::kAvx2, trace::HashWay::kAvx512};
    std::mt19937 random(7);
    for (const Size& size : sizes) {
        const int stride = size.width + size.padding;
        // Values near the top of the range make the sums wrap.
        for (uint32_t base : {0u, 0xFFFFFF00u}) {
            std::vector<uint32_t> pixels(static_cast<size_t>(stride) * size.height);
            for (uint32_t& p : pixels) p = base | (random() & (base != 0 ? 0xFFu : 0xFFFFFFFFu)) | (random() & 0xFF000000u);
            const uint64_t expected = ModelHash(pixels, size.width, size.height, stride);
            for (trace::HashWay way : ways) {
                EXPECT_EQ(trace::FrameHash(pixels.data(), size.width, size.height, stride * 4, way), expected)
                    << size.width << "x" << size.height << " padding " << size.padding << " way " << static_cast<int>(way);
            }
        }
    }
}

TEST(FrameHash, SeesEveryPixelsPlaceAndColourButNotItsTopByte) {
    const int width = 800, height = 4;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF102030u);
    const uint64_t plain = trace::FrameHash(pixels.data(), width, height, width * 4);
    for (size_t at : {size_t{0}, size_t{5}, size_t{799}, size_t{800}, size_t{1600 + 37}, pixels.size() - 1}) {
        std::vector<uint32_t> changed = pixels;
        changed[at] ^= 0x00000100u;
        EXPECT_NE(trace::FrameHash(changed.data(), width, height, width * 4), plain) << "colour at " << at;
        changed = pixels;
        changed[at] = 0x00102030u;
        EXPECT_EQ(trace::FrameHash(changed.data(), width, height, width * 4), plain) << "top byte at " << at;
    }
    // Two pixels of one lane swapped between rows: the same colours, other places.
    std::vector<uint32_t> swapped = pixels;
    swapped[8] = 0xFF112233u;
    std::vector<uint32_t> moved = pixels;
    moved[800 + 8] = 0xFF112233u;
    EXPECT_NE(trace::FrameHash(swapped.data(), width, height, width * 4),
              trace::FrameHash(moved.data(), width, height, width * 4));
}

}  // namespace
