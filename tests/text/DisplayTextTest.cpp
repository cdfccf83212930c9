// Text on the presented frame: the display object opens its four fonts (test
// fonts written into res/ of a temporary working directory) and draws them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "LogCapture.h"
#include "TestFonts.h"
#include "device/DeviceState.h"
#include "display/CDisplayDXD3D8.h"
#include "support/ModuleFixture.h"
#include "texture/HandleTable.h"
#include "texture/TextureTile.h"

namespace {

// Ink of the test fonts (cell coordinates, in the left half for single bytes):
//   'A'  the whole half cell;  'B'  the top half of the half cell;
//   '#'  column 0 only;        啊 (B0A1) the whole cell;
//   family 1's 'A' is its bottom half at coverage 8 (4-bit files);
//   'P' and 啊's neighbour B0A2 a pattern of every ink value.
class DisplayText : public DisplayTest {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir.File("res").c_str(), 0755), 0);
        WriteFont("GBK12.bmp", 12, 1);
        WriteFont("GBK16.bmp", 16, 1);
        WriteFont("GBK12Y.bmp", 12, 4);
        WriteFont("GBK16Y.bmp", 16, 4);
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
    std::string oldDir;
};

TEST_F(DisplayText, StringsAreDrawnInTheirColourWithHalfAndFullAdvances) {
    Frame();
    // "AB" 啊 at 16 pixels: A at x, B at x + 8, 啊 at x + 16.
    EXPECT_EQ(display->DrawString(100, 50, "AB\xb0\xa1", 0xFFFF0000u, 16), 0);
    Present();
    EXPECT_EQ(Row(50, 98, 134, 0xFF0000), "..################################..");
    EXPECT_EQ(Row(58, 98, 134, 0xFF0000), "..########........################..");
    EXPECT_EQ(CountPixels(100, 50, 8, 16, 0xFF0000), 128);   // A
    EXPECT_EQ(CountPixels(108, 50, 8, 16, 0xFF0000), 64);    // B
    EXPECT_EQ(CountPixels(116, 50, 16, 16, 0xFF0000), 256);  // 啊
    EXPECT_EQ(CountPixels(90, 40, 60, 40, 0xFF0000), 448);   // nothing else
}

TEST_F(DisplayText, SizesPickTheFontAndScale) {
    Frame();
    display->DrawString(10, 10, "\xb0\xa1", 0xFF00FF00u, 12);   // 12 x 12
    display->DrawString(10, 40, "\xb0\xa1", 0xFF00FF00u, 13);   // 12 x 12, one pixel lower
    display->DrawString(10, 70, "\xb0\xa1", 0xFF00FF00u, 15);   // 15 x 15 from the 12-pixel font
    display->DrawString(10, 100, "\xb0\xa1", 0xFF00FF00u, 24);  // 24 x 24 from the 16-pixel font
    Present();
    EXPECT_EQ(CountPixels(0, 0, 40, 30, 0x00FF00), 144);
    EXPECT_EQ(Pixel(10, 10), 0x00FF00u);
    EXPECT_EQ(CountPixels(0, 30, 40, 30, 0x00FF00), 144);
    EXPECT_EQ(Pixel(10, 40), 0u);
    EXPECT_EQ(Pixel(10, 41), 0x00FF00u);
    EXPECT_EQ(CountPixels(0, 60, 40, 30, 0x00FF00), 225);
    EXPECT_EQ(CountPixels(0, 95, 60, 40, 0x00FF00), 576);
}

TEST_F(DisplayText, FamilyOneDrawsItsOwnAntiAliasedGlyphs) {
    Frame();
    display->DrawString(10, 10, "A", 0xFFFFFFFFu, 16);
    EXPECT_EQ(display->SetFontFamily(1), 0);
    display->DrawString(40, 10, "A", 0xFFFFFFFFu, 16);
    display->SetFontFamily(0);
    Present();
    EXPECT_EQ(CountPixels(10, 10, 8, 16, 0xFFFFFF), 128);
    // Coverage 8 of 15: alpha 8 * 17 = 136 over black.
    EXPECT_EQ(CountPixels(40, 18, 8, 8, 0x888888), 64);
    EXPECT_EQ(CountPixels(40, 10, 8, 8, 0x000000), 64);
}

TEST_F(DisplayText, LoneLeadByteDrawsHash) {
    Frame();
    display->DrawString(10, 10, "A\xb0", 0xFFFFFFFFu, 16);
    Present();
    EXPECT_EQ(CountPixels(18, 10, 16, 16, 0xFFFFFF), 16);  // one column: '#'
    EXPECT_EQ(CountPixels(18, 10, 1, 16, 0xFFFFFF), 16);
}

