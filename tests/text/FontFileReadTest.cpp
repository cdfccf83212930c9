// Font files read at offsets: bytes past the end of a short file read as 0,
// an open font keeps the file it opened when its path is replaced, and a file
// cut short while open makes the glyphs it lost fail to read, never fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "TestFonts.h"
#include "text/FontBitmapFile.h"
#include "text/FontTable.h"

namespace {

// Whether pixel (x, y) of the font's file lies within its first `fileSize` bytes.
bool PixelInFile(const TestFontFile& font, size_t fileSize, int x, int y) {
    const size_t offset = static_cast<size_t>(14 + 40 + 4 * (1 << font.bits)) +
                          static_cast<size_t>(font.height - 1 - y) * static_cast<size_t>(font.width * font.bits / 8) +
                          static_cast<size_t>(x * font.bits / 8);
    return offset < fileSize;
}

TEST(FontFileRead, ShortFilesGiveTheirPixelsAndNothingPastTheEnd) {
    TempDir dir;
    // Codes in grid rows 0, 1 and 3, each with a pattern of its own. The
    // shorter files end inside the cells of row 1 (rows bottom-up: row 3 is
    // whole, row 0 gone).
    const unsigned codes[] = {0x41u, 191u, 0xC8u, 0xEAu, 0x8140u, 0x8155u};
    struct Case {
        int bits;
        size_t cut;  // file length; 0: the whole file
    };
    // 16,384 and 53,248 bytes end the file on a page boundary; the others
    // end inside a page and inside a cell's row (code 0xEA).
    const Case cases[] = {{1, 0}, {1, 16384}, {1, 16277}, {4, 0}, {4, 53248}, {4, 53948}};
    for (const Case& c : cases) {
        TestFontFile font(16, c.bits, &g_RangeGBK, 0, 4 * 16);
        for (unsigned code : codes) {
            font.PatternCell(code);
        }
        const size_t size = c.cut > 0 ? c.cut : font.Bytes().size();
        font.Write(dir.File("f.bmp"), c.cut);
        CFontBitmapFile file;
        ASSERT_EQ(file.Open(dir.File("f.bmp").c_str()), 0);
        int inkSeen = 0;
        int cutPixels = 0;
        for (unsigned code : codes) {
            int x0 = 0, y0 = 0;
            CellOrigin(g_RangeGBK, 16, code, &x0, &y0);
            uint8_t cell[256];
            file.ReadCell(x0, y0, 16, cell);
            for (int i = 0; i < 16; ++i) {
                for (int j = 0; j < 16; ++j) {
                    const int expected =
                        PixelInFile(font, size, x0 + j, y0 + i) ? font.PatternValue(code, i, j) : 0;
                    ASSERT_EQ(cell[i * 16 + j], expected)
                        << "bits " << c.bits << " cut " << c.cut << " code " << code;
                    ASSERT_EQ(file.GetPixel(x0 + j, y0 + i), expected);
                    inkSeen += expected;
                    cutPixels += PixelInFile(font, size, x0 + j, y0 + i) ? 0 : 1;
                }
            }
        }
        EXPECT_GT(inkSeen, 0);
        // Short files lose grid row 0 and part of row 1: 16 x 16 for code
        // 0x41 and at least part of the cells of row 1.
        EXPECT_EQ(cutPixels > 256, c.cut > 0) << c.cut;
    }
}

TEST(FontFileRead, AnOpenFontKeepsItsFileWhenThePathIsReplaced) {
    TempDir dir;
    const std::string path = dir.File("f.bmp");
    TestFontFile font(12, 4);
    font.PatternCell(0x8141);
    font.Write(path);
    CFontBitmapFile file;
    ASSERT_EQ(file.Open(path.c_str()), 0);
    // The file goes, and another one (with no ink) takes its name.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    TestFontFile(12, 4).Write(path);
    int x0 = 0, y0 = 0;
    CellOrigin(g_RangeGBK, 12, 0x8141, &x0, &y0);
    uint8_t cell[144];
    file.ReadCell(x0, y0, 12, cell);
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) {
            ASSERT_EQ(cell[i * 12 + j], font.PatternValue(0x8141, i, j));
        }
    }
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

// A file cut short while open, as rewriting it in place leaves it for a
// while: cells it still holds read as before, a cell that lost any of its
// bytes fails to read and comes back empty. Both ways a cell is read: at once
// (a narrow grid) and row by row (a grid too wide for that).
TEST(FontFileRead, CellsLostWhileOpenFailAndReadEmpty) {
    TempDir dir;
    const std::string path = dir.File("f.bmp");
    const unsigned codes[] = {0x8140u, 0xC8u, 0x41u};  // grid rows 3, 1 and 0
    const bool readable[] = {true, false, false};
    for (const int bits : {1, 4}) {
        for (const int width : {0, 32768}) {
            SCOPED_TRACE(testing::Message() << "bits " << bits << " width " << width);
            TestFontFile font(16, bits, &g_RangeGBK, width, 4 * 16);
            for (unsigned code : codes) {
                font.PatternCell(code);
            }
            font.Write(path);
            CFontBitmapFile file;
            ASSERT_EQ(file.Open(path.c_str()), 0);
            // Rows are bottom-up: keep grid rows 3 and 2 and half of row 1.
            const size_t header = static_cast<size_t>(14 + 40 + 4 * (1 << bits));
            const size_t stride = static_cast<size_t>(font.width * bits / 8);
            font.Write(path, header + stride * (2 * 16 + 8));
            for (size_t k = 0; k < std::size(codes); ++k) {
                int x0 = 0, y0 = 0;
                CellOrigin(g_RangeGBK, 16, codes[k], &x0, &y0);
                uint8_t cell[256];
                std::memset(cell, 0xAA, sizeof cell);
                EXPECT_EQ(file.ReadCell(x0, y0, 16, cell), readable[k]) << codes[k];
                int wrong = 0;
                for (int i = 0; i < 16; ++i) {
                    for (int j = 0; j < 16; ++j) {
                        wrong += cell[i * 16 + j] != (readable[k] ? font.PatternValue(codes[k], i, j) : 0);
                    }
                }
                EXPECT_EQ(wrong, 0) << codes[k];
            }
        }
    }
}

}  // namespace
