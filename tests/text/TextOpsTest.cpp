// The text operations' layout: wrapping, measuring, the block geometry of
// boxes and the markup, checked through the DrawString calls they make.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/CDisplayDXD3D8.h"
#include "text/TextLayout.h"

namespace {

// A display object whose DrawString records what it was asked to draw.
class RecordingDisplay : public CDisplayDXD3D8 {
public:
    struct Draw {
        int x, y;
        std::string text;
        D3DCOLOR color;
        int size;
        int family;
    };
    std::vector<Draw> draws;
    int DrawString(int x, int y, const char* text, D3DCOLOR color, int size) override {
        draws.push_back({x, y, text, color, size, m_nFontFamily});
        return 0;
    }
};

class TextOps : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<RecordingDisplay>();
        saved = g_Display;
        g_Display = display.get();  // the markup's font codes act through it
        for (int i = 0; i < 10; ++i) {
            display->SetTextColor(i, 0xFF000000u | static_cast<D3DCOLOR>(i));
        }
    }
    void TearDown() override { g_Display = saved; }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < g_TextLines.Count(); ++i) {
            lines.emplace_back(g_TextLines.Line(i));
            EXPECT_EQ(static_cast<int>(lines.back().size()), g_TextLines.Length(i));
        }
        return lines;
    }
    std::unique_ptr<RecordingDisplay> display;
    CDisplayDXD3D8* saved = nullptr;
};

using LineList = std::vector<std::string>;

TEST_F(TextOps, WrapText) {
    EXPECT_EQ(display->WrapText("abcdefghij", 40, 16, 2), 34);
    EXPECT_EQ(Lines(), (LineList{"abcde", "fghij"}));
    // Four double-byte characters: two to a line of five units.
    EXPECT_EQ(display->WrapText("\xb0\xa1\xb0\xa2\xb0\xa3\xb0\xa4", 40, 16, 0), 32);
    EXPECT_EQ(Lines(), (LineList{"\xb0\xa1\xb0\xa2", "\xb0\xa3\xb0\xa4"}));
    // Newlines: a leading one gives an empty line, two in a row an empty line
    // between, a trailing one nothing.
    EXPECT_EQ(display->WrapText("\nab", 100, 12, 1), 25);
    EXPECT_EQ(Lines(), (LineList{"", "ab"}));
    display->WrapText("ab\n\ncd\n", 100, 12, 1);
    EXPECT_EQ(Lines(), (LineList{"ab", "", "cd"}));
    // 0x80 and its next byte stay together; a lone high byte ends the last line.
    display->WrapText("a\x80xbc\xb0", 4, 4, 0);  // two bytes a line
    EXPECT_EQ(Lines(), (LineList{"a", "\x80x", "bc", "\xb0"}));
    // The empty text: no lines, minus the spacing.
    EXPECT_EQ(display->WrapText("", 40, 16, 3), -3);
    EXPECT_TRUE(Lines().empty());
    // Too narrow (fewer than 2 units), too small or no pitch: 0, lines kept.
    display->WrapText("kept", 100, 12, 0);
    EXPECT_EQ(display->WrapText("abc", 15, 16, 0), 0);
    EXPECT_EQ(display->WrapText("abc", 100, 1, 0), 0);
    EXPECT_EQ(display->WrapText("abc", 100, 12, -12), 0);
    EXPECT_EQ(Lines(), (LineList{"kept"}));
}

TEST_F(TextOps, MeasureText) {
    int width = -1, height = -1;
    EXPECT_EQ(display->MeasureText("0123456789\nabcd", 12, 3, &width, &height), 60);
    EXPECT_EQ(width, 60);
    EXPECT_EQ(height, 27);
    EXPECT_EQ(display->MeasureText("", 16, 4, &width, &height), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, -4);
    // Odd sizes halve the product: 3 bytes at 13 pixels measure 19.
    EXPECT_EQ(display->MeasureText("abc", 13, 0, &width, &height), 19);
    EXPECT_EQ(display->MeasureText("abc", 0, 0, &width, &height), 0);
    EXPECT_EQ(height, 0);
}

