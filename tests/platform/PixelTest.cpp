// What a pixel becomes: texel placement, sampling, widening of narrow
// channels, the stage-0 operations and blending, each against a small
// independent formula.
#include <random>
#include <tuple>

#include "DeviceFixture.h"

namespace {

// Draws small quads on a device and compares the pixels read back with values worked out here by
// plain integer formulas. Mul rounds one channel product, MulColor and Blended build modulation
// and blending on it, and Numbered makes textures whose texels name their own position. The
// fixture sets stage state, keeps the textures a test binds and releases them at the end. Device
// state lasts from one draw to the next, so the order of state calls and draws matters. Several
// tests repeat their draws with the general path forced on and off and expect the same pixels.
constexpr uint32_t kBlack = 0xFF000000u;

// round(a * b / 255), written differently from the device's.
uint32_t Mul(uint32_t a, uint32_t b) {
    // Adding 255 before dividing by 510 adds one half to a * b / 255. For 128 * 128 that is (32768
    // + 255) / 510 = 64. An exact half cannot occur, because 255 is odd, so the direction of ties
    // does not matter.
    return (2 * a * b + 255) / 510;
}

// Channel i counts from the low byte: 0 is blue, 1 green, 2 red and 3 alpha.
uint32_t Ch(uint32_t c, int i) {
    return (c >> (8 * i)) & 0xFF;
}

// Alpha is multiplied like the colour channels, so the result can serve as the source of a blend
// by alpha.
uint32_t MulColor(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        out |= Mul(Ch(a, i), Ch(b, i)) << (8 * i);
    }
    return out;
}

// Here s is the source channel being blended and sa the source alpha. The default stands for
// D3DBLEND_INVSRCALPHA, so a test that uses another factor must add a case for it first.
uint32_t FactorOf(DWORD f, uint32_t s, uint32_t sa) {
    switch (f) {
        case D3DBLEND_ZERO:
            return 0;
        case D3DBLEND_ONE:
            return 255;
        case D3DBLEND_SRCCOLOR:
            return s;
        case D3DBLEND_INVSRCCOLOR:
            return 255 - s;
        case D3DBLEND_SRCALPHA:
            return sa;
        default:
            return 255 - sa;
    }
}

// Each product is rounded by itself before the two are added, and the sum is capped at 255, which
// D3DBLEND_ONE with D3DBLEND_ONE can exceed. Only three channels are blended; the top byte stays
// 0xFF from kBlack, as the frame is expected to hold it.
uint32_t Blended(DWORD sf, DWORD df, uint32_t src, uint32_t dst) {
    uint32_t out = kBlack;
    for (int i = 0; i < 3; ++i) {
        const uint32_t s = Ch(src, i);
        out |= std::min(255u, Mul(s, FactorOf(sf, s, src >> 24)) +
                                  Mul(Ch(dst, i), FactorOf(df, s, src >> 24)))
               << (8 * i);
    }
    return out;
}

class PixelTest : public DeviceTest {
protected:
    // Binds the texture to stage 0 and takes over the caller's reference, which TearDown releases.
    // A test that reopens the device must do so before it makes its textures.
    void UseTexture(IDirect3DTexture8* texture) {
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
        textures.push_back(texture);
    }
    // The references held by the test are dropped first, while the base fixture has not yet been
    // torn down.
    void TearDown() override {
        for (IDirect3DTexture8* t : textures) {
            t->Release();
        }
        DeviceTest::TearDown();
    }
    void StageColor(DWORD op, DWORD a1, DWORD a2) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, op);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, a1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, a2);
    }
    void StageAlpha(DWORD op, DWORD a1, DWORD a2) {
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, a1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, a2);
    }
    // A quad of vertex format 0x144: diffuse and texture coordinates.
    HRESULT DiffuseTexQuad(float x0, float y0, float x1, float y1, DWORD color) {
        // The fields follow the order the vertex format fixes: position with rhw, diffuse, then
        // one pair of texture coordinates. That makes 16 + 4 + 8 = 28 bytes, the stride passed to
        // the draw.
        struct V {
            float x, y, z, rhw;
            DWORD color;
            float u, v;
        };
        // Strip order is bottom left, top left, bottom right, top right, so the two triangles
        // share the diagonal from top left to bottom right.
        const V v[4] = {{x0, y1, 1, 1, color, 0, 1},
                        {x0, y0, 1, 1, color, 0, 0},
                        {x1, y1, 1, 1, color, 1, 1},
                        {x1, y0, 1, 1, color, 1, 0}};
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    }
    std::vector<IDirect3DTexture8*> textures;
};

