// What the host sees: texel placement, seams between tiles, blend modes,
// tints and clipping, read from the presented frame.
#include <cmath>
#include <functional>

#include "support/HostFixture.h"
#include "support/TestBuffers.h"

namespace {

constexpr uint32_t kBackground = 0xFF406080;

uint32_t Channel(uint32_t color, int shift) { return (color >> shift) & 0xFF; }
// round(a x b / 255): the device's modulate and blend products.
uint32_t Mul(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

// The blended result of a texel over a pixel with the given factors (per
// channel, alpha factors only), as the device computes it.
uint32_t Blend(uint32_t texel, uint32_t pixel, uint32_t sourceFactor, uint32_t destFactor) {
    uint32_t out = 0;
    for (const int shift : {16, 8, 0}) {
        const uint32_t value = Mul(Channel(texel, shift), sourceFactor) + Mul(Channel(pixel, shift), destFactor);
        out |= (value > 255 ? 255 : value) << shift;
    }
    return out;
}

class SpritePixelTest : public DisplayTest {
protected:
    void Frame(const std::function<void()>& draw) {
        ASSERT_EQ(display->BeginScreen(), S_OK);
        ASSERT_EQ(display->ClearScreen(kBackground), S_OK);
        draw();
        Present();
    }
    // Pixels inside (x, y, w, h) that differ from fn(i, j) & 0xFFFFFF, i and j relative to (x, y).
    template <class Fn>
    int Mismatches(int x, int y, int w, int h, Fn fn) {
        int wrong = 0;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                wrong += Pixel(x + i, y + j) != (fn(i, j) & 0x00FFFFFFu);
            }
        }
        return wrong;
    }
    int Background(int x, int y, int w, int h) { return CountPixels(x, y, w, h, kBackground); }
};

}  // namespace

TEST_F(SpritePixelTest, NaturalSizePutsEachTexelOnItsPixel) {
    const int image = display->CreateImageFromBuffer(MakePatternBuffer(37, 23).get());
    Frame([&] { display->DrawImage(101, 57, image, 0, 0xFFFFFFFF); });
    EXPECT_EQ(Mismatches(101, 57, 37, 23, PatternTexel), 0);
    // Nothing outside: a one-pixel ring of background.
    EXPECT_EQ(Background(100, 56, 39, 1) + Background(100, 80, 39, 1) + Background(100, 57, 1, 23) +
                  Background(138, 57, 1, 23),
              39 * 2 + 23 * 2);
}

TEST_F(SpritePixelTest, OriginMovesTheImageByWholePixels) {
    const int image = display->CreateImageFromBuffer(MakePatternBuffer(20, 10).get());
    display->SetOrigin(7.0f, 3.0f);
    Frame([&] { display->DrawImage(300, 200, image, 0, 0xFFFFFFFF); });
    EXPECT_EQ(Mismatches(293, 197, 20, 10, PatternTexel), 0);
}

TEST_F(SpritePixelTest, TwoTilesMeetWithoutSeamAtNaturalSize) {
    const int image = display->CreateImageFromBuffer(MakePatternBuffer(600, 40).get());
    Frame([&] { display->DrawImage(50, 100, image, 0, 0xFFFFFFFF); });
    EXPECT_EQ(Mismatches(50, 100, 600, 40, PatternTexel), 0);
}

