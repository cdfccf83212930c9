// Glyph caches and string layout, without a device: cell placement, the
// most-recently-used replacement, family keys, decoding and the quad rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "TestFonts.h"
#include "text/BitmapFont.h"
#include "text/GlyphCache.h"

namespace {

// A source over a small test font of the given size.
struct SourceFixture {
    TempDir dir;
    std::string path;
    CGlyphSource source;
    explicit SourceFixture(int size, int bits = 1) {
        TestFontFile font(size, bits);
        font.InkCell(0x41, 0, 0, size / 2, size, 1);
        path = dir.File("f.bmp");
        font.Write(path);
        EXPECT_EQ(source.Open(FontDescriptor{path.c_str(), size, &g_RangeGBK}), 0);
    }
};

TEST(GlyphCache, NewCacheFillsCellsLeftToRightThenDown) {
    SourceFixture f(16);
    CGlyphCache cache;
    ASSERT_EQ(cache.Init(512, 16), S_OK);
    std::vector<GlyphCell*> cells;
    for (int i = 0; i < 33; ++i) {
        cells.push_back(cache.LookupGlyph(&f.source, 0xB0A1 + i, 0));
    }
    // 30 cells a row, one texel of gutter around each.
    EXPECT_EQ(cells[0]->nX, 1);
    EXPECT_EQ(cells[0]->nY, 1);
    EXPECT_EQ(cells[1]->nX, 18);
    EXPECT_EQ(cells[1]->nY, 1);
    EXPECT_EQ(cells[29]->nX, 494);
    EXPECT_EQ(cells[30]->nX, 1);
    EXPECT_EQ(cells[30]->nY, 18);
    EXPECT_EQ(cells[0]->nWidth, 16);
    EXPECT_EQ(cells[0]->nHeight, 16);
    EXPECT_EQ(cells[5]->nKey, 0xB0A1 + 5);
    // A hit returns the same cell and reads nothing.
    const long reads = f.source.File().ReadCount();
    EXPECT_EQ(cache.LookupGlyph(&f.source, 0xB0A1, 0), cells[0]);
    EXPECT_EQ(f.source.File().ReadCount(), reads);
    // Most recently used first.
    EXPECT_EQ(cache.m_pHead->pNext, cells[0]);
    EXPECT_EQ(cache.m_pHead->pNext->pNext, cells[32]);
}

// Each size's capacity, with every cell inside the page and a free texel of
// gutter between any two cells and along the page's edges.
TEST(GlyphCache, CellsLeaveAGutterAroundEachOther) {
    const struct {
        int size, perSide;
    } cases[] = {{12, 39}, {16, 30}, {24, 20}};
    for (const auto& c : cases) {
        SourceFixture f(c.size);
        CGlyphCache cache;
        ASSERT_EQ(cache.Init(512, c.size), S_OK);
        std::vector<uint8_t> taken(512 * 512, 0);
        const int cells = c.perSide * c.perSide;
        for (int i = 0; i < cells; ++i) {
            const GlyphCell* cell = cache.LookupGlyph(&f.source, 0x8140 + i, 0);
            ASSERT_GE(cell->nX, 1);
            ASSERT_GE(cell->nY, 1);
            ASSERT_LE(cell->nX + c.size, 511);
            ASSERT_LE(cell->nY + c.size, 511);
            // The cell and its gutter ring: no other cell may touch either.
            for (int y = cell->nY - 1; y <= cell->nY + c.size; ++y) {
                for (int x = cell->nX - 1; x <= cell->nX + c.size; ++x) {
                    const bool inside = x >= cell->nX && y >= cell->nY && x < cell->nX + c.size && y < cell->nY + c.size;
                    uint8_t& t = taken[static_cast<size_t>(y) * 512 + static_cast<size_t>(x)];
                    ASSERT_FALSE(inside ? t != 0 : t == 2) << c.size << ": cell " << i;
                    t = inside ? 2 : 1;
                }
            }
        }
        // One more glyph replaces the first: the cache holds exactly `cells`.
        const GlyphCell* first = cache.m_pHead->pPrev;
        EXPECT_EQ(first->nKey, 0x8140);
        EXPECT_EQ(cache.LookupGlyph(&f.source, 0xD0D0, 0), first) << c.size;
    }
}

TEST(GlyphCache, FullCacheReplacesTheLeastRecentlyUsedGlyph) {
    SourceFixture f(24);
    CGlyphCache cache;
    ASSERT_EQ(cache.Init(512, 24), S_OK);
    // 20 x 20 = 400 cells, all distinct.
    std::set<std::pair<int, int>> places;
    GlyphCell* first = nullptr;
    GlyphCell* second = nullptr;
    for (int i = 0; i < 400; ++i) {
        GlyphCell* cell = cache.LookupGlyph(&f.source, 0x8140 + i, 0);
        places.insert({cell->nX, cell->nY});
        if (i == 0) first = cell;
        if (i == 1) second = cell;
    }
    EXPECT_EQ(places.size(), 400u);
    EXPECT_EQ(first->nX, 1);
    EXPECT_EQ(second->nX, 26);
    // Touch the first glyph: the second is now the least recently used.
    cache.LookupGlyph(&f.source, 0x8140, 0);
    GlyphCell* newcomer = cache.LookupGlyph(&f.source, 0xD0D0, 0);
    EXPECT_EQ(newcomer, second);
    EXPECT_EQ(newcomer->nKey, 0xD0D0);
    // The replaced glyph is loaded anew, into the now least recently used cell.
    GlyphCell* again = cache.LookupGlyph(&f.source, 0x8141, 0);
    EXPECT_EQ(again->nKey, 0x8141);
    EXPECT_NE(again, second);
    EXPECT_EQ(again->nX, 51);  // the third glyph's cell
    // Every glyph still present is found where it was, after all the moves.
    for (int i = 3; i < 400; ++i) {
        GlyphCell* cell = cache.LookupGlyph(&f.source, 0x8140 + i, 0);
        EXPECT_EQ(cell->nKey, 0x8140 + i);
    }
    EXPECT_EQ(cache.LookupGlyph(&f.source, 0xD0D0, 0), second);
}

// A page given back (its device went away) leaves the cells empty and
// filling in the order of a new cache, whatever order they were used in.
TEST(GlyphCache, ReleasedPageRefillsItsCellsInTheOrderOfANewCache) {
    SourceFixture f(16);
    CGlyphCache cache;
    ASSERT_EQ(cache.Init(512, 16), S_OK);
    for (int i = 0; i < 40; ++i) {
        cache.LookupGlyph(&f.source, 0xB0A1 + (i * 7) % 40, 0);
    }
    cache.LookupGlyph(&f.source, 0xB0A1 + 3, 0);  // the fourth cell now first in the list
    cache.ReleasePage();
    // Nothing is found: each glyph goes to the next cell from the top-left.
    const long reads = f.source.File().ReadCount();
    for (int i = 0; i < 32; ++i) {
        const GlyphCell* cell = cache.LookupGlyph(&f.source, 0xC0A1 + i, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->nX, 1 + (i % 30) * 17) << i;
        EXPECT_EQ(cell->nY, 1 + (i / 30) * 17) << i;
    }
    EXPECT_GT(f.source.File().ReadCount(), reads);
    // A glyph cached before the release is looked up anew, into the next free cell.
    const GlyphCell* again = cache.LookupGlyph(&f.source, 0xB0A1 + 3, 0);
    EXPECT_EQ(again->nX, 1 + 2 * 17);
    EXPECT_EQ(again->nY, 18);
}

TEST(GlyphCache, FamiliesTakeTwoCellsOfOnePage) {
    SourceFixture f(12);
    CGlyphCache cache;
    ASSERT_EQ(cache.Init(512, 12), S_OK);
    GlyphCell* family0 = cache.LookupGlyph(&f.source, 0x41, 0);
    GlyphCell* family1 = cache.LookupGlyph(&f.source, 0x41, 1);
    EXPECT_NE(family0, family1);
    EXPECT_EQ(family0->nKey, 0x41);
    EXPECT_EQ(family1->nKey, 0x10041);
    EXPECT_EQ(cache.LookupGlyph(&f.source, 0x41, 0), family0);
}

TEST(GlyphCache, SelectGlyphCacheKnowsThreeSizes) {
    int w = 0, h = 0;
    EXPECT_EQ(SelectGlyphCache(12, &w, &h), &g_GlyphCaches[0]);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    EXPECT_EQ(SelectGlyphCache(24, &w, &h), &g_GlyphCaches[2]);
    EXPECT_EQ(g_GlyphCaches[2].m_nCellSize, 24);
    EXPECT_EQ(SelectGlyphCache(20, &w, &h), nullptr);
}

TEST(DecodeText, SingleAndDoubleByteCodes) {
    int codes[MAX_GLYPHS + 2];
    EXPECT_EQ(DecodeText("", codes), 0);
    EXPECT_EQ(codes[0], 0);
    // "A" 啊 "b" then a lone lead byte.
    EXPECT_EQ(DecodeText("A\xb0\xa1" "b\xc4", codes), 4);
    EXPECT_EQ(codes[0], 0x41);
    EXPECT_EQ(codes[1], 0xB0A1);
    EXPECT_EQ(codes[2], 'b');
    EXPECT_EQ(codes[3], '#');
    EXPECT_EQ(codes[4], 0);
    EXPECT_EQ(g_GlyphCount, 4);
    // 0x80 is a single-byte code; 0x81 starts a pair.
    EXPECT_EQ(DecodeText("\x80\x41\x81\x40", codes), 3);
    EXPECT_EQ(codes[0], 0x80);
    EXPECT_EQ(codes[2], 0x8140);
    // A long string decodes 256 characters and says where it stopped.
    std::string longText(300, 'x');
    const char* rest = nullptr;
    EXPECT_EQ(DecodeText(longText.c_str(), codes, &rest), 256);
    EXPECT_EQ(rest, longText.c_str() + 256);
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int size : {12, 16}) {
            TestFontFile font(size, 1);
            font.Write(dir.File(std::to_string(size) + ".bmp"));
        }
        path12 = dir.File("12.bmp");
        path16 = dir.File("16.bmp");
        const FontDescriptor d12{path12.c_str(), 12, &g_RangeGBK};
        const FontDescriptor d16{path16.c_str(), 16, &g_RangeGBK};
        ASSERT_EQ(face12.Open(0, 512, &d12), 0);
        ASSERT_EQ(face16.Open(0, 512, &d16), 0);
    }
    TempDir dir;
    std::string path12, path16;
    CFontFace face12, face16;
};