// Texel i of a row carries i in its red and green channels.
std::vector<uint32_t> Numbered(UINT w, UINT h, bool alongColumns) {
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    for (UINT y = 0; y < h; ++y) {
        for (UINT x = 0; x < w; ++x) {
            const UINT i = alongColumns ? y : x;
            // Blue holds the low four bits of the row, so a test along a row can also tell which
            // row was sampled. Texel 301 of row 3 is 0xFF2D0103, since 301 is 0x12D.
            texels[y * w + x] = 0xFF000000u | (i & 0xFF) << 16 | (i >> 8) << 8 | (y & 0xF);
        }
    }
    return texels;
}

TEST_F(PixelTest, NaturalSizeQuadsPutTexelIOnPixelIWithoutDrift) {
    Close();
    // The last case draws up to column 628 and checks column 629 beyond it, so the frame must be
    // at least 630 wide.
    Open(640, 300);
    UseTexture(MakeTexture(512, 16, D3DFMT_A8R8G8B8, Numbered(512, 16, false)));
    // (x offset of the corners, first texel, texel count, left pixel)
    const std::tuple<float, int, int, int> cases[] = {
        {0.0f, 0, 512, 100},   // integer corners, the whole width
        {-0.5f, 0, 512, 7},    // the module's region drawing: corners moved by -0.5
        {0.0f, 5, 37, 13},     // an odd run from inside the texture
        {-0.5f, 301, 211, 3},  // an odd run up to the right edge
        {-0.5f, 1, 509, 120},
    };
    for (bool general : {false, true}) {
        d3d8test::ForceGeneralPath(general);
        for (const auto& [offset, first, count, left] : cases) {
            Fill(kBlack);
            SetBlend(false);
            const float x0 = static_cast<float>(left) + offset;
            // Pixel centres lie on whole coordinates. With offset 0, pixel left + i samples texel
            // coordinate first + i, exactly on a texel border, where any drift downwards would
            // show the texel before. With -0.5 it samples first + i + 0.5, the middle of the
            // texel. The v range 3/16 to 5/16 puts texel rows 3 and 4 on pixel rows 10 and 11.
            ASSERT_EQ(TexQuad(x0, 10 + offset, x0 + count, 12 + offset, first / 512.0f, 3 / 16.0f,
                              (first + count) / 512.0f, 5 / 16.0f),
                      D3D_OK);
            for (int i = 0; i < count; ++i) {
                const int t = first + i;
                ASSERT_EQ(At(left + i, 10), 0xFF000000u | (t & 0xFF) << 16 | (t >> 8) << 8 | 3)
                    << "pixel " << left + i << " general " << general << " offset " << offset;
                ASSERT_EQ(At(left + i, 11) & 0xF, 4u);
            }
            // With whole corners the pixel at left lies on the left edge and is drawn, while the
            // one at left + count lies on the right edge and is not. Row 12 is on the bottom edge
            // in the same way, so quads side by side neither overlap nor leave a gap.
            EXPECT_EQ(At(left - 1, 10), kBlack);
            EXPECT_EQ(At(left + count, 10), kBlack);
            EXPECT_EQ(At(left, 12), kBlack);
        }
    }
}

TEST_F(PixelTest, NaturalSizeQuadsPutTexelIOnRowIDownAColumn) {
    Close();
    Open(32, 300);
    UseTexture(MakeTexture(8, 256, D3DFMT_A8R8G8B8, Numbered(8, 256, true)));
    for (float offset : {0.0f, -0.5f}) {
        for (bool general : {false, true}) {
            d3d8test::ForceGeneralPath(general);
            Fill(kBlack);
            SetBlend(false);
            // Texel rows 3 .. 253 onto pixel rows 20 ..
            ASSERT_EQ(TexQuad(4 + offset, 20 + offset, 12 + offset, 271 + offset, 0, 3 / 256.0f, 1,
                              254 / 256.0f),
                      D3D_OK);
            for (int i = 0; i < 251; ++i) {
                // The red channel alone is enough here, as the row numbers 3 to 253 fit in eight
                // bits.
                ASSERT_EQ((At(6, 20 + i) >> 16) & 0xFF, static_cast<uint32_t>(3 + i))
                    << "row " << 20 + i << " offset " << offset;
            }
        }
    }
}

