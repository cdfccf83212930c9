// Scaled text under linear filtering against a model of the exact mapping: a
// glyph of `cell` texels drawn over dw pixels from dx samples, at pixel centre
// X, s = (X - dx + 0.5) * cell / dw (the same down the glyph), bilinearly,
// with every texel outside the glyph as transparent as an empty texel of it.
// The cache cells around the glyph hold fully inked glyphs throughout.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "TestFonts.h"
#include "support/ModuleFixture.h"
#include "text/GlyphCache.h"

namespace {

constexpr unsigned kTarget = 0xD7A2;  // the glyph drawn scaled: a pattern of ink and gaps

// Fonts in which every cell is fully inked but the target's.
class ScaledTextModel : public DisplayTest {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir.File("res").c_str(), 0755), 0);
        fonts[0][0] = WriteFont("GBK12.bmp", 12, 1);
        fonts[0][1] = WriteFont("GBK16.bmp", 16, 1);
        fonts[1][0] = WriteFont("GBK12Y.bmp", 12, 4);
        fonts[1][1] = WriteFont("GBK16Y.bmp", 16, 4);
        char* cwd = getcwd(nullptr, 0);
        ASSERT_NE(cwd, nullptr);
        oldDir = cwd;
        free(cwd);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        DisplayTest::SetUp();
    }
    void TearDown() override {
        DisplayTest::TearDown();
        ASSERT_EQ(chdir(oldDir.c_str()), 0);
    }
    TestFontFile WriteFont(const char* name, int size, int bits) {
        TestFontFile font(size, bits);
        std::fill(font.ink.begin(), font.ink.end(), static_cast<uint8_t>(bits == 1 ? 1 : 15));
        font.PatternCell(kTarget);
        font.Write(dir.File(std::string("res/") + name));
        return font;
    }

    // Alpha of texel (i, j) of the target; 0 outside the glyph.
    static double TexelAlpha(const TestFontFile& font, int i, int j) {
        if (i < 0 || j < 0 || i >= font.size || j >= font.size) {
            return 0.0;
        }
        const int v = font.PatternValue(kTarget, j, i);
        return font.bits == 1 ? (v != 0 ? 255.0 : 0.0) : v * 17.0;
    }
    // The model's alpha at pixel (x, y) for the glyph drawn over (dx, dy, side, side).
    static double ModelAlpha(const TestFontFile& font, int dx, int dy, int side, int x, int y) {
        if (x < dx || y < dy || x >= dx + side || y >= dy + side) {
            return 0.0;
        }
        const double s = (x - dx + 0.5) * font.size / side - 0.5;
        const double t = (y - dy + 0.5) * font.size / side - 0.5;
        const int i = static_cast<int>(std::floor(s)), j = static_cast<int>(std::floor(t));
        const double fx = s - i, fy = t - j;
        return (1 - fy) * ((1 - fx) * TexelAlpha(font, i, j) + fx * TexelAlpha(font, i + 1, j)) +
               fy * ((1 - fx) * TexelAlpha(font, i, j + 1) + fx * TexelAlpha(font, i + 1, j + 1));
    }

    // Every cell of the family's caches taken by fully inked glyphs: more
    // distinct glyphs than a cache holds, drawn off screen.
    void FillCaches(int family) {
        std::string fillers;
        int count = 0;
        for (unsigned lead = 0xB0; count < 2000; ++lead) {
            for (unsigned trail = 0xA1; trail <= 0xFE && count < 2000; ++trail, ++count) {
                if ((lead << 8 | trail) != kTarget) {
                    fillers += static_cast<char>(lead);
                    fillers += static_cast<char>(trail);
                }
            }
        }
        display->SetFontFamily(family);
        ASSERT_EQ(display->BeginScreen(), S_OK);
        for (int size : {12, 16}) {
            EXPECT_EQ(display->DrawString(0, 700, fillers.c_str(), 0xFFFFFFFFu, size), 0);
        }
        Present();
    }

    TempDir dir;
    std::string oldDir;
    TestFontFile fonts[2][2] = {{TestFontFile(12, 1), TestFontFile(16, 1)},
                                {TestFontFile(12, 4), TestFontFile(16, 4)}};
};

TEST_F(ScaledTextModel, LinearScaledGlyphsFollowTheExactMappingAmidInkedCells) {
    FillCaches(0);
    FillCaches(1);
    display->SetLinearFilter(true);
    const char target[] = {static_cast<char>(kTarget >> 8), static_cast<char>(kTarget & 0xFF), 0};
    int worstSize = 0, worstFamily = 0, worstX = 0, worstY = 0, mismatches = 0;
    double worst = 0.0;
    for (int size = 8; size <= 48; ++size) {
        ASSERT_EQ(display->BeginScreen(), S_OK);
        ASSERT_EQ(display->ClearScreen(0xFFFFFFFFu), S_OK);
        for (int family : {0, 1}) {
            display->SetFontFamily(family);
            EXPECT_EQ(display->DrawString(100 + 100 * family, 100, target, 0xFF000000u, size), 0);
            // The glyph's cell has inked cells on every side.
            const CGlyphCache& cache = g_GlyphCaches[size < 16 ? 0 : 1];
            const GlyphCell* cell = cache.m_pHead->pNext;
            ASSERT_EQ(cell->nKey, static_cast<int>(kTarget) | family << 16);
            EXPECT_GE(cell->nX, cache.m_nCellSize);
            EXPECT_GE(cell->nY, cache.m_nCellSize);
            EXPECT_LE(cell->nX + 2 * cache.m_nCellSize, 512);
            EXPECT_LE(cell->nY + 2 * cache.m_nCellSize, 512);
        }
        Present();
        for (int family : {0, 1}) {
            const TestFontFile& font = fonts[family][size < 16 ? 0 : 1];
            // The size the glyph is drawn at, as the font lays it out.
            const float scale = size < 16 ? static_cast<float>(size) * 0.083333336f : static_cast<float>(size) * 0.0625f;
            int side = static_cast<int>(std::floor(static_cast<float>(font.size) * scale + 0.5f));
            int dy = 100;
            if (font.size == 12 && side >= 12 && side <= 14) {
                dy += side == 12 ? 0 : 1;
                side = 12;
            }
            const int dx = 100 + 100 * family;
            for (int y = dy - 2; y < dy + side + 2; ++y) {
                for (int x = dx - 2; x < dx + side + 2; ++x) {
                    const double expected = 255.0 - ModelAlpha(font, dx, dy, side, x, y);
                    const uint32_t pixel = Pixel(x, y);
                    for (int shift : {0, 8, 16}) {
                        const double error = std::fabs(static_cast<double>((pixel >> shift) & 0xFF) - expected);
                        if (error > 3.0) {
                            ++mismatches;
                        }
                        if (error > worst) {
                            worst = error;
                            worstSize = size;
                            worstFamily = family;
                            worstX = x - dx;
                            worstY = y - dy;
                        }
                    }
                }
            }
        }
    }
    display->SetLinearFilter(false);
    display->SetFontFamily(0);
    EXPECT_EQ(mismatches, 0) << "worst: " << worst << " at size " << worstSize << ", family " << worstFamily
                             << ", pixel (" << worstX << ", " << worstY << ") of the glyph";
}

}  // namespace