TEST_F(TextOps, TextBoxLinesAndVerticalAlignment) {
    const char* fiveLines = "a\nb\nc\nd\ne";
    struct Case {
        int flags;
        std::vector<int> ys;
    };
    // height 50, size 16, spacing 2: two lines fit; VCENTER voff 8, BOTTOM 16.
    const Case cases[] = {{0, {100, 118}}, {TEXT_VCENTER, {108, 126}}, {TEXT_BOTTOM, {116, 134}},
                          {TEXT_VCENTER | TEXT_BOTTOM, {108, 126}}};
    for (const Case& c : cases) {
        display->draws.clear();
        EXPECT_EQ(display->DrawTextBox(10, 100, 200, 50, fiveLines, 16, 2, 0xFF00FF00u, c.flags), 34);
        ASSERT_EQ(display->draws.size(), c.ys.size()) << c.flags;
        for (size_t i = 0; i < c.ys.size(); ++i) {
            EXPECT_EQ(display->draws[i].y, c.ys[i]) << c.flags;
            EXPECT_EQ(display->draws[i].x, 10);
            EXPECT_EQ(display->draws[i].color, 0xFF00FF00u);
            EXPECT_EQ(display->draws[i].size, 16);
        }
        EXPECT_EQ(display->draws[0].text, "a");
    }
    // Lines whose row does not fit the box are not drawn: a box shorter than
    // one line with BOTTOM puts its only line above the box.
    display->draws.clear();
    EXPECT_EQ(display->DrawTextBox(0, 0, 100, 10, "ab", 16, 0, 0xFFFFFFFFu, TEXT_BOTTOM), 0);
    EXPECT_TRUE(display->draws.empty());
    // Nothing laid out: 0.
    EXPECT_EQ(display->DrawTextBox(0, 0, 10, 100, "ab", 16, 0, 0xFFFFFFFFu, 0), 0);
    EXPECT_EQ(display->DrawTextBox(0, 0, 100, 100, "ab", 1, 0, 0xFFFFFFFFu, 0), 0);
    EXPECT_TRUE(display->draws.empty());
}

TEST_F(TextOps, TextBoxHorizontalAlignment) {
    const std::pair<int, int> cases[] = {
        {0, 0}, {TEXT_HCENTER, 35}, {TEXT_RIGHT, 70}, {TEXT_HCENTER | TEXT_RIGHT, 35}};
    for (const auto& [flags, hoff] : cases) {
        display->draws.clear();
        display->DrawTextBox(20, 0, 100, 12, "hello", 12, 0, 0xFFFFFFFFu, flags);
        ASSERT_EQ(display->draws.size(), 1u);
        EXPECT_EQ(display->draws[0].x, 20 + hoff) << flags;
    }
    // Odd room rounds down: width 101, 5 bytes of 6.
    display->draws.clear();
    display->DrawTextBox(0, 0, 101, 12, "hello", 12, 0, 0xFFFFFFFFu, TEXT_HCENTER);
    EXPECT_EQ(display->draws[0].x, 35);
}

TEST_F(TextOps, ParseMarkup) {
    char plain[64];
    display->ParseMarkup("~C2ab~~c~F1d", plain);
    EXPECT_STREQ(plain, "ab~cd");
    ASSERT_EQ(g_MarkupCount, 2);
    EXPECT_EQ(g_MarkupCode[0], 2);
    EXPECT_EQ(g_MarkupPos[0], 0);
    EXPECT_EQ(g_MarkupCode[1], 257);
    EXPECT_EQ(g_MarkupPos[1], 4);
    EXPECT_EQ(g_MarkupPos[2], -1);
    // Tildes before other bytes or at the end are text; a bare code letter at
    // the end records nothing.
    display->ParseMarkup("~x~", plain);
    EXPECT_STREQ(plain, "~x~");
    EXPECT_EQ(g_MarkupCount, 0);
    display->ParseMarkup("ab~C", plain);
    EXPECT_STREQ(plain, "ab");
    EXPECT_EQ(g_MarkupCount, 0);
    display->ParseMarkup("ab~F", plain);
    EXPECT_STREQ(plain, "ab");
    EXPECT_EQ(g_MarkupPos[0], -1);
}

TEST_F(TextOps, MarkupKeepsDoubleByteCharactersWhole) {
    // 0x81 0x7E is one character whose second byte is a tilde.
    char plain[64];
    display->ParseMarkup("\x81\x7E~C1ab", plain);
    EXPECT_STREQ(plain, "\x81\x7E" "ab");
    ASSERT_EQ(g_MarkupCount, 1);
    EXPECT_EQ(g_MarkupCode[0], 1);
    EXPECT_EQ(g_MarkupPos[0], 2);
    // Lead bytes pair as the wrap pairs them; a lead byte at the end stands alone.
    const std::pair<const char*, const char*> cases[] = {
        {"\x81~~", "\x81~~"},           // the pair takes one tilde; the last is text
        {"\xFE~~~", "\xFE~~"},          // the pair, then an escaped tilde
        {"\xB0\xA1~C2", "\xB0\xA1"},    // a code after a whole character
        {"a\x81", "a\x81"},
        {"~~\x81~F1", "~\x81~F1"},      // a pair that swallows the code's tilde
    };
    for (const auto& [source, expected] : cases) {
        display->ParseMarkup(source, plain);
        EXPECT_STREQ(plain, expected) << source;
    }
    display->draws.clear();
    display->DrawMarkupBox(0, 0, 200, 20, "\x81\x7E~C1ab", 16, 0, 0);
    std::vector<std::pair<std::string, D3DCOLOR>> runs;
    for (const auto& d : display->draws) {
        if (!d.text.empty()) {
            runs.emplace_back(d.text, d.color);
        }
    }
    const std::vector<std::pair<std::string, D3DCOLOR>> expected = {
        {"\x81\x7E", display->GetTextColor(0)}, {"ab", display->GetTextColor(1)}};
    EXPECT_EQ(runs, expected);
}

