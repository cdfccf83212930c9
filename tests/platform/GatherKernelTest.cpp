// The row gather of every kernel build the CPU runs picks exactly the texel
// of each column on each row, for the columns a scaled rectangle samples: stepped at any
// rate from far below one texel per pixel to several, forwards and mirrored,
// wrapped around the row's end or clamped to its edges, and starting
// anywhere, up to the row's last texel. Rows are allocated to their exact
// width, so a read past the end shows under the address sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/d3d8/Spans.h"
#include "KernelBuilds.h"

namespace {

enum class Columns { Stepped, Mirrored, Wrapped, Clamped, Scattered };

// The columns of n pixels across a row `width` texels wide.
std::vector<uint32_t> MakeColumns(std::mt19937& random, Columns kind, int width, int n) {
    // Texels per pixel in 1/65536: from 1/20 to 3, often near 1 and 2, where
    // a vector's columns span just under or just over what one load holds.
    const int64_t steps[] = {65536, 65536 * 2, 65536 - 1, 65536 * 2 + 1, 32768, 65536 * 3};
    const int64_t step = random() % 2 == 0 ? steps[random() % 6]
                                           : 3277 + static_cast<int64_t>(random() % (65536 * 3));
    std::vector<uint32_t> columns(static_cast<size_t>(n));
    const int64_t start = static_cast<int64_t>(random() % (static_cast<uint32_t>(width) * 65536u));
    for (int i = 0; i < n; ++i) {
        const int64_t at = start + step * i;
        switch (kind) {
            case Columns::Stepped:
                columns[i] = static_cast<uint32_t>(std::min<int64_t>(at >> 16, width - 1));
                break;
            case Columns::Mirrored:
                columns[i] = static_cast<uint32_t>(std::max<int64_t>((start - step * i) >> 16, 0));
                break;
            case Columns::Wrapped:
                columns[i] = static_cast<uint32_t>((at >> 16) % width);
                break;
            case Columns::Clamped:
                columns[i] = static_cast<uint32_t>(std::clamp<int64_t>((at >> 16) - width / 2, 0, width - 1));
                break;
            case Columns::Scattered:
                columns[i] = static_cast<uint32_t>(random() % static_cast<uint32_t>(width));
                break;
        }
    }
    // Now and then the run ends exactly on the row's last texel.
    if (kind == Columns::Stepped && random() % 3 == 0) {
        const uint32_t shift = static_cast<uint32_t>(width - 1) - columns.back();
        for (uint32_t& c : columns) {
            c += shift;
        }
    }
    return columns;
}

TEST(GatherKernelTest, EveryKernelBuildPicksTheTexelOfEachColumnOnEveryRow) {
    std::mt19937 random(41);
    const Columns kinds[] = {Columns::Stepped, Columns::Mirrored, Columns::Wrapped, Columns::Clamped,
                             Columns::Scattered};
    for (const KernelBuild& build : kKernelBuilds) {
        if (!spans::CpuRuns(build.set)) {
            continue;
        }
        SCOPED_TRACE(build.name);
        int failures = 0;
        for (int k = 0; k < 3000 && failures == 0; ++k) {
            const Columns kind = kinds[k % 5];
            const int width = random() % 4 == 0 ? 1 + static_cast<int>(random() % 8)
                                                : 1 + static_cast<int>(random() % 300);
            const int n = 1 + static_cast<int>(random() % 90);
            // A few texture rows, each its own allocation; the rows to
            // gather among them in any order, some more than once.
            const int textureRows = 1 + static_cast<int>(random() % 4);
            std::vector<std::unique_ptr<uint32_t[]>> texture;
            for (int t = 0; t < textureRows; ++t) {
                texture.emplace_back(new uint32_t[static_cast<size_t>(width)]);
                for (int x = 0; x < width; ++x) {
                    texture.back()[x] = static_cast<uint32_t>(random());
                }
            }
            const int count = 1 + static_cast<int>(random() % 6);
            std::vector<const uint32_t*> rows(static_cast<size_t>(count));
            for (const uint32_t*& row : rows) {
                row = texture[random() % textureRows].get();
            }
            const std::vector<uint32_t> columns = MakeColumns(random, kind, width, n);
            // One guard pixel past the rows must stay as it is.
            const size_t total = static_cast<size_t>(count) * n;
            std::vector<uint32_t> out(total + 1, 0xA5A5A5A5u);
            build.get().gatherRows(out.data(), rows.data(), count, columns.data(), n);
            for (size_t i = 0; i < total && failures == 0; ++i) {
                const uint32_t column = columns[i % n];
                if (out[i] != rows[i / n][column]) {
                    ADD_FAILURE() << "pixel " << i % n << " of " << n << " on row " << i / n << " of "
                                  << count << ", column " << column << " of " << width << ", kind "
                                  << static_cast<int>(kind);
                    ++failures;
                }
            }
            EXPECT_EQ(out[total], 0xA5A5A5A5u) << "past " << count << " rows of " << n;
        }
    }
}

}  // namespace
