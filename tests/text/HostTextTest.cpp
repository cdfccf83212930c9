// Text on the presented frame as a host sees it: strings, boxes and markup in
// the test fonts, their colours, sizes, families and clipping, and what is
// answered and reported when a font or the screen is missing. Built for every
// platform: over our software device and over the real one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TextFixture.h"
#include "support/LogCapture.h"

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

TEST_F(DisplayText, LongStringsAreDrawnWhole) {
    std::string text(300, 'A');
    Frame();
    display->DrawString(0, 0, text.c_str(), 0xFFFFFFFFu, 12);  // 300 * 6 = 1800 px: 133 on screen
    Present();
    EXPECT_EQ(CountPixels(0, 0, 800, 12, 0xFFFFFF), 800 * 12);
}

TEST_F(DisplayText, MissingFontFilesDrawNothing) {
    ReleaseFixtureDisplay();
    ASSERT_TRUE(std::filesystem::remove("res/GBK16.bmp"));
    IDisplay* other = CreateDisplayDXD3D8();
    ASSERT_EQ(other->CreateScreen(window, screenSizeCode), S_OK);
    EXPECT_EQ(other->DrawString(0, 0, "A", 0xFFFFFFFFu, 16), 1);
    EXPECT_EQ(other->DrawString(0, 0, "A", 0xFFFFFFFFu, 12), 0);
    other->CloseScreen();
    DestroyDisplayDXD3D8(other);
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

// Text that cannot be drawn for want of a screen is not answered as drawn,
// and the log hook hears why once per cause, not once per call.
TEST_F(DisplayText, TextWithoutAScreenIsAnsweredAsNotDrawnAndReportedOnce) {
    LogCapture log;
    const auto drawAll = [](IDisplay* d) {
        EXPECT_EQ(d->DrawString(0, 0, "AB", 0xFFFFFFFFu, 16), 1);
        EXPECT_EQ(d->DrawTextBox(0, 0, 200, 100, "AB", 16, 2, 0xFFFFFFFFu, 0), 0);
        EXPECT_EQ(d->DrawMarkupBox(0, 0, 200, 100, "~C1AB", 16, 2, 0), 0);
    };
    // Closed: the fonts are open, the device is gone.
    ASSERT_EQ(display->CloseScreen(), S_OK);
    drawAll(display);
    drawAll(display);
    EXPECT_EQ(log.Count("no screen"), 1) << log.All();
    // Never opened: a display object of its own, its own report.
    IDisplay* other = CreateDisplayDXD3D8();
    drawAll(other);
    drawAll(other);
    DestroyDisplayDXD3D8(other);
    EXPECT_EQ(log.Count("no screen"), 2) << log.All();
    EXPECT_EQ(log.messages.size(), 2u) << log.All();
    // Opened again: drawn, answered as drawn, nothing said.
    ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
    log.messages.clear();
    Frame();
    EXPECT_EQ(display->DrawString(10, 10, "\xb0\xa1", 0xFFFF0000u, 16), 0);
    EXPECT_EQ(display->DrawTextBox(10, 40, 200, 100, "\xb0\xa1", 16, 2, 0xFFFF0000u, 0), 16);
    EXPECT_EQ(display->DrawMarkupBox(10, 70, 200, 100, "\xb0\xa1", 16, 2, 0), 16);
    Present();
    EXPECT_EQ(CountPixels(10, 10, 16, 16, 0xFF0000), 256);
    EXPECT_EQ(CountPixels(10, 40, 16, 16, 0xFF0000), 256);
    EXPECT_EQ(log.messages.size(), 0u) << log.All();
    // Closed a second time: a new cause, told again.
    ASSERT_EQ(display->CloseScreen(), S_OK);
    drawAll(display);
    EXPECT_EQ(log.Count("no screen"), 1) << log.All();
    ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
}

// A box whose every font of its size is missing draws nothing and answers 0;
// with one family's font present it draws what it can and answers its height.
// Each missing font is reported once, when text first asks for it.
TEST_F(DisplayText, MissingFontsAreAnsweredAndReportedOnceEach) {
    ReleaseFixtureDisplay();
    ASSERT_TRUE(std::filesystem::remove("res/GBK16Y.bmp"));
    {
        IDisplay* other = CreateDisplayDXD3D8();
        ASSERT_EQ(other->CreateScreen(window, screenSizeCode), S_OK);
        LogCapture log;
        ASSERT_EQ(other->BeginScreen(), S_OK);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(other->DrawMarkupBox(0, 0, 200, 100, "A~F1B", 16, 2, 0), 16);
            EXPECT_EQ(other->DrawString(0, 30, "A", 0xFFFFFFFFu, 16), 0);
        }
        other->SetFontFamily(1);
        EXPECT_EQ(other->DrawString(0, 30, "A", 0xFFFFFFFFu, 16), 1);
        EXPECT_EQ(other->DrawTextBox(0, 0, 200, 100, "A", 16, 2, 0xFFFFFFFFu, 0), 0);
        EXPECT_EQ(other->DrawString(0, 30, "A", 0xFFFFFFFFu, 12), 0);
        ASSERT_EQ(other->EndScreen(), S_OK);
        EXPECT_EQ(log.messages.size(), 1u) << log.All();
        EXPECT_EQ(log.Count("16-pixel font of family 1 (res/GBK16Y.bmp) is not open"), 1) << log.All();
        other->CloseScreen();
        DestroyDisplayDXD3D8(other);
    }
    for (const char* name : {"res/GBK12.bmp", "res/GBK16.bmp", "res/GBK12Y.bmp"}) {
        ASSERT_TRUE(std::filesystem::remove(name)) << name;
    }
    IDisplay* other = CreateDisplayDXD3D8();
    ASSERT_EQ(other->CreateScreen(window, screenSizeCode), S_OK);
    LogCapture log;
    ASSERT_EQ(other->BeginScreen(), S_OK);
    for (int i = 0; i < 2; ++i) {
        for (int size : {12, 16}) {
            EXPECT_EQ(other->DrawMarkupBox(0, 0, 200, 100, "A~F1B", size, 2, 0), 0) << size;
            EXPECT_EQ(other->DrawTextBox(0, 0, 200, 100, "A", size, 2, 0xFFFFFFFFu, 0), 0) << size;
            EXPECT_EQ(other->DrawString(0, 0, "A", 0xFFFFFFFFu, size), 1) << size;
        }
    }
    ASSERT_EQ(other->EndScreen(), S_OK);
    EXPECT_EQ(log.messages.size(), 4u) << log.All();
    for (const char* font : {"12-pixel font of family 0", "16-pixel font of family 0", "12-pixel font of family 1",
                             "16-pixel font of family 1"}) {
        EXPECT_EQ(log.Count(font), 1) << font << "\n" << log.All();
    }
    other->CloseScreen();
    DestroyDisplayDXD3D8(other);
}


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
