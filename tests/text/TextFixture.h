// A display object over a working folder of its own whose res/ holds the four
// test fonts it opens (written by the test, see TestFonts.h), and helpers to
// read the drawn text back from the presented frame. Host-level: it needs only
// the interface and the presented frame, so it builds for every platform.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "TestFonts.h"
#include "support/HostFixture.h"

// Ink of the test fonts (cell coordinates, in the left half for single bytes):
//   'A'  the whole half cell;  'B'  the top half of the half cell;
//   '#'  column 0 only;        啊 (B0A1) the whole cell;
//   family 1's 'A' is its bottom half at coverage 8 (4-bit files);
//   'P' and 啊's neighbour B0A2 a pattern of every ink value.
class DisplayText : public DisplayTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("res")));
        WriteFont("GBK12.bmp", 12, 1);
        WriteFont("GBK16.bmp", 16, 1);
        WriteFont("GBK12Y.bmp", 12, 4);
        WriteFont("GBK16Y.bmp", 16, 4);
        std::error_code error;
        oldDir = std::filesystem::current_path(error);
        ASSERT_FALSE(error) << error.message();
        std::filesystem::current_path(dir.path, error);
        ASSERT_FALSE(error) << error.message();
        DisplayTest::SetUp();
    }
    void TearDown() override {
        DisplayTest::TearDown();
        // Back out of the folder before it is removed (a folder in use cannot
        // be removed everywhere).
        std::error_code error;
        std::filesystem::current_path(oldDir, error);
        ASSERT_FALSE(error) << error.message();
    }
    void WriteFont(const char* name, int size, int bits) {
        TestFontFile font(size, bits);
        const int full = bits == 1 ? 1 : 15;
        const int half = size / 2;
        if (bits == 1) {
            font.InkCell('A', 0, 0, half, size, full);
        } else {
            font.InkCell('A', 0, half, half, half, 8);
        }
        font.InkCell('B', 0, 0, half, half, full);
        font.InkCell('#', 0, 0, 1, size, full);
        font.InkCell(0xB0A1, 0, 0, size, size, full);
        font.PatternCell('P');
        font.PatternCell(0xB0A2);
        font.Write(dir.File(std::string("res/") + name));
    }
    // Destroys the fixture's display object, closing its font files, for a
    // test that removes fonts: where a removed file that is still open stays
    // openable until its last handle closes, a new display object would
    // otherwise still find it.
    void ReleaseFixtureDisplay() {
        ASSERT_EQ(display->CloseScreen(), S_OK);
        DestroyDisplayDXD3D8(display);
        display = nullptr;
    }
    void Frame() {
        ASSERT_EQ(display->BeginScreen(), S_OK);
        ASSERT_EQ(display->ClearScreen(0xFF000000u), S_OK);
    }
    // Ink columns of row y between x0 and x1 (exclusive) in colour rgb.
    std::string Row(int y, int x0, int x1, uint32_t rgb) const {
        std::string row;
        for (int x = x0; x < x1; ++x) {
            row += Pixel(x, y) == rgb ? '#' : '.';
        }
        return row;
    }
    TempDir dir;
    std::filesystem::path oldDir;
};
