// Coverage rules: the top-left fill rule, culling, points and lines.
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "DeviceFixture.h"

namespace {

// Checks which pixels each primitive type touches by drawing small shapes and reading the back
// buffer back. Most tests count draws: CountDraws clears to black and turns on additive blending,
// the shape is drawn in kOne, and then Level, MaxLevel and Covered tell how often pixels were hit.
// Counts build up until the next CountDraws, so it must come before each draw that is to be judged
// alone, and a few tests leave it out on purpose to see two draws add up. Pixel centres lie at
// whole coordinates throughout, so pixel (5, 5) has its centre at exactly (5, 5).
constexpr uint32_t kBlack = 0xFF000000u;
constexpr DWORD kOne = 0x01010101u;  // adds one level per draw under ONE/ONE

class RasterTest : public DeviceTest {
protected:
    // Additive blending of one level: a pixel drawn twice shows 2.
    void CountDraws() {
        Fill(kBlack);
        SetBlend(true, D3DBLEND_ONE, D3DBLEND_ONE);
    }
    // The lowest byte alone is enough, since kOne adds the same amount to each colour channel and
    // black starts them at 0.
    int Level(int x, int y) const { return static_cast<int>(At(x, y) & 0xFF); }
    int MaxLevel() const {
        int level = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                level = std::max(level, Level(x, y));
            }
        }
        return level;
    }
    // Counts pixels that differ from the cleared colour, so a gap shows here, while a double draw
    // shows only in MaxLevel.
    int Covered() const { return width * height - Count(kBlack); }
};

TEST_F(RasterTest, QuadWithIntegerCornersCoversExactlyItsPixels) {
    Fill(kBlack);
    SetBlend(false);
    ASSERT_EQ(FillQuad(10, 20, 40, 60, 0xFF00FF00u), D3D_OK);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Left and top edges are included, right and bottom are not: columns 10 to 39 and rows
            // 20 to 59.
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 60;
            ASSERT_EQ(At(x, y), inside ? 0xFF00FF00u : kBlack) << x << "," << y;
        }
    }
}

TEST_F(RasterTest, FractionalQuadCoversPixelsWhoseCentresItHoldsLeftAndTopInclusive) {
    // Centres (x, y) with 2.5 <= x < 7.5 and 3.0 <= y < 5.0 (exactly on the top edge).
    for (bool general : {false, true}) {
        // The same expectations must hold with the general path forced and not forced.
        d3d8test::ForceGeneralPath(general);
        CountDraws();
        ASSERT_EQ(FillQuad(2.5f, 3.0f, 7.5f, 5.0f, kOne), D3D_OK);
        // Columns 3 to 7 and rows 3 and 4. Row 5 lies exactly on the bottom edge and is left out,
        // while row 3 on the top edge is kept.
        EXPECT_EQ(Covered(), 5 * 2);
        EXPECT_EQ(Level(3, 3), 1);
        EXPECT_EQ(Level(7, 4), 1);
        EXPECT_EQ(Level(2, 3), 0);
        EXPECT_EQ(Level(8, 4), 0);
        EXPECT_EQ(Level(3, 5), 0);
    }
}

// Two triangles sharing an edge draw each pixel of it exactly once.
TEST_F(RasterTest, TrianglesSharingAnEdgeDrawItOnce) {
    struct Quad {
        float x[4], y[4];  // clockwise on screen
    };
    const Quad quads[] = {
        {{0, 40, 40, 0}, {0, 0, 40, 40}},                          // axis-aligned, diagonal split
        {{3.3f, 50.2f, 60.8f, 7.9f}, {5.7f, 2.1f, 55.5f, 40.1f}},  // general quadrilateral
        {{10, 50, 50, 10}, {10, 10, 50, 50}},                 // integer diagonal through centres
        {{0.5f, 63.5f, 63.5f, 0.5f}, {32, 0.5f, 32, 63.5f}},  // shared horizontal edge
        {{32, 63, 32, 1}, {0.5f, 32, 63.5f, 32}},             // shared vertical edge
    };
    for (bool general : {false, true}) {
        d3d8test::ForceGeneralPath(general);
        for (const Quad& q : quads) {
            CountDraws();
            auto v = [&](int i) { return ColorVertex{q.x[i], q.y[i], 1, 1, kOne}; };
            // Split along the diagonal from corner 0 to corner 2. Both triangles keep the
            // clockwise order, so default culling drops neither.
            ASSERT_EQ(Triangle(D3DPT_TRIANGLELIST, {v(0), v(1), v(2), v(0), v(2), v(3)}, 2),
                      D3D_OK);
            EXPECT_EQ(MaxLevel(), 1) << q.x[0] << "," << q.y[0];
            const int both = Covered();
            // The same quad split along the other diagonal covers the same pixels.
            CountDraws();
            ASSERT_EQ(Triangle(D3DPT_TRIANGLELIST, {v(0), v(1), v(3), v(1), v(2), v(3)}, 2),
                      D3D_OK);
            EXPECT_EQ(MaxLevel(), 1);
            // A pixel missed along one diagonal would stay black without raising MaxLevel;
            // comparing the two splits exposes it, as the diagonals run through different pixels.
            EXPECT_EQ(Covered(), both);
        }
    }
}