// A uniform image drawn additively on black: a pixel drawn twice shows 0x808080,
// one never drawn shows black.
TEST_F(SpritePixelTest, TwoTilesMeetWithoutSeamOrOverlapScaledAndRotated) {
    const int image = display->CreateImageFromBuffer(MakeBuffer32(600, 40, [](int, int) { return 0xFF404040u; }).get());
    struct Case {
        float scale, degrees;
    };
    for (const Case c : {Case{1.25f, 0.0f}, Case{1.0f, 30.0f}, Case{0.75f, -117.0f}}) {
        display->SetOrigin(300.0f, 20.0f);
        display->SetScale(c.scale, c.scale);
        display->SetRotation(c.degrees);
        ASSERT_EQ(display->BeginScreen(), S_OK);
        ASSERT_EQ(display->ClearScreen(0xFF000000), S_OK);
        display->DrawImage(400, 300, image, DRAWFLAG_ADDITIVE | DRAWFLAG_SCALE | DRAWFLAG_ROTATE, 0xFFFFFFFF);
        Present();
        const float angle = c.degrees * 0.017453292f;
        const float cs = std::cos(angle), sn = std::sin(angle);
        int doubled = 0, holes = 0, lit = 0;
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                const uint32_t pixel = Pixel(x, y);
                doubled += pixel == 0x808080u;
                lit += pixel == 0x404040u;
                // Back to image coordinates; well inside the image every pixel is lit.
                const float rx = static_cast<float>(x - 400), ry = static_cast<float>(y - 300);
                const float ix = (rx * cs + ry * sn) / c.scale + 300.0f;
                const float iy = (-rx * sn + ry * cs) / c.scale + 20.0f;
                if (ix > 2 && ix < 598 && iy > 2 && iy < 38) {
                    holes += pixel != 0x404040u;
                }
            }
        }
        EXPECT_EQ(doubled, 0) << c.degrees;
        EXPECT_EQ(holes, 0) << c.degrees;
        const float area = 600 * 40 * c.scale * c.scale;
        EXPECT_NEAR(lit, area, 2 * (600 + 40) * c.scale) << c.degrees;
    }
}

TEST_F(SpritePixelTest, BlendModesAndTints) {
    const uint32_t texel = 0x80FF2040;  // half transparent
    const int image = display->CreateImageFromBuffer(MakeBuffer32(8, 8, [&](int, int) { return texel; }).get());
    struct Case {
        int flags;
        D3DCOLOR color;
        uint32_t expected;
    };
    const uint32_t a = 0x80;
    // Modulated texels: an opaque grey tint halves the colour only; a translucent
    // white tint halves the alpha only.
    const uint32_t greyed = (Mul(0xFF, 0x80) << 16) | (Mul(0x20, 0x80) << 8) | Mul(0x40, 0x80);
    const uint32_t halfAlpha = Mul(a, 0x80);
    const Case cases[] = {
        {0, 0xFFFFFFFF, Blend(texel, kBackground, a, 255 - a)},
        {DRAWFLAG_ADDITIVE, 0xFFFFFFFF, Blend(texel, kBackground, a, 255)},
        {DRAWFLAG_OPAQUE, 0xFFFFFFFF, texel & 0xFFFFFF},
        {DRAWFLAG_ADDITIVE | DRAWFLAG_OPAQUE, 0xFFFFFFFF, Blend(texel, kBackground, a, 255)},
        {0, 0xFF808080, Blend(greyed, kBackground, a, 255 - a)},
        {DRAWFLAG_OPAQUE, 0xFF808080, greyed},
        {0, 0x80FFFFFF, Blend(texel, kBackground, halfAlpha, 255 - halfAlpha)},
        {0, 0x00FFFFFF, kBackground & 0xFFFFFF},
    };
    for (const Case& c : cases) {
        Frame([&] { display->DrawImage(20, 30, image, c.flags, c.color); });
        EXPECT_EQ(Pixel(20, 30), c.expected) << "flags " << c.flags << " colour " << std::hex << c.color;
        EXPECT_EQ(CountPixels(20, 30, 8, 8, c.expected), 64) << "flags " << c.flags;
    }
}

TEST_F(SpritePixelTest, AnUnrotatedSpriteIsCutToTheVisibleWholePixels) {
    const int image = display->CreateImageFromBuffer(MakePatternBuffer(37, 23).get());
    display->EnableClip(true);
    display->SetClipRect(110, 60, 20, 10);
    Frame([&] { display->DrawImage(101, 57, image, 0, 0xFFFFFFFF); });
    EXPECT_EQ(Mismatches(110, 60, 20, 10, [](int i, int j) { return PatternTexel(i + 9, j + 3); }), 0);
    EXPECT_EQ(Background(101, 57, 37, 23), 37 * 23 - 20 * 10);
}