TEST_F(DisplayText, PenPositionsRoundUp) {
    auto* object = static_cast<CDisplayDXD3D8*>(display);
    Frame();
    EXPECT_EQ(object->m_largeFonts[0].RenderText(3.2f, 10.0f, "A", 0xFFFFFFFFu, 1.0f), 0);
    EXPECT_EQ(object->m_largeFonts[0].RenderText(-3.2f, 40.0f, "A", 0xFFFFFFFFu, 1.0f), 0);
    Present();
    EXPECT_EQ(Row(10, 0, 16, 0xFFFFFF), "....########....");  // left edge 4
    EXPECT_EQ(Row(40, 0, 16, 0xFFFFFF), "######..........");  // left edge -2
}

TEST_F(DisplayText, ClipRectangleCutsText) {
    Frame();
    display->SetClipRect(104, 0, 20, 600);
    display->EnableClip(true);
    EXPECT_EQ(display->DrawString(100, 50, "\xb0\xa1\xb0\xa1", 0xFFFF0000u, 16), 0);
    display->EnableClip(false);
    Present();
    // Nothing outside the clip rectangle (104-123), and inside it the glyphs
    // exactly as drawn without clipping: no column or row lost at the cut.
    EXPECT_EQ(Row(55, 100, 132, 0xFF0000), "....####################........");
    EXPECT_EQ(CountPixels(0, 0, 800, 600, 0xFF0000), CountPixels(104, 0, 20, 600, 0xFF0000));
    EXPECT_EQ(CountPixels(104, 0, 20, 600, 0xFF0000), 20 * 16);
}

TEST_F(DisplayText, TextIsTheSameWhateverFormatTheAdapterGivesItsPages) {
    struct Profile {
        const char* name;
        bool a1r5g5b5, a4r4g4b4;
    };
    const Profile profiles[] = {
        {"all formats", true, true}, {"no A4R4G4B4", true, false}, {"A8R8G8B8 only", false, false}};
    std::vector<uint32_t> frames[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(display->CloseScreen(), S_OK);
        d3d8test::AdapterProfile profile;
        profile.acceptA1R5G5B5 = profiles[i].a1r5g5b5;
        profile.acceptA4R4G4B4 = profiles[i].a4r4g4b4;
        d3d8test::SetAdapterProfile(profile);
        // The format flags only ever get set: start as a fresh process would.
        g_SupportA1R5G5B5 = g_SupportA4R4G4B4 = g_SupportA8R8G8B8 = false;
        ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
        Frame();
        int y = 0;
        for (bool linear : {false, true}) {
            display->SetLinearFilter(linear);
            for (int family : {0, 1}) {
                display->SetFontFamily(family);
                for (int size : {12, 16, 24}) {
                    display->DrawString(3, y, "PAB#\xb0\xa1\xb0\xa2", 0xFFFF8040u, size);
                    display->DrawString(403, y + 5, "P\xb0\xa2P", 0x80FFFFFFu, size);
                    y += size + 4;
                }
            }
        }
        display->SetLinearFilter(false);
        display->SetFontFamily(0);
        Present();
        const CTextureTile* page = g_TileTable.GetTile(g_GlyphCaches[1].m_hTile);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->m_d3dFormat, profiles[i].a4r4g4b4 ? D3DFMT_A4R4G4B4 : D3DFMT_A8R8G8B8)
            << profiles[i].name;
        for (int py = 0; py < 600; ++py) {
            for (int px = 0; px < 800; ++px) {
                frames[i].push_back(Pixel(px, py));
            }
        }
    }
    EXPECT_GT(800 * 600 - std::count(frames[0].begin(), frames[0].end(), 0u), 5000);
    for (int i = 1; i < 3; ++i) {
        int differences = 0;
        for (size_t p = 0; p < frames[0].size(); ++p) {
            differences += frames[i][p] != frames[0][p] ? 1 : 0;
        }
        EXPECT_EQ(differences, 0) << profiles[i].name;
    }
}

TEST_F(DisplayText, LongStringsAreDrawnWhole) {
    std::string text(300, 'A');
    Frame();
    display->DrawString(0, 0, text.c_str(), 0xFFFFFFFFu, 12);  // 300 * 6 = 1800 px: 133 on screen
    Present();
    EXPECT_EQ(CountPixels(0, 0, 800, 12, 0xFFFFFF), 800 * 12);
}

