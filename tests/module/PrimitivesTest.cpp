// Untextured primitives and the draw state: what the device is asked to do
// and what lands on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ModuleFixture.h"
#include "device/DeviceState.h"
#include "device/DrawState.h"

namespace {

using d3d8test::Call;
using d3d8test::Op;

class PrimitivesTest : public DisplayTest {
protected:
    // Records one draw operation and returns its DrawPrimitiveUP call.
    template <typename F>
    Call RecordDraw(F draw) {
        d3d8test::ClearCalls();
        d3d8test::StartRecording();
        draw();
        d3d8test::StopRecording();
        const auto draws = CallsOf(Op::DrawPrimitiveUP);
        EXPECT_EQ(draws.size(), 1u);
        if (draws.empty()) {
            Call none;
            none.op = Op::DrawPrimitiveUP;
            return none;
        }
        return draws[0];
    }
    void ExpectVertices(const Call& call, std::vector<std::pair<float, float>> points, D3DCOLOR color) {
        const auto vertices = d3d8test::ColorVertices(call);
        ASSERT_EQ(vertices.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(vertices[i].x, points[i].first) << i;
            EXPECT_EQ(vertices[i].y, points[i].second) << i;
            EXPECT_EQ(vertices[i].z, 1.0f);
            EXPECT_EQ(vertices[i].rhw, 1.0f);
            EXPECT_EQ(vertices[i].color, color);
        }
    }
    // Clears to black and begins a frame.
    void BlackFrame() {
        ASSERT_EQ(display->BeginScreen(), S_OK);
        ASSERT_EQ(display->ClearScreen(0xFF000000), S_OK);
    }
};

TEST_F(PrimitivesTest, VertexOrdersTypesAndCounts) {
    ASSERT_EQ(display->BeginScreen(), S_OK);
    const D3DCOLOR c = 0xFF123456;
    Call call = RecordDraw([&] { EXPECT_EQ(display->FillRect(10, 20, 30, 40, c), S_OK); });
    EXPECT_EQ(call.arg[0], D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(call.arg[1], 2u);
    EXPECT_EQ(call.arg[2], 20u);
    ExpectVertices(call, {{10, 60}, {10, 20}, {40, 60}, {40, 20}}, c);

    call = RecordDraw([&] { EXPECT_EQ(display->DrawRect(10, 20, 30, 40, c), S_OK); });
    EXPECT_EQ(call.arg[0], D3DPT_LINESTRIP);
    EXPECT_EQ(call.arg[1], 4u);
    ExpectVertices(call, {{10, 60}, {10, 20}, {40, 20}, {40, 60}, {10, 60}}, c);

    call = RecordDraw([&] { EXPECT_EQ(display->DrawLine(0, 0, 10, 0, c), S_OK); });
    EXPECT_EQ(call.arg[0], D3DPT_LINELIST);
    EXPECT_EQ(call.arg[1], 1u);
    ExpectVertices(call, {{0, 0}, {10, 0}}, c);

    call = RecordDraw([&] { EXPECT_EQ(display->DrawPoint(7, 9, c), S_OK); });
    EXPECT_EQ(call.arg[0], D3DPT_POINTLIST);
    EXPECT_EQ(call.arg[1], 1u);
    ExpectVertices(call, {{7, 9}}, c);

    const float triangle[] = {1.5f, 2.0f, 30.0f, 4.0f, 10.0f, 25.25f};
    call = RecordDraw([&] { EXPECT_EQ(display->DrawPolygon(3, triangle, c), S_OK); });
    EXPECT_EQ(call.arg[0], D3DPT_LINESTRIP);
    EXPECT_EQ(call.arg[1], 3u);
    ExpectVertices(call, {{1.5f, 2.0f}, {30, 4}, {10, 25.25f}, {1.5f, 2.0f}}, c);

    float ten[20];
    for (int i = 0; i < 10; ++i) {
        ten[2 * i] = 100.0f + 50.0f * std::cos(-i * 0.6283185f);
        ten[2 * i + 1] = 100.0f + 50.0f * std::sin(-i * 0.6283185f);
    }
    call = RecordDraw([&] { display->FillPolygon(10, ten, c); });
    EXPECT_EQ(call.arg[0], D3DPT_TRIANGLEFAN);
    EXPECT_EQ(call.arg[1], 8u);
    EXPECT_EQ(d3d8test::ColorVertices(call).size(), 10u);
}

TEST_F(PrimitivesTest, PolygonCountsOutsideTheArraysAreRefused) {
    ASSERT_EQ(display->BeginScreen(), S_OK);
    float points[24] = {};
    d3d8test::ClearCalls();
    d3d8test::StartRecording();
    EXPECT_EQ(display->DrawPolygon(0, points, 0xFFFFFFFF), E_INVALIDARG);
    EXPECT_EQ(display->DrawPolygon(11, points, 0xFFFFFFFF), E_INVALIDARG);
    EXPECT_EQ(display->FillPolygon(-1, points, 0xFFFFFFFF), E_INVALIDARG);
    EXPECT_EQ(display->FillPolygon(12, points, 0xFFFFFFFF), E_INVALIDARG);
    EXPECT_EQ(display->DrawPolygon(3, nullptr, 0xFFFFFFFF), E_INVALIDARG);
    d3d8test::StopRecording();
    EXPECT_TRUE(CallsOf(Op::DrawPrimitiveUP).empty());
    // Two points make a count below 1, which the device refuses.
    EXPECT_EQ(display->FillPolygon(2, points, 0xFFFFFFFF), D3DERR_INVALIDCALL);
}

TEST_F(PrimitivesTest, StateCacheUnbindsTexturesAndSetsTheFormatOnce) {
    ASSERT_EQ(display->BeginScreen(), S_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(g_Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
    BindTexture(texture);
    SetVertexFormat(FVF_SCREENVERTEX);
    d3d8test::ClearCalls();
    d3d8test::StartRecording();
    display->FillRect(0, 0, 5, 5, 0xFFFFFFFF);
    display->DrawLine(0, 0, 5, 5, 0xFFFFFFFF);
    display->DrawPoint(1, 1, 0xFFFFFFFF);
    d3d8test::StopRecording();
    const auto textures = CallsOf(Op::SetTexture);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].object, nullptr);
    const auto shaders = CallsOf(Op::SetVertexShader);
    ASSERT_EQ(shaders.size(), 1u);
    EXPECT_EQ(shaders[0].arg[0], FVF_COLORVERTEX);
    EXPECT_EQ(CallsOf(Op::DrawPrimitiveUP).size(), 3u);
    EXPECT_EQ(g_CurTexture, nullptr);
    texture->Release();
}

TEST_F(PrimitivesTest, FillRectCoversExactlyItsPixels) {
    BlackFrame();
    ASSERT_EQ(display->FillRect(10, 20, 30, 40, 0xFFFFFFFF), S_OK);
    Present();
    EXPECT_EQ(CountPixels(0, 0, 100, 100, 0xFFFFFF), 30 * 40);
    EXPECT_EQ(CountPixels(10, 20, 30, 40, 0xFFFFFF), 30 * 40);
    EXPECT_EQ(Pixel(9, 20), 0u);
    EXPECT_EQ(Pixel(40, 20), 0u);
    EXPECT_EQ(Pixel(10, 60), 0u);
    EXPECT_EQ(Pixel(39, 59), 0xFFFFFFu);
}

TEST_F(PrimitivesTest, DrawRectTracesTheOutline) {
    BlackFrame();
    ASSERT_EQ(display->DrawRect(10, 20, 30, 40, 0xFF00FF00), S_OK);
    Present();
    for (int y = 15; y < 65; ++y) {
        for (int x = 5; x < 45; ++x) {
            const bool onEdge = ((x == 10 || x == 40) && y >= 20 && y <= 60) ||
                                ((y == 20 || y == 60) && x >= 10 && x <= 40);
            EXPECT_EQ(Pixel(x, y), onEdge ? 0x00FF00u : 0u) << x << "," << y;
        }
    }
}

TEST_F(PrimitivesTest, LinesLeaveOutTheirLastPixelAndPointsLightOne) {
    BlackFrame();
    ASSERT_EQ(display->DrawLine(0, 0, 10, 0, 0xFFFF0000), S_OK);
    ASSERT_EQ(display->DrawLine(5, 30, 5, 20, 0xFF0000FF), S_OK);
    ASSERT_EQ(display->DrawPoint(50, 50, 0xFFFFFFFF), S_OK);
    Present();
    EXPECT_EQ(CountPixels(0, 0, 20, 2, 0xFF0000), 10);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(9, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(10, 0), 0u);
    EXPECT_EQ(CountPixels(0, 15, 10, 20, 0x0000FF), 10);
    EXPECT_EQ(Pixel(5, 30), 0x0000FFu);
    EXPECT_EQ(Pixel(5, 20), 0u);
    EXPECT_EQ(CountPixels(45, 45, 10, 10, 0xFFFFFF), 1);
    EXPECT_EQ(Pixel(50, 50), 0xFFFFFFu);
}

TEST_F(PrimitivesTest, FillPolygonDrawsClockwiseAndCullsCounterClockwise) {
    BlackFrame();
    const float clockwise[] = {100, 100, 140, 100, 140, 140, 100, 140};
    const float counter[] = {200, 100, 200, 140, 240, 140, 240, 100};
    ASSERT_EQ(display->FillPolygon(4, clockwise, 0xFFFFFFFF), S_OK);
    ASSERT_EQ(display->FillPolygon(4, counter, 0xFFFFFFFF), S_OK);
    Present();
    EXPECT_EQ(CountPixels(90, 90, 60, 60, 0xFFFFFF), 40 * 40);
    EXPECT_EQ(CountPixels(190, 90, 60, 60, 0xFFFFFF), 0);
}

TEST_F(PrimitivesTest, PrimitivesBlendWithTheStartingFactors) {
    // Source colour / inverse source colour, per channel, each product rounded.
    ASSERT_EQ(display->BeginScreen(), S_OK);
    ASSERT_EQ(display->ClearScreen(0xFF404040), S_OK);
    ASSERT_EQ(display->FillRect(0, 0, 4, 4, 0x80802000), S_OK);
    Present();
    auto channel = [](int s, int d) {
        const int a = (s * s + 127) / 255;
        const int b = (d * (255 - s) + 127) / 255;
        return std::min(255, a + b);
    };
    const uint32_t expected = (channel(0x80, 0x40) << 16) | (channel(0x20, 0x40) << 8) | channel(0x00, 0x40);
    EXPECT_EQ(Pixel(1, 1), expected);
}

TEST_F(PrimitivesTest, DrawStateIsStoredUnchanged) {
    display->SetClipRect(5, 6, 7, 8);
    int x = 0, y = 0, w = 0, h = 0;
    display->GetClipRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{5, 6, 7, 8}));
    display->SetClipRect(-3, 0, -10, 4);
    display->GetClipRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{-3, 0, -10, 4}));
    EXPECT_TRUE(display->EnableClip(true));
    EXPECT_TRUE(display->EnableClip(true));
    EXPECT_TRUE(display->IsClipEnabled());
    EXPECT_FALSE(display->EnableClip(false));
    EXPECT_FALSE(display->IsClipEnabled());

    EXPECT_EQ(g_ScaleX, 1.0f);
    EXPECT_EQ(g_ScaleY, 1.0f);
    display->SetScale(0.0f, -2.5f);
    display->SetOrigin(3.5f, -1.0f);
    display->SetRotation(725.0f);
    EXPECT_EQ(g_ScaleX, 0.0f);
    EXPECT_EQ(g_ScaleY, -2.5f);
    EXPECT_EQ(g_OriginX, 3.5f);
    EXPECT_EQ(g_OriginY, -1.0f);
    EXPECT_EQ(g_Rotation, 725.0f);
    EXPECT_TRUE(display->SetLinearFilter(true));
    EXPECT_TRUE(display->SetLinearFilter(false));
}

}  // namespace
