// Sprite and region geometry as the device receives it: placement about the
// origin, scale before rotation, the half-pixel offset of regions, clipping.
#include <cmath>

#include "TextureTestSupport.h"
#include "support/ModuleFixture.h"

#include "device/DeviceState.h"
#include "texture/HandleTable.h"
#include "texture/TextureImage.h"
#include "texture/TextureTile.h"

using d3d8test::Op;
using d3d8test::TexVertexData;

namespace {

struct Point {
    float x, y;
};

class SpriteGeometryTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        m_image = display->CreateBlankImage(100, 50, IMAGEFORMAT_A8R8G8B8);
        ASSERT_NE(m_image, 0);
        ASSERT_EQ(display->BeginScreen(), S_OK);  // draws are made inside a frame
        d3d8test::StartRecording();
    }
    // The single quad drawn since recording started.
    std::vector<TexVertexData> OnlyQuad() {
        const auto quads = RecordedQuads();
        EXPECT_EQ(quads.size(), 1u);
        if (quads.empty()) return {};
        EXPECT_EQ(quads[0].size(), 4u);
        return quads[0];
    }
    void ExpectCorners(const std::vector<TexVertexData>& quad, const Point (&corners)[4], float tolerance = 0.0f) {
        ASSERT_EQ(quad.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad[i].x, corners[i].x, tolerance) << "vertex " << i;
            EXPECT_NEAR(quad[i].y, corners[i].y, tolerance) << "vertex " << i;
            EXPECT_EQ(quad[i].z, 1.0f);
            EXPECT_EQ(quad[i].rhw, 1.0f);
        }
    }
    int m_image = 0;
};

// Twice the signed area of the strip's first triangle: positive when its
// corners run clockwise on screen (y down), which the device draws.
float Winding(const std::vector<TexVertexData>& q) {
    return (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x);
}

}  // namespace

TEST_F(SpriteGeometryTest, NaturalSizeCornersAndTextureCoordinates) {
    display->DrawImage(10, 20, m_image, 0, 0xFFFFFFFF);
    const auto quad = OnlyQuad();
    ExpectCorners(quad, {{10, 70}, {10, 20}, {110, 70}, {110, 20}});
    // 100 x 50 in a 128 x 64 texture.
    const float uv[4][2] = {{0, 0.78125f}, {0, 0}, {0.78125f, 0.78125f}, {0.78125f, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].u, uv[i][0]);
        EXPECT_EQ(quad[i].v, uv[i][1]);
    }
    const auto draws = CallsOf(Op::DrawPrimitiveUP);
    EXPECT_EQ(draws[0].arg[0], D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].arg[1], 2u);
    EXPECT_EQ(draws[0].arg[2], 24u);
    EXPECT_EQ(d3d8test::GetVertexShader(g_Device), FVF_SCREENVERTEX);
    EXPECT_EQ(d3d8test::GetTexture(g_Device), g_TileTable.GetTile(g_ImageTable.GetImage(m_image)->m_tiles[0])->m_pTexture);
}

TEST_F(SpriteGeometryTest, ScaleAppliesOnlyWithItsFlag) {
    display->SetScale(2.0f, 0.5f);
    display->DrawImage(10, 20, m_image, DRAWFLAG_SCALE, 0xFFFFFFFF);
    ExpectCorners(OnlyQuad(), {{10, 45}, {10, 20}, {210, 45}, {210, 20}});
    d3d8test::ClearCalls();
    display->SetRotation(45.0f);
    display->DrawImage(10, 20, m_image, 0, 0xFFFFFFFF);
    ExpectCorners(OnlyQuad(), {{10, 70}, {10, 20}, {110, 70}, {110, 20}});
}

TEST_F(SpriteGeometryTest, RotationTurnsClockwiseAboutTheOrigin) {
    display->SetOrigin(50.0f, 25.0f);
    display->SetRotation(90.0f);
    display->DrawImage(200, 100, m_image, DRAWFLAG_ROTATE, 0xFFFFFFFF);
    ExpectCorners(OnlyQuad(), {{175, 50}, {225, 50}, {175, 150}, {225, 150}}, 1e-3f);
}