TEST_F(PixelTest, StretchedQuadRepeatsEachTexel) {
    UseTexture(MakeTexture(16, 16, D3DFMT_A8R8G8B8, Numbered(16, 16, false)));
    SetBlend(false);
    // Texels 2..9 stretched to twice their width.
    ASSERT_EQ(TexQuad(4, 4, 20, 6, 2 / 16.0f, 0, 10 / 16.0f, 2 / 16.0f), D3D_OK);
    // Eight texels over 16 pixels make a step of half a texel. Pixel 4 + i samples 2 + i / 2: i =
    // 5 gives 4.5, inside texel 4, and i = 6 gives 5.0, the border where texel 5 begins.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ((At(4 + i, 4) >> 16) & 0xFF, static_cast<uint32_t>(2 + i / 2)) << i;
    }
}

TEST_F(PixelTest, CoordinatesWrap) {
    UseTexture(MakeTexture(4, 4, D3DFMT_A8R8G8B8, Numbered(4, 4, false)));
    SetBlend(false);
    ASSERT_EQ(TexQuad(0, 0, 12, 1, -1.0f, 0, 2.0f, 0.25f), D3D_OK);
    // The quad spans three texture widths from u = -1, so pixel i samples texel coordinate i - 4.
    // The first four pixels test negative coordinates: -4 must wrap to texel 0, not be cut off at
    // the edge.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ((At(i, 0) >> 16) & 0xFF, static_cast<uint32_t>(i % 4)) << i;
    }
}

TEST_F(PixelTest, LinearFilterWeighsTheFourNearestTexelCentres) {
    const uint32_t c00 = 0xFF000000u, c10 = 0xFF644000u, c01 = 0xFFC80010u, c11 = 0xFFFF20FFu;
    UseTexture(MakeTexture(2, 2, D3DFMT_A8R8G8B8, {c00, c10, c01, c11}));
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    SetBlend(false);
    // 2 x magnified: the centre of pixel x samples texel coordinate x / 2.
    ASSERT_EQ(TexQuad(0, 0, 4, 4, 0, 0, 1, 1), D3D_OK);
    // The weights given must add up to 4. Red at pixel (2, 2) is 0 + 100 + 200 + 255 = 555, and
    // (1110 + 4) / 8 = 139, which is 138.75 rounded.
    auto mix = [](std::vector<std::pair<uint32_t, int>> parts) {  // weights in 1/4
        uint32_t out = 0xFF000000u;
        for (int i = 0; i < 3; ++i) {
            int sum = 0;
            for (auto& [c, w] : parts) {
                sum += static_cast<int>(Ch(c, i)) * w;
            }
            out |= static_cast<uint32_t>((sum * 2 + 4) / 8) << (8 * i);  // round half up
        }
        return out;
    };
    // Texel centres lie at 0.5 and 1.5. Pixel 1 samples 0.5, so a single texel has the whole
    // weight; pixel 2 samples 1.0, so both neighbours weigh the same.
    EXPECT_EQ(At(1, 1), c00);                                            // on texel 0's centre
    EXPECT_EQ(At(2, 1), mix({{c00, 2}, {c10, 2}}));                      // half way across
    EXPECT_EQ(At(1, 2), mix({{c00, 2}, {c01, 2}}));                      // half way down
    EXPECT_EQ(At(2, 2), mix({{c00, 1}, {c10, 1}, {c01, 1}, {c11, 1}}));  // between all four
    // Point filtering takes the texel the centre falls in.
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    ASSERT_EQ(TexQuad(0, 0, 4, 4, 0, 0, 1, 1), D3D_OK);
    // Pixel 2 samples 1.0, a border that belongs to the higher texel, so (2, 2) takes column 1 and
    // row 1. Pixel 1 samples 0.5 and stays in column 0.
    EXPECT_EQ(At(2, 2), c11);
    EXPECT_EQ(At(1, 2), c01);
}

