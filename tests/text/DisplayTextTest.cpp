// Text through the module's insides over our software device: pen positions
// of the font renderer, the glyph pages' formats and their life with the
// device. What a host sees of text is in HostTextTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TextFixture.h"
#include "device/DeviceState.h"
#include "display/CDisplayDXD3D8.h"
#include "support/ModuleFixture.h"
#include "texture/HandleTable.h"
#include "texture/TextureTile.h"

namespace {

TEST_F(DisplayText, PenPositionsRoundUp) {
    auto* object = static_cast<CDisplayDXD3D8*>(display);
    Frame();
    EXPECT_EQ(object->m_largeFonts[0].RenderText(3.2f, 10.0f, "A", 0xFFFFFFFFu, 1.0f), 0);
    EXPECT_EQ(object->m_largeFonts[0].RenderText(-3.2f, 40.0f, "A", 0xFFFFFFFFu, 1.0f), 0);
    Present();
    EXPECT_EQ(Row(10, 0, 16, 0xFFFFFF), "....########....");  // left edge 4
    EXPECT_EQ(Row(40, 0, 16, 0xFFFFFF), "######..........");  // left edge -2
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

TEST_F(DisplayText, GlyphPagesAreMadeAgainAfterTheDeviceIsReleased) {
    Frame();
    display->DrawString(0, 0, "\xb0\xa1", 0xFFFFFFFFu, 16);
    Present();
    ASSERT_EQ(display->CloseScreen(), S_OK);
    EXPECT_EQ(g_TileTable.GetTile(g_GlyphCaches[1].m_hTile), nullptr);
    // Drawing without a device neither faults nor draws, and says so.
    EXPECT_EQ(display->DrawString(0, 0, "\xb0\xa1", 0xFFFFFFFFu, 16), 1);
    ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
    EXPECT_NE(g_TileTable.GetTile(g_GlyphCaches[1].m_hTile), nullptr);
    Frame();
    display->DrawString(50, 0, "\xb0\xa1", 0xFFFF0000u, 16);
    Present();
    EXPECT_EQ(CountPixels(50, 0, 16, 16, 0xFF0000), 256);
}

}  // namespace