TEST_F(SpritePixelTest, ARotatedSpritePartlyVisibleIsDrawnWhole) {
    const int image = display->CreateImageFromBuffer(MakePatternBuffer(37, 23).get());
    display->EnableClip(true);
    display->SetClipRect(110, 60, 20, 10);
    Frame([&] { display->DrawImage(101, 57, image, DRAWFLAG_ROTATE, 0xFFFFFFFF); });
    EXPECT_EQ(Mismatches(101, 57, 37, 23, PatternTexel), 0);
}

TEST_F(SpritePixelTest, ClippingWithTheZeroRectangleDrawsNothing) {
    const int image = display->CreateImageFromBuffer(MakePatternBuffer(37, 23).get());
    display->EnableClip(true);
    Frame([&] {
        display->DrawImage(0, 0, image, 0, 0xFFFFFFFF);
        display->DrawImage(0, 0, image, DRAWFLAG_ROTATE, 0xFFFFFFFF);
    });
    EXPECT_EQ(Background(0, 0, 40, 30), 40 * 30);
}

TEST_F(SpritePixelTest, MirroredSpritesShowEveryTexelOnceFlipped) {
    const int image = display->CreateImageFromBuffer(MakePatternBuffer(30, 20).get());
    struct Case {
        float sx, sy;
        int left, top;  // screen rectangle the sprite drawn at (200, 100) covers
        bool flipX, flipY;
    };
    const Case cases[] = {{-1, 1, 170, 100, true, false}, {1, -1, 200, 80, false, true}, {-1, -1, 170, 80, true, true}};
    for (const Case& c : cases) {
        display->SetScale(c.sx, c.sy);
        Frame([&] { display->DrawImage(200, 100, image, DRAWFLAG_SCALE, 0xFFFFFFFF); });
        EXPECT_EQ(Mismatches(c.left, c.top, 30, 20,
                             [&](int i, int j) { return PatternTexel(c.flipX ? 29 - i : i, c.flipY ? 19 - j : j); }),
                  0)
            << c.sx << "," << c.sy;
        EXPECT_EQ(Background(c.left - 1, c.top - 1, 32, 1) + Background(c.left + 30, c.top, 1, 20), 32 + 20);
    }
}

TEST_F(SpritePixelTest, SixteenBitImagesShowTheirWidenedTexels) {
    // A1R5G5B5 red 31, green 16, blue 1, alpha 1; A4R4G4B4 alpha 15, red 8, green 4, blue 2.
    const int a1 = display->CreateImageFromBuffer(
        MakeBuffer16(4, 4, IMAGEFORMAT_A1R5G5B5, [](int, int) { return uint16_t{0x8000 | (31 << 10) | (16 << 5) | 1}; }).get());
    const int a4 = display->CreateImageFromBuffer(
        MakeBuffer16(4, 4, IMAGEFORMAT_A4R4G4B4, [](int, int) { return uint16_t{0xF842}; }).get());
    Frame([&] {
        display->DrawImage(0, 0, a1, 0, 0xFFFFFFFF);
        display->DrawImage(10, 0, a4, 0, 0xFFFFFFFF);
    });
    EXPECT_EQ(CountPixels(0, 0, 4, 4, 0xFF8408), 16);
    EXPECT_EQ(CountPixels(10, 0, 4, 4, 0x884422), 16);
}