TEST_F(PixelTest, MinFilterAppliesWhenTheTextureShrinks) {
    UseTexture(MakeTexture(4, 4, D3DFMT_A8R8G8B8, {}));
    // Texels alternate black and white in columns.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(textures[0]->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            static_cast<uint32_t*>(locked.pBits)[y * 4 + x] = x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    ASSERT_EQ(textures[0]->UnlockRect(0), D3D_OK);
    SetBlend(false);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    // Shrunk to half: pixel centres fall on texel borders, linear mixes them.
    ASSERT_EQ(TexQuad(0, 0, 2, 2, 0, 0, 1, 1), D3D_OK);
    // Pixel 0 samples texel coordinate 0, half way between texel 0 and the wrapped texel 3. Black
    // and white give 127.5, which rounds up to 0x80.
    EXPECT_EQ(At(0, 0), 0xFF808080u);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    // The linear filter now sits on magnification only, which must not affect a shrunk quad.
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    ASSERT_EQ(TexQuad(0, 0, 2, 2, 0, 0, 1, 1), D3D_OK);
    // The centre is on a border, so either neighbour is accepted; a grey would mean that the
    // texels were still mixed.
    EXPECT_TRUE(At(0, 0) == 0xFF000000u || At(0, 0) == 0xFFFFFFFFu);
}

TEST_F(PixelTest, NarrowChannelsWidenByBitReplication) {
    Close();
    Open(32, 8);
    std::vector<uint32_t> t4444, t1555;
    // 32 texels go through the five-bit values once and the four-bit values twice.
    for (uint32_t v = 0; v < 32; ++v) {
        const uint32_t n = v & 0xF;
        // Green runs against red and blue, so taking its bits from a neighbouring channel would
        // show.
        t4444.push_back(n << 12 | n << 8 | (15 - n) << 4 | n);
        t1555.push_back((v % 2) << 15 | v << 10 | (31 - v) << 5 | v);
    }
    for (D3DFORMAT format : {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5}) {
        const bool four = format == D3DFMT_A4R4G4B4;
        IDirect3DTexture8* texture = MakeTexture(32, 1, format, four ? t4444 : t1555);
        UseTexture(texture);
        // Colours as they are.
        SetBlend(false);
        ASSERT_EQ(TexQuad(0, 0, 32, 1, 0, 0, 1, 1), D3D_OK);
        // Alpha, through a white colour and SRCALPHA / ZERO.
        StageColor(D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
        // The frame keeps 0xFF in its top byte, so alpha cannot be read there. White times source
        // alpha, with nothing added from the frame, puts the alpha into all three colour channels.
        // This needs the texture factor to be white.
        SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_ZERO);
        ASSERT_EQ(TexQuad(0, 1, 32, 2, 0, 0, 1, 1), D3D_OK);
        // The colour stage goes back to modulating the texture for the next format; the quad has
        // no diffuse, so it multiplies by white.
        StageColor(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        for (uint32_t v = 0; v < 32; ++v) {
            const int x = static_cast<int>(v);
            if (four) {
                const uint32_t n = v & 0xF;
                // Multiplying by 17 repeats the four bits: 10 becomes 170, or 0xAA.
                EXPECT_EQ(At(x, 0), 0xFF000000u | n * 17 << 16 | (15 - n) * 17 << 8 | n * 17);
                EXPECT_EQ(At(x, 1), 0xFF000000u | n * 17 << 16 | n * 17 << 8 | n * 17);
            } else {
                // The top three bits are repeated below the five: 19 gives 152 | 4 = 156, and 31
                // reaches the full 255.
                auto w5 = [](uint32_t c) { return (c << 3) | (c >> 2); };
                EXPECT_EQ(At(x, 0), 0xFF000000u | w5(v) << 16 | w5(31 - v) << 8 | w5(v));
                // A single alpha bit widens to 0 or 255, so the pixel is either black or white.
                EXPECT_EQ(At(x, 1), v % 2 ? 0xFFFFFFFFu : kBlack) << v;
            }
        }
    }
}

// Every A4R4G4B4 texel value, written through a lock whose rectangle starts
// and ends off any multiple of 8 texels, widens as one texel alone does.
TEST_F(PixelTest, EverySixteenBitTexelWidensInAnyLockedRectangle) {
    Close();
    Open(512, 256);
    IDirect3DTexture8* texture = MakeTexture(512, 256, D3DFMT_A4R4G4B4, {});
    UseTexture(texture);
    const RECT rect{3, 0, 509, 256};  // 506 columns: whole groups and a remainder
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
    // The row gives the high byte and the column within the rectangle the low byte, so the first
    // 256 locked columns over 256 rows hold all 65536 values. The remaining 250 columns repeat
    // values at other positions in the row.
    auto value = [](int x, int y) { return static_cast<uint16_t>(y << 8 | (x - 3) % 256); };
    for (int y = rect.top; y < rect.bottom; ++y) {
        // The locked pointer addresses the corner of the rectangle, not of the texture, so rows
        // and columns are counted from rect. The pitch is in bytes, hence the step through
        // uint8_t.
        uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                    static_cast<size_t>(y - rect.top) * locked.Pitch);
        for (int x = rect.left; x < rect.right; ++x) {
            row[x - rect.left] = value(x, y);
        }
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    auto widened = [](uint32_t t, int shift) { return ((t >> shift) & 0xF) * 17; };
    // Colours first, then alpha through a white factor and SRCALPHA / ZERO.
    for (const bool alpha : {false, true}) {
        if (alpha) {
            StageColor(D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
            device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
            SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_ZERO);
        } else {
            SetBlend(false);
        }
        ASSERT_EQ(TexQuad(0, 0, 512, 256, 0, 0, 1, 1), D3D_OK);
        StageColor(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        int seen = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 512; ++x) {
                const bool written = x >= rect.left && x < rect.right;
                // Columns 0 to 2 and 509 to 511 were not written and are expected to be zero, so a
                // conversion that spills over the rectangle's sides is caught.
                const uint32_t t = written ? value(x, y) : 0;
                const uint32_t a = widened(t, 12);
                const uint32_t expected =
                    alpha ? kBlack | a << 16 | a << 8 | a
                          : kBlack | widened(t, 8) << 16 | widened(t, 4) << 8 | widened(t, 0);
                ASSERT_EQ(At(x, y), expected) << x << "," << y << " alpha " << alpha;
                seen += written ? 1 : 0;
            }
        }
        EXPECT_EQ(seen, 506 * 256);
    }
}