TEST_F(RasterTest, FanAroundACentreDrawsNoPixelTwice) {
    CountDraws();
    std::vector<ColorVertex> fan{{32.2f, 31.7f, 1, 1, kOne}};
    // Thirteen rim points for twelve triangles: the last one comes back to the first to close the
    // fan. With y pointing down, growing angles run clockwise, which default culling keeps.
    for (int i = 0; i <= 12; ++i) {
        const float a = static_cast<float>(i) * 6.2831853f / 12;
        fan.push_back({32.2f + 28 * std::cos(a), 31.7f + 28 * std::sin(a), 1, 1, kOne});
    }
    ASSERT_EQ(Triangle(D3DPT_TRIANGLEFAN, fan, 12), D3D_OK);
    EXPECT_EQ(MaxLevel(), 1);
    // The twelve-sided shape is smaller than the circle: 12 * 0.5 * 28^2 * sin(30°) = 2352, hence
    // a bound of 2300.
    EXPECT_GT(Covered(), 2300);  // about pi * 28^2 = 2463
}

TEST_F(RasterTest, CullModeDropsTheChosenWinding) {
    const std::vector<ColorVertex> clockwise{
        {0, 0, 1, 1, kOne}, {20, 0, 1, 1, kOne}, {0, 20, 1, 1, kOne}};
    const std::vector<ColorVertex> counter{
        {0, 0, 1, 1, kOne}, {0, 20, 1, 1, kOne}, {20, 0, 1, 1, kOne}};
    // cull mode (0 = the default), clockwise drawn, counter-clockwise drawn
    const std::tuple<DWORD, bool, bool> cases[] = {{0, true, false},
                                                   {D3DCULL_CCW, true, false},
                                                   {D3DCULL_CW, false, true},
                                                   {D3DCULL_NONE, true, true}};
    for (const auto& [mode, cwDrawn, ccwDrawn] : cases) {
        // The default can only be seen before any mode is set, so the case with 0 must stay first
        // in the table.
        if (mode != 0) {
            device->SetRenderState(D3DRS_CULLMODE, mode);
        }
        CountDraws();
        ASSERT_EQ(Triangle(D3DPT_TRIANGLELIST, clockwise, 1), D3D_OK);
        EXPECT_EQ(Covered() > 0, cwDrawn) << mode;
        CountDraws();
        ASSERT_EQ(Triangle(D3DPT_TRIANGLELIST, counter, 1), D3D_OK);
        EXPECT_EQ(Covered() > 0, ccwDrawn) << mode;
        // The buffer holds only the counter-clockwise draw by now, so the level follows ccwDrawn.
        EXPECT_EQ(MaxLevel(), ccwDrawn ? 1 : 0);
    }
}

TEST_F(RasterTest, StripKeepsWindingOnOddTriangles) {
    // A strip of four triangles, all clockwise once odd ones are flipped.
    CountDraws();
    std::vector<ColorVertex> strip;
    // Vertices alternate between y = 30 and y = 10, with x moving on by 10 every second one: (0,
    // 30), (0, 10), (10, 30), (10, 10) and so on.
    for (int i = 0; i < 6; ++i) {
        strip.push_back(
            {static_cast<float>(i / 2) * 10.0f, i % 2 == 0 ? 30.0f : 10.0f, 1, 1, kOne});
    }
    ASSERT_EQ(Triangle(D3DPT_TRIANGLESTRIP, strip, 4), D3D_OK);
    // The whole 20 by 20 box must be filled; an odd triangle whose winding was not flipped would
    // be culled and leave a hole.
    EXPECT_EQ(Covered(), 20 * 20);
    EXPECT_EQ(MaxLevel(), 1);
}

TEST_F(RasterTest, PointLightsThePixelWhoseCentreItHolds) {
    const std::tuple<float, float, int, int> cases[] = {{5, 5, 5, 5},
                                                        {5.49f, 5.5f, 5, 5},
                                                        {4.5f, 4.5f, 4, 4},
                                                        {4.51f, 4.5f, 5, 4},
                                                        {0.2f, 63.4f, 0, 63},
                                                        {6.99f, 7.0f, 7, 7}};
    // Each coordinate goes to the nearest whole number, with halves going down: 4.5 gives 4, but
    // 4.51 gives 5.
    for (const auto& [x, y, px, py] : cases) {
        CountDraws();
        ASSERT_EQ(Triangle(D3DPT_POINTLIST, {{x, y, 1, 1, kOne}}, 1), D3D_OK);
        EXPECT_EQ(Covered(), 1) << x << "," << y;
        EXPECT_EQ(Level(px, py), 1) << x << "," << y;
    }
    // Off the back buffer: nothing, and no harm.
    CountDraws();
    // 64.5 goes down to column 64, one past the last column, 63.
    ASSERT_EQ(Triangle(D3DPT_POINTLIST, {{-3, 5, 1, 1, kOne}, {64.5f, 5, 1, 1, kOne}}, 2), D3D_OK);
    EXPECT_EQ(Covered(), 0);
}