TEST_F(SpriteGeometryTest, ScaleComesBeforeRotation) {
    display->SetScale(2.0f, 1.0f);
    display->SetRotation(90.0f);
    display->DrawImage(0, 0, m_image, DRAWFLAG_SCALE | DRAWFLAG_ROTATE, 0xFFFFFFFF);
    // Scaled to 200 x 50 first, then a quarter turn: 50 wide, 200 tall.
    ExpectCorners(OnlyQuad(), {{-50, 0}, {0, 0}, {-50, 200}, {0, 200}}, 1e-3f);
}

TEST_F(SpriteGeometryTest, MirroredSpritesStayClockwiseAndShowTheImageFlipped) {
    struct Case {
        float sx, sy;
        Point corners[4];
        float uLeft, vTop;  // texture coordinates at the screen's top-left corner
    };
    const float m = 0.78125f;
    const Case cases[] = {
        {-1, 1, {{-100, 50}, {-100, 0}, {0, 50}, {0, 0}}, m, 0},
        {1, -1, {{0, 0}, {0, -50}, {100, 0}, {100, -50}}, 0, m},
        {-1, -1, {{-100, 0}, {-100, -50}, {0, 0}, {0, -50}}, m, m},
    };
    for (const Case& c : cases) {
        d3d8test::ClearCalls();
        display->SetScale(c.sx, c.sy);
        display->DrawImage(0, 0, m_image, DRAWFLAG_SCALE, 0xFFFFFFFF);
        const auto quad = OnlyQuad();
        ExpectCorners(quad, c.corners);
        EXPECT_GT(Winding(quad), 0.0f) << c.sx << "," << c.sy;
        // Mirrored axes carry a bias of 1/256 texel (texture 128 x 64).
        EXPECT_NEAR(quad[1].u, c.uLeft, 1.0f / 256 / 128 + 1e-7f) << c.sx << "," << c.sy;
        EXPECT_NEAR(quad[1].v, c.vTop, 1.0f / 256 / 64 + 1e-7f) << c.sx << "," << c.sy;
    }
    // An unmirrored sprite keeps the plain order, which is clockwise too.
    d3d8test::ClearCalls();
    display->SetScale(1, 1);
    display->DrawImage(0, 0, m_image, DRAWFLAG_SCALE, 0xFFFFFFFF);
    EXPECT_GT(Winding(OnlyQuad()), 0.0f);
}

TEST_F(SpriteGeometryTest, MirroredSpritesAreClippedLikeOthers) {
    display->SetScale(-1.0f, 1.0f);
    display->SetClipRect(-60, 0, 800, 600);
    display->EnableClip(true);
    display->DrawImage(0, 0, m_image, DRAWFLAG_SCALE, 0xFFFFFFFF);
    ExpectCorners(OnlyQuad(), {{-60, 50}, {-60, 0}, {0, 50}, {0, 0}});
}

TEST_F(SpriteGeometryTest, TilesOfOneImageShareModeAndFormat) {
    const int wide = display->CreateBlankImage(1000, 300, IMAGEFORMAT_A8R8G8B8);
    display->DrawImage(0, 0, m_image, 0, 0xFFFFFFFF);
    d3d8test::ClearCalls();
    display->SetOrigin(500.0f, 150.0f);
    display->SetRotation(30.0f);
    display->DrawImage(400, 300, wide, DRAWFLAG_ROTATE, 0xFFFFFFFF);
    const auto quads = RecordedQuads();
    ASSERT_EQ(quads.size(), 2u);
    // Shared edge: the first tile's right corners are the second's left corners.
    EXPECT_EQ(quads[0][2].x, quads[1][0].x);
    EXPECT_EQ(quads[0][2].y, quads[1][0].y);
    EXPECT_EQ(quads[0][3].x, quads[1][1].x);
    EXPECT_EQ(quads[0][3].y, quads[1][1].y);
    EXPECT_EQ(CallsOf(Op::SetTexture).size(), 2u);
    EXPECT_TRUE(CallsOf(Op::SetRenderState).empty());
    EXPECT_TRUE(CallsOf(Op::SetTextureStageState).empty());
    EXPECT_TRUE(CallsOf(Op::SetVertexShader).empty());
}