TEST_F(TextOps, MarkupBoxColoursAndFamilies) {
    ASSERT_EQ(display->SetFontFamily(0), 0);
    display->DrawMarkupBox(10, 20, 200, 50, "~C2ab~~c~F1d", 16, 0, 0);
    ASSERT_EQ(display->draws.size(), 3u);
    // First the empty run before the colour code, then "ab~c" in colour 2,
    // then "d" in colour 2 with family 1, four bytes in.
    EXPECT_EQ(display->draws[0].text, "");
    EXPECT_EQ(display->draws[1].text, "ab~c");
    EXPECT_EQ(display->draws[1].x, 10);
    EXPECT_EQ(display->draws[1].color, display->GetTextColor(2));
    EXPECT_EQ(display->draws[1].family, 0);
    EXPECT_EQ(display->draws[2].text, "d");
    EXPECT_EQ(display->draws[2].x, 10 + 4 * 8);
    EXPECT_EQ(display->draws[2].color, display->GetTextColor(2));
    EXPECT_EQ(display->draws[2].family, 1);
    EXPECT_EQ(display->SetFontFamily(0), 0);  // restored
}

TEST_F(TextOps, MarkupColourBeforeNewlineColoursTheNextLine) {
    display->DrawMarkupBox(0, 0, 200, 100, "ab~C1\ncd~C3e", 12, 2, 0);
    std::vector<std::pair<std::string, D3DCOLOR>> runs;
    for (const auto& d : display->draws) {
        if (!d.text.empty()) {
            runs.emplace_back(d.text, d.color);
        }
    }
    const std::vector<std::pair<std::string, D3DCOLOR>> expected = {
        {"ab", display->GetTextColor(0)}, {"cd", display->GetTextColor(1)}, {"e", display->GetTextColor(3)}};
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(display->draws.back().y, 14);
    EXPECT_EQ(display->draws.back().x, 2 * 6);
}

TEST_F(TextOps, MarkupSegmentsAtOddSizesStartOnWholeHalfUnits) {
    display->DrawMarkupBox(0, 0, 400, 20, "0123456789~C1x", 13, 0, 0);
    ASSERT_EQ(display->draws.back().text, "x");
    EXPECT_EQ(display->draws.back().x, 60);  // 10 * (13 / 2), where the glyphs reach 65
}

TEST_F(TextOps, MarkupCodesThatAddressNothingAreSkipped) {
    display->SetFontFamily(1);
    display->DrawMarkupBox(0, 0, 400, 20, "~C5a~F7b~C!c~F0d", 12, 0, 0);
    std::vector<std::pair<std::string, int>> runs;
    for (const auto& d : display->draws) {
        if (!d.text.empty()) {
            runs.emplace_back(d.text, d.family);
            EXPECT_EQ(d.color, display->GetTextColor(5)) << d.text;
        }
    }
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 0}}));
    EXPECT_EQ(display->SetFontFamily(1), 1);  // restored to 1
}

TEST_F(TextOps, LongMarkupIsHandledWhole) {
    std::string text;
    for (int i = 0; i < 150; ++i) {
        text += "~C" + std::to_string(i % 10) + "abcdefg";  // 150 codes, 1050 plain bytes
    }
    display->DrawMarkupBox(0, 0, 800, 600, text.c_str(), 12, 0, 0);
    std::string drawn;
    for (const auto& d : display->draws) {
        drawn += d.text;
    }
    EXPECT_EQ(g_MarkupCount, 150);
    EXPECT_EQ(drawn.size(), 1050u);
    EXPECT_EQ(display->draws.back().color, display->GetTextColor(9));
}

TEST_F(TextOps, ColoursAndFamilyOutsideTheirRanges) {
    EXPECT_EQ(display->SetTextColor(3, 0x12345678u), 0xFF000003u);
    EXPECT_EQ(display->GetTextColor(3), 0x12345678u);
    EXPECT_EQ(display->SetTextColor(10, 1), 0u);
    EXPECT_EQ(display->SetTextColor(-1, 1), 0u);
    EXPECT_EQ(display->GetTextColor(10), 0u);
    EXPECT_EQ(display->SetFontFamily(1), 0);
    EXPECT_EQ(display->SetFontFamily(2), 1);
    EXPECT_EQ(display->SetFontFamily(-1), 1);
    EXPECT_EQ(display->SetFontFamily(0), 1);
}

}  // namespace