TEST_F(PixelTest, StageOperationsWithEveryArgument) {
    // The three colours differ in each channel, alpha included, so picking the wrong argument
    // changes the result.
    const uint32_t texel = 0x9C37C851u, diffuse = 0xB060F00Au, factor = 0x5AE08033u;
    UseTexture(MakeTexture(1, 1, D3DFMT_A8R8G8B8, {texel}));
    device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    // At stage 0 there is no earlier stage, so D3DTA_CURRENT means the diffuse colour just as
    // D3DTA_DIFFUSE does.
    auto arg = [&](DWORD a) {
        return a == D3DTA_TEXTURE ? texel : a == D3DTA_TFACTOR ? factor : diffuse;
    };
    const DWORD args[] = {D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TFACTOR};
    const DWORD ops[] = {D3DTOP_DISABLE, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE};
    for (bool general : {false, true}) {
        d3d8test::ForceGeneralPath(general);
        for (DWORD op : ops) {
            for (DWORD a1 : args) {
                for (DWORD a2 : args) {
                    uint32_t expected = 0;
                    switch (op) {
                        case D3DTOP_DISABLE:
                            expected = diffuse;
                            break;
                        case D3DTOP_SELECTARG1:
                            expected = arg(a1);
                            break;
                        case D3DTOP_SELECTARG2:
                            expected = arg(a2);
                            break;
                        default:
                            expected = MulColor(arg(a1), arg(a2));
                            break;
                    }
                    // Colour: blending off shows the colour.
                    StageColor(op, a1, a2);
                    // The previous round left its own alpha operation behind; a fixed one keeps
                    // this half about colour only.
                    StageAlpha(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
                    SetBlend(false);
                    ASSERT_EQ(DiffuseTexQuad(0, 0, 4, 4, diffuse), D3D_OK);
                    EXPECT_EQ(At(1, 1), (expected & 0xFFFFFF) | kBlack)
                        << "colour op " << op << " args " << a1 << "," << a2;
                    // Alpha: white colour, SRCALPHA / ZERO shows the alpha.
                    if (op == D3DTOP_DISABLE) {
                        continue;  // a disabled colour stage disables the alpha too
                    }
                    StageColor(D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
                    // The white colour comes from the texture factor, so for this draw the factor
                    // is also white wherever the alpha operation reads it. It is put back right
                    // after the draw, before the next round tests colours with it.
                    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
                    StageAlpha(op, a1, a2);
                    SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_ZERO);
                    ASSERT_EQ(DiffuseTexQuad(0, 0, 4, 4, diffuse), D3D_OK);
                    device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
                    uint32_t alpha = expected >> 24;
                    // The expected alpha is worked out again with the white factor. Texel alpha
                    // 0x9C modulated by it stays 0x9C, where the factor's own 0x5A would have
                    // given 0x37.
                    if (a1 == D3DTA_TFACTOR || a2 == D3DTA_TFACTOR) {
                        // The factor was white while drawing.
                        const uint32_t f = 0xFFFFFFFFu;
                        auto argW = [&](DWORD a) {
                            return a == D3DTA_TEXTURE ? texel : a == D3DTA_TFACTOR ? f : diffuse;
                        };
                        alpha = (op == D3DTOP_SELECTARG1   ? argW(a1)
                                 : op == D3DTOP_SELECTARG2 ? argW(a2)
                                                           : MulColor(argW(a1), argW(a2))) >>
                                24;
                    }
                    EXPECT_EQ(At(1, 1), kBlack | alpha << 16 | alpha << 8 | alpha)
                        << "alpha op " << op << " args " << a1 << "," << a2;
                }
            }
        }
    }
}

TEST_F(PixelTest, WithoutATextureTheStagePassesDiffuseThrough) {
    // The module's textured draw mode, then an untextured primitive.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80FF0000u);
    // Both operations ask for texture times factor, but no texture is bound. The red, half
    // transparent factor would visibly change the colour or the alpha if the stage still ran.
    StageColor(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    StageAlpha(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    SetBlend(false);
    ASSERT_EQ(FillQuad(0, 0, 8, 8, 0x4012ABCDu), D3D_OK);
    EXPECT_EQ(At(3, 3), 0xFF12ABCDu);
    SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_ZERO);
    ASSERT_EQ(FillQuad(0, 0, 8, 8, 0x80FFFFFFu), D3D_OK);
    // Diffuse alpha 0x80 on white gives 0x80; multiplied by the factor's alpha as well it would be
    // 0x40.
    EXPECT_EQ(At(3, 3), 0xFF808080u);
    // Without a diffuse colour in the vertex format the diffuse is white.
    UseTexture(MakeTexture(1, 1, D3DFMT_A8R8G8B8, {0xFF336699u}));
    StageColor(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    StageAlpha(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    SetBlend(false);
    ASSERT_EQ(TexQuad(0, 0, 4, 4, 0, 0, 1, 1), D3D_OK);
    EXPECT_EQ(At(1, 1), 0xFF336699u);
}

TEST_F(PixelTest, BlendFactorPairsOnKnownBackgrounds) {
    const std::pair<DWORD, DWORD> modes[] = {{D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR},
                                             {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                             {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                             {D3DBLEND_ONE, D3DBLEND_ZERO},
                                             {D3DBLEND_ZERO, D3DBLEND_ONE},
                                             {D3DBLEND_ONE, D3DBLEND_ONE}};
    // The source alphas include 0, 0xFF and the two values around one half, where rounding and the
    // inverse factor are most easily off by one.
    const uint32_t sources[] = {0x80FF8000u, 0x00FFFFFFu, 0xFF123456u, 0x7F01FE80u, 0xC0C0C0C0u};
    const uint32_t backgrounds[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF40A0E0u};
    for (bool general : {false, true}) {
        d3d8test::ForceGeneralPath(general);
        for (const auto& [sf, df] : modes) {
            for (uint32_t src : sources) {
                for (uint32_t bg : backgrounds) {
                    // The background is filled again before each draw, because blending reads the
                    // frame and would otherwise build on the previous result.
                    Fill(bg);
                    SetBlend(true, sf, df);
                    ASSERT_EQ(FillQuad(0, 0, 16, 2, src), D3D_OK);
                    // For 0x80FF8000 over 0xFF40A0E0 with source alpha and its inverse, red is 128
                    // + 32 = 160, green 64 + 80 = 144 and blue 0 + 112 = 112, which makes
                    // 0xFFA09070.
                    EXPECT_EQ(At(11, 1), Blended(sf, df, src, bg))
                        << sf << "/" << df << " src " << std::hex << src << " bg " << bg;
                }
            }
        }
        // Blending off writes the source as it is, X byte set.
        Fill(0xFFFFFFFFu);
        // The factors are set although blending is off: with the source's alpha of 0 they would
        // leave the frame white if they were applied.
        SetBlend(false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        ASSERT_EQ(FillQuad(0, 0, 16, 2, 0x00123456u), D3D_OK);
        EXPECT_EQ(At(3, 0), 0xFF123456u);
    }
}

// Every pixel of a 64 x 64 frame gets its own texel, tint and background;
// modulation and blending must round exactly as the formulas say.
TEST_F(PixelTest, ModulationAndBlendingRoundExactly) {
    // Fixed seeds give the same texels, tints and backgrounds on each run, so a failing pixel can
    // be reproduced.
    std::mt19937 random(1234);
    for (DWORD format : {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}) {
        std::vector<uint32_t> texels(64 * 64);
        for (uint32_t& t : texels) {
            // Narrow texels are passed as 16-bit values in the low half, as MakeTexture also
            // receives them in the tests above.
            t = format == D3DFMT_A8R8G8B8 ? static_cast<uint32_t>(random()) : random() & 0xFFFF;
        }
        IDirect3DTexture8* texture = MakeTexture(64, 64, format, texels);
        UseTexture(texture);
        for (int round = 0; round < 4; ++round) {
            const uint32_t tint = static_cast<uint32_t>(random());
            for (bool general : {false, true}) {
                d3d8test::ForceGeneralPath(general);
                std::vector<uint32_t> background(64 * 64);
                int w = 0, h = 0, pitch = 0;
                uint32_t* back = d3d8test::BackBuffer(device, &w, &h, &pitch);
                // Seeding with the round gives both paths the same background, and the tint is
                // drawn outside the path loop for the same reason.
                std::mt19937 bgRandom(round);
                for (int i = 0; i < 64 * 64; ++i) {
                    background[i] = back[i] = static_cast<uint32_t>(bgRandom()) | kBlack;
                }
                device->SetRenderState(D3DRS_TEXTUREFACTOR, tint);
                StageColor(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
                StageAlpha(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
                SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
                ASSERT_EQ(TexQuad(0, 0, 64, 64, 0, 0, 1, 1), D3D_OK);
                back = d3d8test::BackBuffer(device, &w, &h, &pitch);  // the finished frame
                for (int i = 0; i < 64 * 64; ++i) {
                    uint32_t t = texels[i];
                    if (format == D3DFMT_A4R4G4B4) {
                        // Widens the texel first, as the device is expected to: 0xA3F0 becomes
                        // 0xAA33FF00.
                        t = ((t >> 12) & 0xF) * 17 << 24 | ((t >> 8) & 0xF) * 17 << 16 |
                            ((t >> 4) & 0xF) * 17 << 8 | (t & 0xF) * 17;
                    }
                    // Modulation is rounded to eight bits before blending starts, and its alpha,
                    // not the texel's, weighs the two sides. Joining both steps into one division
                    // would differ by one in some pixels.
                    const uint32_t expected = Blended(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                                      MulColor(t, tint), background[i]);
                    ASSERT_EQ(back[i], expected) << "pixel " << i << " general " << general;
                }
            }
        }
    }
}

TEST_F(PixelTest, GouraudColourIsTheValueAtThePixelCentre) {
    SetBlend(false);
    // Red grows by 4 per pixel from 0 at x = 0 to 256 at x = 64, blue falls.
    const std::vector<ColorVertex> v{{0, 0, 1, 1, 0xFF0000FFu},
                                     {64, 0, 1, 1, 0xFFFF0000u},
                                     {0, 64, 1, 1, 0xFF0000FFu},
                                     {64, 64, 1, 1, 0xFFFF0000u}};
    for (bool general : {false, true}) {
        d3d8test::ForceGeneralPath(general);
        Fill(kBlack);
        // The corners are listed by rows, so they are reordered here into a strip: bottom left,
        // top left, bottom right, top right.
        ASSERT_EQ(Triangle(D3DPT_TRIANGLESTRIP, {v[2], v[0], v[3], v[1]}, 2), D3D_OK);
        for (int x : {0, 1, 10, 32, 63}) {
            // The slope is 255 / 64, a little under 4. At x = 10 red is (5100 + 64) / 128 = 40 and
            // blue (27540 + 64) / 128 = 215. At x = 32 both are 127.5 and round up to 128. At x =
            // 0 red must be exactly 0; sampling half a pixel to the right would give 2.
            const uint32_t r = (255u * x * 2 + 64) / 128;  // round(255 * x / 64), half up
            const uint32_t b = (255u * (64 - x) * 2 + 64) / 128;
            EXPECT_EQ((At(x, 5) >> 16) & 0xFF, r) << x;
            EXPECT_EQ(At(x, 5) & 0xFF, b) << x;
        }
    }
}

}  // namespace