TEST_F(RasterTest, LineNeverDrawsItsLastPixel) {
    // The render state must make no difference: both values give pixels 0 to 9 and leave out 10.
    for (DWORD lastPixel : {TRUE, FALSE}) {
        device->SetRenderState(D3DRS_LASTPIXEL, lastPixel);
        CountDraws();
        ASSERT_EQ(Triangle(D3DPT_LINELIST, {{0, 0, 1, 1, kOne}, {10, 0, 1, 1, kOne}}, 1), D3D_OK);
        EXPECT_EQ(Covered(), 10);
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(Level(x, 0), 1) << x;
        }
        EXPECT_EQ(Level(10, 0), 0);
    }
    // Backwards: from 10 down to 1.
    CountDraws();
    ASSERT_EQ(Triangle(D3DPT_LINELIST, {{10, 3, 1, 1, kOne}, {0, 3, 1, 1, kOne}}, 1), D3D_OK);
    EXPECT_EQ(Covered(), 10);
    EXPECT_EQ(Level(10, 3), 1);
    EXPECT_EQ(Level(0, 3), 0);
    // Diagonal: the centres on the line, the end excluded.
    CountDraws();
    ASSERT_EQ(Triangle(D3DPT_LINELIST, {{2, 2, 1, 1, kOne}, {7, 7, 1, 1, kOne}}, 1), D3D_OK);
    EXPECT_EQ(Covered(), 5);
    for (int i = 2; i < 7; ++i) {
        EXPECT_EQ(Level(i, i), 1) << i;
    }
    // Steep: one pixel per row, nearest the line.
    CountDraws();
    // On row y the line is at x = 5 + y / 10: exactly 6 on row 10, and 7.9 on row 29, which lights
    // column 8. Row 30 holds the excluded end.
    ASSERT_EQ(Triangle(D3DPT_LINELIST, {{5, 0, 1, 1, kOne}, {8, 30, 1, 1, kOne}}, 1), D3D_OK);
    EXPECT_EQ(Covered(), 30);
    EXPECT_EQ(Level(5, 0), 1);
    EXPECT_EQ(Level(6, 10), 1);
    EXPECT_EQ(Level(8, 29), 1);
}

TEST_F(RasterTest, ClosedRectangleOutlineLightsEachOutlinePixelOnce) {
    CountDraws();
    const std::vector<ColorVertex> outline{{10, 60, 1, 1, kOne},
                                           {10, 20, 1, 1, kOne},
                                           {40, 20, 1, 1, kOne},
                                           {40, 60, 1, 1, kOne},
                                           {10, 60, 1, 1, kOne}};
    // Each segment leaves out its end, and the next one starts there, so corners are lit once. The
    // last segment ends on the first vertex, already lit by the first segment.
    ASSERT_EQ(Triangle(D3DPT_LINESTRIP, outline, 4), D3D_OK);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inBox = x >= 10 && x <= 40 && y >= 20 && y <= 60;
            const bool onOutline = inBox && (x == 10 || x == 40 || y == 20 || y == 60);
            ASSERT_EQ(Level(x, y), onOutline ? 1 : 0) << x << "," << y;
        }
    }
    // Two full rows of 31 pixels, then two columns of 39 without the corners: 140, the same as the
    // segment lengths 40 + 30 + 40 + 30.
    EXPECT_EQ(Covered(), 2 * 31 + 2 * 39);
}

TEST_F(RasterTest, PrimitivesOffTheBufferAreClipped) {
    CountDraws();
    ASSERT_EQ(FillQuad(-100, -50, 1000, 2000, kOne), D3D_OK);
    EXPECT_EQ(Covered(), width * height);
    // Drawn over the full-buffer quad without clearing, so pixels on the clipped line reach 2 at
    // both buffer edges.
    ASSERT_EQ(Triangle(D3DPT_LINELIST, {{-20, 5, 1, 1, kOne}, {200, 5, 1, 1, kOne}}, 1), D3D_OK);
    EXPECT_EQ(Level(0, 5), 2);
    EXPECT_EQ(Level(63, 5), 2);
    // Huge and not-a-number coordinates neither crash nor draw garbage.
    CountDraws();
    ASSERT_EQ(FillQuad(-1e30f, -1e30f, 1e30f, 1e30f, kOne), D3D_OK);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(FillQuad(nan, 0, 10, 10, kOne), D3D_OK);
    // The huge quad accounts for the one level; the quad with a NaN corner must not add a second
    // to any pixel already lit.
    EXPECT_EQ(MaxLevel(), 1);
}

}  // namespace
