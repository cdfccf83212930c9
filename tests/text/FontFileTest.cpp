// Font bitmap files: the font table, cell addressing, pixel reads and the
// glyph store (each glyph read from the file once per opening).
#include <gtest/gtest.h>

#include <cstring>

#include "TestFonts.h"
#include "text/FontBitmapFile.h"
#include "text/FontTable.h"
#include "text/GlyphSource.h"

namespace {

TEST(FontTable, RowsTheDisplayOpensAndTheGrids) {
    EXPECT_STREQ(g_FontTable[0].pszFileName, "res\\GBK12.bmp");
    EXPECT_STREQ(g_FontTable[1].pszFileName, "res\\GBK16.bmp");
    EXPECT_STREQ(g_FontTable[3].pszFileName, "res\\GBK12Y.bmp");
    EXPECT_STREQ(g_FontTable[4].pszFileName, "res\\GBK16Y.bmp");
    EXPECT_STREQ(g_FontTable[9].pszFileName, "HZK24S.bmp");
    EXPECT_EQ(g_FontTable[0].nPixelSize, 12);
    EXPECT_EQ(g_FontTable[4].nPixelSize, 16);
    EXPECT_EQ(g_FontTable[8].nPixelSize, 24);
    EXPECT_EQ(g_FontTable[5].pRange, &g_RangeGBK);
    EXPECT_EQ(g_FontTable[6].pRange, &g_RangeGB2312);
    EXPECT_EQ(TrailCount(g_RangeGBK), 191);
    EXPECT_EQ(GridRows(g_RangeGBK), 129);
    EXPECT_EQ(TrailCount(g_RangeGB2312), 94);
    EXPECT_EQ(GridRows(g_RangeGB2312), 98);
}

struct CellCase {
    const CodeRange* range;
    int size;
    unsigned code;
    int x;
    int y;
};

TEST(FontTable, CellAddresses) {
    const CellCase cases[] = {
        {&g_RangeGBK, 16, 0x41, 1040, 0},              // 'A' = 65 * 16
        {&g_RangeGBK, 16, 190, 190 * 16, 0},           // last cell of row 0
        {&g_RangeGBK, 16, 191, 0, 16},                 // first cell of row 1
        {&g_RangeGB2312, 12, 188, 0, 24},              // first cell of row 2
        {&g_RangeGBK, 12, 0x8140, 0, 36},              // first lead, first trail: row 3
        {&g_RangeGBK, 16, 0x817F, 0x3F * 16, 48},      // 0x7F counts as a column
        {&g_RangeGB2312, 16, 0xB0A1, 0, 19 * 16},      // 0xB0 - 0xA1 + 2 + 2 = row 19
        {&g_RangeGBK, 24, 0xFEFE, 190 * 24, 128 * 24}, // last cell of the grid
    };
    for (const CellCase& c : cases) {
        int x = -1, y = -1;
        CellOrigin(*c.range, c.size, c.code, &x, &y);
        EXPECT_EQ(x, c.x) << std::hex << c.code;
        EXPECT_EQ(y, c.y) << std::hex << c.code;
    }
}

TEST(FontBitmapFile, OneBitPixelsAreMostSignificantFirstAndRowsBottomUp) {
    TempDir dir;
    TestFontFile font(16, 1);
    ASSERT_EQ(font.height, 2064);
    ASSERT_EQ(font.width, 3072);
    font.Set(0, 0, 1);      // leftmost pixel of the first byte, pixel row 0
    font.Set(9, 0, 1);
    font.Set(3071, 2063, 1);
    font.Write(dir.File("f.bmp"));
    const std::vector<uint8_t> bytes = font.Bytes();
    // Pixel row 0 is the file's last row.
    const size_t lastRow = bytes.size() - 3072 / 8;
    ASSERT_EQ(bytes[lastRow], 0x80);

    CFontBitmapFile file;
    ASSERT_EQ(file.Open(dir.File("f.bmp").c_str()), 0);
    EXPECT_EQ(file.m_nColorCount, 2);
    EXPECT_EQ(file.m_nWidth, 3072);
    EXPECT_EQ(file.m_nHeight, 2064);
    EXPECT_EQ(file.m_nStride, 384);
    EXPECT_EQ(file.m_nDataOffset, 62);
    EXPECT_EQ(file.GetPixel(0, 0), 1);
    EXPECT_EQ(file.GetPixel(1, 0), 0);
    EXPECT_EQ(file.GetPixel(8, 0), 0);
    EXPECT_EQ(file.GetPixel(9, 0), 1);
    EXPECT_EQ(file.GetPixel(0, 1), 0);
    EXPECT_EQ(file.GetPixel(3071, 2063), 1);
    EXPECT_EQ(file.GetPixel(3072, 0), 0);  // outside: nothing read
    EXPECT_EQ(file.GetPixel(-1, 0), 0);
}

TEST(FontBitmapFile, FourBitPixelsAreHighNibbleFirst) {
    TempDir dir;
    TestFontFile font(12, 4);
    font.Set(4, 7, 0xF);
    font.Set(5, 7, 0x3);
    font.Write(dir.File("f.bmp"));
    CFontBitmapFile file;
    ASSERT_EQ(file.Open(dir.File("f.bmp").c_str()), 0);
    EXPECT_EQ(file.m_nColorCount, 16);
    EXPECT_EQ(file.m_nDataOffset, 118);
    EXPECT_EQ(file.m_nStride, font.width / 2);
    EXPECT_EQ(file.GetPixel(4, 7), 15);
    EXPECT_EQ(file.GetPixel(5, 7), 3);
    EXPECT_EQ(file.GetPixel(6, 7), 0);
}

TEST(FontBitmapFile, FilesThatDoNotOpen) {
    TempDir dir;
    CFontBitmapFile file;
    EXPECT_EQ(file.Open(dir.File("missing.bmp").c_str()), 1);
    EXPECT_FALSE(file.IsOpen());

    TestFontFile font(12, 1, &g_RangeGBK, 32, 32);
    font.Write(dir.File("short.bmp"), 61);  // shorter than the header
    EXPECT_EQ(file.Open(dir.File("short.bmp").c_str()), 1);

    std::vector<uint8_t> bytes = font.Bytes();
    std::vector<uint8_t> bad = bytes;
    bad[28] = 8;  // 8 bits per pixel
    WriteBytes(dir.File("bits.bmp"), bad);
    EXPECT_EQ(file.Open(dir.File("bits.bmp").c_str()), 1);
    bad = bytes;
    std::memset(&bad[18], 0, 4);  // width 0
    WriteBytes(dir.File("width.bmp"), bad);
    EXPECT_EQ(file.Open(dir.File("width.bmp").c_str()), 1);
    bad = bytes;
    std::memset(&bad[22], 0xFF, 4);  // height -1 (top-down)
    WriteBytes(dir.File("height.bmp"), bad);
    EXPECT_EQ(file.Open(dir.File("height.bmp").c_str()), 1);
    EXPECT_FALSE(file.IsOpen());

    // A good file opens, and a failed reopen leaves no stream.
    WriteBytes(dir.File("good.bmp"), bytes);
    EXPECT_EQ(file.Open(dir.File("good.bmp").c_str()), 0);
    EXPECT_EQ(file.Open(dir.File("missing.bmp").c_str()), 1);
    EXPECT_FALSE(file.IsOpen());
}

TEST(FontBitmapFile, CellReadsAgreeWithPixelReads) {
    TempDir dir;
    for (int bits : {1, 4}) {
        TestFontFile font(12, bits);
        // Cells not aligned to bytes: codes 1 and 0x8141 (x = 12, 4-bit and 1-bit).
        for (unsigned code : {1u, 0x41u, 0x8141u, 0xB0A1u, 0xFEFEu}) {
            font.PatternCell(code);
        }
        font.Write(dir.File("f.bmp"));
        CFontBitmapFile file;
        ASSERT_EQ(file.Open(dir.File("f.bmp").c_str()), 0);
        for (unsigned code : {1u, 0x41u, 0x8141u, 0xB0A1u, 0xFEFEu}) {
            int x0 = 0, y0 = 0;
            CellOrigin(g_RangeGBK, 12, code, &x0, &y0);
            uint8_t cell[144];
            file.ReadCell(x0, y0, 12, cell);
            for (int i = 0; i < 12; ++i) {
                for (int j = 0; j < 12; ++j) {
                    ASSERT_EQ(cell[i * 12 + j], file.GetPixel(x0 + j, y0 + i)) << bits << " " << code;
                    ASSERT_EQ(cell[i * 12 + j], font.PatternValue(code, i, j)) << bits << " " << code;
                }
            }
        }
    }
}

TEST(GlyphSource, GlyphsAreReadOnceAndAgainAfterReopening) {
    TempDir dir;
    TestFontFile font(16, 1);
    font.PatternCell(0x41);
    font.PatternCell(0xB0A1);
    font.Write(dir.File("f.bmp"));
    const std::string path = dir.File("f.bmp");
    const FontDescriptor descriptor{path.c_str(), 16, &g_RangeGBK};

    CGlyphSource source;
    ASSERT_EQ(source.Open(descriptor), 0);
    const GlyphBitmap* glyph = source.GetGlyph(0x41);
    EXPECT_EQ(glyph->nCode, 0x41);
    EXPECT_EQ(glyph->nColorCount, 2);
    EXPECT_EQ(glyph->nWidth, 16);
    EXPECT_EQ(glyph->nHeight, 16);
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            ASSERT_EQ(glyph->pPixels[i * 16 + j], font.PatternValue(0x41, i, j));
        }
    }
    const long readsAfterFirst = source.File().ReadCount();
    EXPECT_EQ(readsAfterFirst, 1);  // one read per cell
    source.GetGlyph(0xB0A1);
    EXPECT_EQ(source.File().ReadCount(), 2);
    glyph = source.GetGlyph(0x41);  // kept: no read
    EXPECT_EQ(source.File().ReadCount(), 2);
    EXPECT_EQ(glyph->pPixels[0], font.PatternValue(0x41, 0, 0));
    EXPECT_EQ(glyph->nCode, 0x41);

    // Reopening forgets the kept glyphs: the file is read again.
    ASSERT_EQ(source.Open(descriptor), 0);
    EXPECT_EQ(source.File().ReadCount(), 0);
    source.GetGlyph(0x41);
    EXPECT_EQ(source.File().ReadCount(), 1);
}

