// Arguments at the ends of the int range: the box geometry, box positions
// and text sizes saturate instead of overflowing (the sanitizer build checks
// that no overflow happens; these check where the lines go).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "display/CDisplayDXD3D8.h"
#include "text/TextLayout.h"

namespace {

// A display object whose DrawString records where it was asked to draw.
class PositionDisplay : public CDisplayDXD3D8 {
public:
    struct Draw {
        int x, y, size;
    };
    std::vector<Draw> draws;
    int DrawString(int x, int y, const char*, D3DCOLOR, int size) override {
        draws.push_back({x, y, size});
        return 0;
    }
};

TEST(Saturation, BlockGeometryAtTheEndsOfTheRange) {
    g_TextLines.Clear();
    g_TextLines.Append("ab", 2);
    g_TextLines.Append("cd", 2);
    struct Case {
        int width, height, size, spacing, flags;
    } cases[] = {
        {100, INT_MAX, 12, INT_MAX, TEXT_VCENTER},     {100, INT_MAX, INT_MAX, INT_MAX, 0},
        {100, INT_MIN, 12, INT_MIN, TEXT_BOTTOM},      {INT_MIN, 100, 12, 0, TEXT_HCENTER},
        {INT_MAX, INT_MAX, INT_MAX, -1, TEXT_BOTTOM}, {INT_MIN, INT_MIN, INT_MAX, INT_MIN + 2, TEXT_RIGHT},
        {100, INT_MAX, 2, INT_MAX - 1, TEXT_VCENTER | TEXT_HCENTER},
    };
    for (const Case& c : cases) {
        const BlockGeometry block(c.width, c.height, c.size, c.spacing, c.flags);
        const long long pitch = static_cast<long long>(c.size) + c.spacing;
        EXPECT_EQ(block.pitch, pitch > INT_MAX ? INT_MAX : pitch < INT_MIN ? INT_MIN : pitch);
        for (int i = 0; i < block.count; ++i) {
            const long long exact = static_cast<long long>(block.voff) + static_cast<long long>(i) * block.pitch;
            const int row = block.RowOffset(i);
            EXPECT_EQ(row, exact > INT_MAX ? INT_MAX : exact < INT_MIN ? INT_MIN : exact);
            block.Visible(i);
            block.HorizontalOffset(i);
        }
        EXPECT_GE(block.BlockHeight(), 0);
    }
}

TEST(Saturation, BoxPositionsSaturate) {
    PositionDisplay display;
    // Right-aligned in a huge box at the far right: x + offset would overflow.
    EXPECT_GT(display.DrawTextBox(INT_MAX - 5, 0, INT_MAX, 100, "ab", 12, 0, 0xFFFFFFFFu, TEXT_RIGHT), 0);
    ASSERT_EQ(display.draws.size(), 1u);
    EXPECT_EQ(display.draws[0].x, INT_MAX);
    display.draws.clear();
    // Bottom-aligned at the bottom of the range: y + offset would overflow.
    EXPECT_GT(display.DrawTextBox(0, INT_MAX - 5, 100, INT_MAX, "ab", 12, 0, 0xFFFFFFFFu, TEXT_BOTTOM), 0);
    ASSERT_EQ(display.draws.size(), 1u);
    EXPECT_EQ(display.draws[0].y, INT_MAX);
    display.draws.clear();
    // Centred in a box far wider than the range allows to the left.
    display.DrawMarkupBox(INT_MIN + 3, 0, INT_MAX, 100, "~C1ab~C2cd", 12, 0, TEXT_HCENTER);
    ASSERT_FALSE(display.draws.empty());
    for (const auto& draw : display.draws) {
        EXPECT_GE(draw.x, INT_MIN + 3);
    }
    display.draws.clear();
    // Later runs of a marked-up line at the far right stay at the end of the range.
    display.DrawMarkupBox(INT_MAX - 10, 0, 1000, 100, "ab~C1cd~C2ef", 12, 0, 0);
    ASSERT_EQ(display.draws.size(), 3u);
    EXPECT_EQ(display.draws[1].x, INT_MAX);
    EXPECT_EQ(display.draws[2].x, INT_MAX);
}

TEST(Saturation, WrapHeightSaturates) {
    PositionDisplay display;
    // Three lines of 2^30 pixels, and two spacings near the top of the range.
    EXPECT_EQ(display.WrapText("a\nb\nc", INT_MAX, 1 << 30, 0), INT_MAX);
    EXPECT_EQ(display.WrapText("a\nb\nc", 100, 20, INT_MAX), INT_MAX);
    EXPECT_EQ(display.WrapText("a\nb\nc", 100, 20, -19), 3 * 20 - 2 * 19);
}

// Text drawn at sizes and positions at the ends of the range does not fault
// (nor overflow, in the sanitizer build).
class ExtremeText : public DisplayTest {};

TEST_F(ExtremeText, SizesAndPositionsAtTheEndsOfTheRange) {
    ASSERT_EQ(display->BeginScreen(), S_OK);
    display->ClearScreen(0xFF000000u);
    for (const int size : {INT_MAX, INT_MIN, INT_MAX - 1, 0, -1, 1 << 30}) {
        for (const int x : {INT_MIN, 0, 100, INT_MAX}) {
            EXPECT_EQ(display->DrawString(x, 100, "A\xb0\xa1z", 0xFFFFFFFFu, size), 0);
            display->DrawTextBox(x, x, INT_MAX, INT_MAX, "ab cd", size, INT_MAX, 0xFFFFFFFFu, TEXT_VCENTER);
            display->DrawMarkupBox(x, 0, INT_MAX, INT_MIN, "~C1ab", size, INT_MIN, TEXT_RIGHT | TEXT_BOTTOM);
            display->MeasureText("ab", size, INT_MAX, nullptr, nullptr);
        }
    }
    Present();
}

}  // namespace