TEST_F(DisplayText, GlyphPagesAreMadeAgainAfterTheDeviceIsReleased) {
    Frame();
    display->DrawString(0, 0, "\xb0\xa1", 0xFFFFFFFFu, 16);
    Present();
    ASSERT_EQ(display->CloseScreen(), S_OK);
    EXPECT_EQ(g_TileTable.GetTile(g_GlyphCaches[1].m_hTile), nullptr);
    // Drawing without a device neither faults nor draws.
    EXPECT_EQ(display->DrawString(0, 0, "\xb0\xa1", 0xFFFFFFFFu, 16), 0);
    ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
    EXPECT_NE(g_TileTable.GetTile(g_GlyphCaches[1].m_hTile), nullptr);
    Frame();
    display->DrawString(50, 0, "\xb0\xa1", 0xFFFF0000u, 16);
    Present();
    EXPECT_EQ(CountPixels(50, 0, 16, 16, 0xFF0000), 256);
}

TEST_F(DisplayText, MissingFontFilesDrawNothing) {
    ASSERT_EQ(display->CloseScreen(), S_OK);
    ASSERT_EQ(unlink("res/GBK16.bmp"), 0);
    IDisplay* other = CreateDisplayDXD3D8();
    ASSERT_EQ(other->CreateScreen(window, screenSizeCode), S_OK);
    EXPECT_EQ(other->DrawString(0, 0, "A", 0xFFFFFFFFu, 16), 1);
    EXPECT_EQ(other->DrawString(0, 0, "A", 0xFFFFFFFFu, 12), 0);
    other->CloseScreen();
    DestroyDisplayDXD3D8(other);
    ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
}

// A font file rewritten in place while the screen is open, as an updater or
// `cp new.bmp res/GBK16.bmp` does: glyphs already drawn stay, a glyph the
// shortened file no longer holds is missing and reported, and once the file is
// whole again its new glyphs are drawn. Nothing faults.
TEST_F(DisplayText, FontFileRewrittenWhileOpenNeverFaults) {
    LogCapture log;
    Frame();
    EXPECT_EQ(display->DrawString(10, 10, "A", 0xFFFFFFFFu, 16), 0);  // read now
    TestFontFile(16, 1).Write("res/GBK16.bmp", 62);                      // cut to its header
    EXPECT_EQ(display->DrawString(30, 10, "\xb0\xa1", 0xFFFFFFFFu, 16), 0);
    Present();
    EXPECT_EQ(CountPixels(10, 10, 8, 16, 0xFFFFFF), 128);
    EXPECT_EQ(CountPixels(30, 10, 16, 16, 0xFFFFFF), 0);
    EXPECT_EQ(log.Count("could not be read"), 1) << log.All();
    EXPECT_NE(log.All().find("GBK16.bmp"), std::string::npos) << log.All();

    TestFontFile changed(16, 1);
    changed.InkCell(0xB0A3, 0, 0, 16, 16, 1);
    changed.Write("res/GBK16.bmp");
    Frame();
    EXPECT_EQ(display->DrawString(10, 10, "A\xb0\xa3", 0xFFFFFFFFu, 16), 0);
    Present();
    EXPECT_EQ(CountPixels(10, 10, 8, 16, 0xFFFFFF), 128);
    EXPECT_EQ(CountPixels(18, 10, 16, 16, 0xFFFFFF), 256);
}

}  // namespace

// A glyph drawn scaled with linear filtering looks the same whatever the
// glyph cache holds in the cells around it.
TEST_F(DisplayText, ScaledLinearGlyphsIgnoreTheirNeighbouringCells) {
    display->SetLinearFilter(true);
    auto drawB = [&](std::vector<uint32_t>* out) {
        Frame();
        display->DrawString(100, 100, "B", 0xFFFFFFFFu, 24);
        Present();
        out->clear();
        for (int y = 95; y < 130; ++y) {
            for (int x = 95; x < 120; ++x) {
                out->push_back(Pixel(x, y));
            }
        }
    };
    std::vector<uint32_t> alone, surrounded;
    drawB(&alone);
    // A fresh cache whose cells beside 'B' hold fully inked glyphs.
    ASSERT_EQ(display->CloseScreen(), S_OK);
    ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
    Frame();
    display->DrawString(300, 300, "\xb0\xa1" "B#\xb0\xa1", 0xFFFFFFFFu, 16);
    Present();
    drawB(&surrounded);
    display->SetLinearFilter(false);
    int lit = 0;
    for (const uint32_t pixel : alone) {
        lit += pixel != 0;
    }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(alone, surrounded);
}