TEST_F(LayoutTest, SixteenPixelQuadsAdvanceHalfAndWhole) {
    float pen = 0;
    face16.LayoutText(100.0f, 50.0f, "AB\xb0\xa1" "C", 1.0f, &pen);
    ASSERT_EQ(g_GlyphCount, 4);
    const float lefts[] = {100, 108, 116, 132};
    for (int i = 0; i < 4; ++i) {
        const GlyphQuad& q = g_GlyphQuads[i];
        EXPECT_FLOAT_EQ(q.corner[0].x, lefts[i]);
        EXPECT_FLOAT_EQ(q.corner[0].y, 50);
        EXPECT_FLOAT_EQ(q.corner[2].x, lefts[i] + 16);
        EXPECT_FLOAT_EQ(q.corner[2].y, 66);
        EXPECT_FLOAT_EQ(q.corner[1].x, q.corner[2].x);
        EXPECT_FLOAT_EQ(q.corner[3].y, q.corner[2].y);
        // Texture coordinates span exactly the glyph's cell.
        const GlyphCell* cell = g_GlyphCells[i];
        EXPECT_FLOAT_EQ(q.corner[0].u * 512, static_cast<float>(cell->nX));
        EXPECT_FLOAT_EQ(q.corner[2].v * 512, static_cast<float>(cell->nY + 16));
    }
    EXPECT_FLOAT_EQ(pen, 140);
}