TEST(GlyphSource, CellsOutsideTheFileAreEmpty) {
    TempDir dir;
    // A file only 4 grid rows tall, and a second one cut short inside row 0.
    TestFontFile font(16, 1, &g_RangeGBK, 0, 4 * 16);
    font.InkCell(0x41, 0, 0, 16, 16, 1);
    font.InkCell(0x8140, 0, 0, 16, 16, 1);
    font.Write(dir.File("f.bmp"));
    font.Write(dir.File("cut.bmp"), 62 + 384 * 60);
    for (const char* name : {"f.bmp", "cut.bmp"}) {
        const std::string path = dir.File(name);
        CGlyphSource source;
        ASSERT_EQ(source.Open(FontDescriptor{path.c_str(), 16, &g_RangeGBK}), 0);
        int ink = 0;
        // Lead 0xB0 lies below the file; trail 0x20 lies left of the grid.
        for (int code : {0xB0A1, 0x8120}) {
            const GlyphBitmap* glyph = source.GetGlyph(code);
            for (int k = 0; k < 256; ++k) {
                ink += glyph->pPixels[k];
            }
        }
        EXPECT_EQ(ink, 0) << name;
        const GlyphBitmap* a = source.GetGlyph(0x41);
        int aInk = 0;
        for (int k = 0; k < 256; ++k) {
            aInk += a->pPixels[k];
        }
        // The cut file keeps 60 of its 64 rows, stored bottom-up: pixel rows
        // 0-3 are gone and read as background, rows 4-15 of 'A' remain.
        EXPECT_EQ(aInk, std::strcmp(name, "f.bmp") == 0 ? 256 : 12 * 16) << name;
    }
}

TEST(GlyphSource, MissingFileAndClosedSource) {
    CGlyphSource source;
    EXPECT_EQ(source.Open(FontDescriptor{"/nonexistent/font.bmp", 16, &g_RangeGBK}), 1);
    const GlyphBitmap* glyph = source.GetGlyph(0x41);
    EXPECT_EQ(glyph->pPixels[0], 0);
    source.Close();
    source.Close();
}

}  // namespace