// An image made after another was released may get the released texture's
// memory; drawing it must still show its own texels, tinted (that it is bound
// once is checked with the texture tables).
TEST_F(SpritePixelTest, AnImageMadeAfterAReleaseDrawsItsOwnTexels) {
    const auto texelsA = [](int i, int j) { return 0xFF000000u | static_cast<uint32_t>(i * 7 + j); };
    const auto texelsB = [](int i, int j) { return 0xFF808080u | static_cast<uint32_t>(i + j * 3); };
    const int a = display->CreateImageFromBuffer(MakeBuffer32(32, 32, texelsA).get());
    Frame([&] { display->DrawImage(10, 10, a, 0, 0xFFFFFFFF); });
    display->ReleaseImage(a);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int b = display->CreateImageFromBuffer(MakeBuffer32(32, 32, texelsB).get());
        Frame([&] { display->DrawImage(10, 10, b, 0, 0xFF80FF40u); });
        EXPECT_EQ(Mismatches(10, 10, 32, 32,
                             [&](int i, int j) {
                                 const uint32_t t = texelsB(i, j);
                                 return (Mul(Channel(t, 16), 0x80) << 16) |
                                        (Mul(Channel(t, 8), 0xFF) << 8) | Mul(Channel(t, 0), 0x40);
                             }),
                  0);
        display->ReleaseImage(b);
    }
}

// Quarter and half turns at whole positions about a whole origin show every
// texel once in its turned place, whatever the block's size, and light
// nothing outside the footprint; a half turn looks like a mirror in both axes.
TEST_F(SpritePixelTest, QuarterTurnsShowEveryTexelOnceInItsTurnedPlace) {
    for (const int w : {30, 32, 520}) {  // non-power-of-two, power-of-two, two tiles
        const int h = 20;
        const int image = display->CreateImageFromBuffer(MakePatternBuffer(w, h).get());
        display->SetOrigin(0.0f, 0.0f);
        for (const int quarter : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "width " << w << " turn " << quarter * 90);
            display->SetRotation(90.0f * static_cast<float>(quarter));
            // Texel (i, j) turned clockwise about the draw point: the
            // footprint's top-left pixel is (20, 20).
            const int fw = quarter % 2 ? h : w, fh = quarter % 2 ? w : h;
            const int left = 20, top = 20;
            const int drawX = quarter == 0 || quarter == 3 ? left : left + fw;
            const int drawY = quarter == 0 || quarter == 1 ? top : top + fh;
            Frame([&] { display->DrawImage(drawX, drawY, image, DRAWFLAG_ROTATE, 0xFFFFFFFF); });
            EXPECT_EQ(Mismatches(left, top, fw, fh,
                                 [&](int x, int y) {
                                     switch (quarter) {
                                         case 0: return PatternTexel(x, y);
                                         case 1: return PatternTexel(y, fw - 1 - x);
                                         case 2: return PatternTexel(fw - 1 - x, fh - 1 - y);
                                         default: return PatternTexel(fh - 1 - y, x);
                                     }
                                 }),
                      0);
            int outside = 0;
            for (int y = 0; y < 600; ++y) {
                for (int x = 0; x < 800; ++x) {
                    const bool in = x >= left && x < left + fw && y >= top && y < top + fh;
                    outside += !in && Pixel(x, y) != (kBackground & 0xFFFFFF);
                }
            }
            EXPECT_EQ(outside, 0);
        }
        display->ReleaseImage(image);
    }
}