TEST_F(SpriteGeometryTest, RegionDrawMovesHalfAPixelAndClipsToWholePixels) {
    const int page = g_TileTable.CreateTile(512, 512, IMAGEFORMAT_A4R4G4B4);
    ASSERT_NE(page, 0);
    CTextureTile* tile = g_TileTable.GetTile(page);
    tile->DrawRegion(10, 20, 16, 16, 32, 0, 16, 16, 0xFFFFFFFF);
    auto quad = OnlyQuad();
    ExpectCorners(quad, {{9.5f, 35.5f}, {9.5f, 19.5f}, {25.5f, 35.5f}, {25.5f, 19.5f}});
    EXPECT_FLOAT_EQ(quad[1].u, 0.0625f);
    EXPECT_FLOAT_EQ(quad[1].v, 0.0f);
    EXPECT_FLOAT_EQ(quad[2].u, 0.09375f);
    EXPECT_FLOAT_EQ(quad[2].v, 0.03125f);

    // Inside the clip rectangle: unchanged, half-pixel positions included.
    display->EnableClip(true);
    display->SetClipRect(0, 0, 800, 600);
    d3d8test::ClearCalls();
    tile->DrawRegion(10, 20, 16, 16, 32, 0, 16, 16, 0xFFFFFFFF);
    ExpectCorners(OnlyQuad(), {{9.5f, 35.5f}, {9.5f, 19.5f}, {25.5f, 35.5f}, {25.5f, 19.5f}});

    // Partly inside: only the left edge moves, to the clip rectangle's edge,
    // with the texture coordinate the whole quad has there; the other edges
    // keep their half-pixel positions, so the same pixels show the same texels.
    display->SetClipRect(12, 0, 100, 100);
    d3d8test::ClearCalls();
    tile->DrawRegion(10, 20, 16, 16, 32, 0, 16, 16, 0xFFFFFFFF);
    quad = OnlyQuad();
    ExpectCorners(quad, {{12, 35.5f}, {12, 19.5f}, {25.5f, 35.5f}, {25.5f, 19.5f}});
    EXPECT_FLOAT_EQ(quad[1].u, 0.0673828125f);  // (32 + 2.5) / 512
    EXPECT_FLOAT_EQ(quad[1].v, 0.0f);
    EXPECT_FLOAT_EQ(quad[2].u, 0.09375f);
    EXPECT_FLOAT_EQ(quad[2].v, 0.03125f);
    EXPECT_FLOAT_EQ(quad[0].u, quad[1].u);
    EXPECT_FLOAT_EQ(quad[0].v, quad[2].v);

    // Wholly outside, and the all-zero rectangle: nothing.
    display->SetClipRect(100, 100, 10, 10);
    d3d8test::ClearCalls();
    tile->DrawRegion(10, 20, 16, 16, 32, 0, 16, 16, 0xFFFFFFFF);
    display->SetClipRect(0, 0, 0, 0);
    tile->DrawRegion(10, 20, 16, 16, 32, 0, 16, 16, 0xFFFFFFFF);
    display->DrawImage(10, 20, m_image, DRAWFLAG_ROTATE, 0xFFFFFFFF);
    EXPECT_TRUE(CallsOf(Op::DrawPrimitiveUP).empty());
    g_TileTable.FreeTile(page);
}

TEST_F(SpriteGeometryTest, ARotatedQuadPartlyInsideIsDrawnWhole) {
    display->EnableClip(true);
    display->SetClipRect(50, 30, 20, 20);
    display->DrawImage(10, 20, m_image, DRAWFLAG_ROTATE, 0xFFFFFFFF);  // rotation 0, but counts as rotated
    ExpectCorners(OnlyQuad(), {{10, 70}, {10, 20}, {110, 70}, {110, 20}});
    d3d8test::ClearCalls();
    display->DrawImage(10, 20, m_image, 0, 0xFFFFFFFF);
    ExpectCorners(OnlyQuad(), {{50, 50}, {50, 30}, {70, 50}, {70, 30}});
}