TEST_F(LayoutTest, TwelvePixelScaleRules) {
    struct Case {
        float scale;
        float side;
        float dy;
        float advanceDouble;
    };
    const Case cases[] = {
        {12 * 0.083333336f, 12, 0, 12},
        {13 * 0.083333336f, 12, 1, 13},  // drawn unscaled, one pixel lower
        {14 * 0.083333336f, 12, 1, 14},
        {15 * 0.083333336f, 15, 0, 15},
        {2.0f, 24, 0, 24},
    };
    for (const Case& c : cases) {
        float pen = 0;
        face12.LayoutText(10.0f, 20.0f, "\xb0\xa1" "a\xb0\xa1", c.scale, &pen);
        ASSERT_EQ(g_GlyphCount, 3);
        const GlyphQuad* q = g_GlyphQuads;
        EXPECT_FLOAT_EQ(q[0].corner[0].y, 20 + c.dy) << c.scale;
        EXPECT_FLOAT_EQ(q[0].corner[2].x - q[0].corner[0].x, c.side) << c.scale;
        EXPECT_FLOAT_EQ(q[0].corner[2].y - q[0].corner[0].y, c.side) << c.scale;
        EXPECT_FLOAT_EQ(q[1].corner[0].x, 10 + c.advanceDouble) << c.scale;
        EXPECT_FLOAT_EQ(q[2].corner[0].x, 10 + c.advanceDouble * 1.5f) << c.scale;
    }
}

}  // namespace