// A draw with clipping on is the same draw with clipping off, masked by the
// clip rectangle, wherever the quad's corners fall.
TEST_F(SpritePixelTest, AClippedQuadIsTheWholeQuadMasked) {
    struct Case {
        int w, h;
        float scale;
        int x, y;
        int clip[4];
        bool linear;
    };
    const Case cases[] = {
        {64, 64, 1.37f, 100, 100, {0, 0, 150, 600}, false},     // cut on the right
        {64, 64, 1.37f, 100, 100, {131, 117, 400, 400}, false}, // cut on the left and top
        {64, 64, -1.37f, 300, 200, {0, 0, 800, 230}, false},    // mirrored, cut below
        {1100, 600, 0.93f, 0, 0, {3, 3, 794, 594}, false},      // tiles of a scaled image
        {1100, 600, 0.93f, 0, 0, {3, 3, 794, 594}, true},
        {64, 64, 0.61f, 411, 77, {420, 80, 13, 9}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " scale " << c.scale << " linear " << c.linear);
        const int image = display->CreateImageFromBuffer(MakePatternBuffer(c.w, c.h).get());
        display->SetScale(c.scale, c.scale);
        display->SetLinearFilter(c.linear);
        display->EnableClip(false);
        Frame([&] { display->DrawImage(c.x, c.y, image, DRAWFLAG_SCALE, 0xFFFFFFFF); });
        std::vector<uint32_t> whole(800 * 600);
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                whole[y * 800 + x] = Pixel(x, y);
            }
        }
        display->EnableClip(true);
        display->SetClipRect(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        Frame([&] { display->DrawImage(c.x, c.y, image, DRAWFLAG_SCALE, 0xFFFFFFFF); });
        int lost = 0, gained = 0, moved = 0;
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                const bool in = x >= c.clip[0] && x < c.clip[0] + c.clip[2] && y >= c.clip[1] &&
                                y < c.clip[1] + c.clip[3];
                const uint32_t expected = in ? whole[y * 800 + x] : (kBackground & 0xFFFFFF);
                const uint32_t got = Pixel(x, y);
                const bool litExpected = expected != (kBackground & 0xFFFFFF);
                const bool lit = got != (kBackground & 0xFFFFFF);
                lost += litExpected && !lit;
                gained += !litExpected && lit;
                // Linear weights have 8 bits: a sample a hair away may round one level apart.
                const int tolerance = c.linear ? 1 : 0;
                bool differs = false;
                for (const int shift : {0, 8, 16}) {
                    differs |= std::abs(static_cast<int>(Channel(got, shift)) -
                                        static_cast<int>(Channel(expected, shift))) > tolerance;
                }
                moved += litExpected && lit && differs;
            }
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(gained, 0);
        EXPECT_EQ(moved, 0);
        display->ReleaseImage(image);
    }
    display->EnableClip(false);
    display->SetLinearFilter(false);
}

// Where the tiles of a large image meet, nothing from outside a tile's block
// shows: a flat image stays flat under any scale and rotation, with either filter.
TEST_F(SpritePixelTest, TilesOfAFlatImageStayFlatUnderEveryTransform) {
    const int image =
        display->CreateImageFromBuffer(MakeBuffer32(1000, 700, [](int, int) { return 0xFF7F7F7Fu; }).get());
    struct Case {
        float scale, degrees;
    };
    for (const bool linear : {false, true}) {
        display->SetLinearFilter(linear);
        for (const Case c : {Case{1.0f, 0.0f}, Case{0.7f, 0.0f}, Case{0.55f, 23.0f}, Case{1.3f, -61.0f}}) {
            SCOPED_TRACE(testing::Message() << "linear " << linear << " scale " << c.scale << " angle " << c.degrees);
            display->SetOrigin(500.0f, 350.0f);
            display->SetScale(c.scale, c.scale);
            display->SetRotation(c.degrees);
            ASSERT_EQ(display->BeginScreen(), S_OK);
            ASSERT_EQ(display->ClearScreen(0xFF000000), S_OK);
            display->DrawImage(400, 300, image, DRAWFLAG_SCALE | DRAWFLAG_ROTATE, 0xFFFFFFFF);
            Present();
            const float angle = c.degrees * 0.017453292f;
            const float cs = std::cos(angle), sn = std::sin(angle);
            int wrong = 0;
            for (int y = 0; y < 600; ++y) {
                for (int x = 0; x < 800; ++x) {
                    const float rx = static_cast<float>(x - 400), ry = static_cast<float>(y - 300);
                    const float ix = (rx * cs + ry * sn) / c.scale + 500.0f;
                    const float iy = (-rx * sn + ry * cs) / c.scale + 350.0f;
                    if (ix > 1 && ix < 999 && iy > 1 && iy < 699) {
                        wrong += Pixel(x, y) != 0x7F7F7Fu;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    display->SetLinearFilter(false);
}
