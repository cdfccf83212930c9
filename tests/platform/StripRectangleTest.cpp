// The quick set-up of a 4-vertex strip gives the same result and the same
// primitive as the general rectangle classification of its two triangles,
// for every kind of quad; and a state changed between two draws of the same
// quad reaches the second one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "DeviceFixture.h"
#include "platform/d3d8/Rasterizer.h"

namespace {

// A position snapped as the device reads it (the same guard band and rounding).
int64_t Snap(float value) {
    const double clamped = std::clamp<double>(value, -65536.0, 65536.0);
    return pixel::RoundToInt(clamped * kSubOne);
}

void ExpectSameSolid(const spans::Solid& a, const spans::Solid& b) {
    EXPECT_TRUE(std::equal(a.add, a.add + 4, b.add));
    EXPECT_TRUE(std::equal(a.mul, a.mul + 4, b.mul));
    EXPECT_EQ(a.fill, b.fill);
    EXPECT_EQ(a.kind, b.kind);
}

void ExpectSameTint(const spans::Tint& a, const spans::Tint& b) {
    EXPECT_TRUE(std::equal(a.mul, a.mul + 4, b.mul));
    EXPECT_EQ(a.add, b.add);
    EXPECT_EQ(a.identity, b.identity);
}

// Everything a Ready primitive of a rectangle carries.
void ExpectSamePrimitive(const Primitive& a, const Primitive& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.x0, b.x0);
    EXPECT_EQ(a.y0, b.y0);
    EXPECT_EQ(a.x1, b.x1);
    EXPECT_EQ(a.y1, b.y1);
    if (a.kind == Primitive::Kind::SolidRect) {
        ExpectSameSolid(a.constants.solid, b.constants.solid);
    } else if (a.kind == Primitive::Kind::Sprite) {
        EXPECT_EQ(a.constants.sprite.texels, b.constants.sprite.texels);
        EXPECT_EQ(a.constants.sprite.kernel, b.constants.sprite.kernel);
        ExpectSameTint(a.constants.sprite.tint, b.constants.sprite.tint);
    }
    const Attributes& p = a.attributes;
    const Attributes& q = b.attributes;
    EXPECT_EQ(p.flat, q.flat);
    EXPECT_EQ(p.color, q.color);
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(p.channel[ch], q.channel[ch]);
    }
    EXPECT_EQ(p.u, q.u);
    EXPECT_EQ(p.v, q.v);
    EXPECT_EQ(p.linear, q.linear);
    ExpectSameSolid(p.solid, q.solid);
    ExpectSameTint(p.tint, q.tint);
    EXPECT_EQ(p.tintOk, q.tintOk);
}

// Random quads of every shape the host may send: mostly rectangles (integer,
// fractional, -0.5 offsets, any corner order, off-screen, huge), some nearly
// rectangles, degenerate ones, non-affine or NaN texture coordinates and
// corners of different colours.
class QuadMaker {
public:
    explicit QuadMaker(uint32_t seed) : m_rng(seed) {}

    void Make(RasterVertex out[4], int textureSize) {
        float x0 = Coordinate(), y0 = Coordinate(), x1 = Coordinate(), y1 = Coordinate();
        if (Chance(8)) {
            x1 = x0;  // no width
        }
        if (Chance(8)) {
            y1 = y0;
        }
        float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        // Texture coordinates affine in the corners, as a sprite's are.
        const float u0 = Uv(), v0 = Uv(), u1 = Uv(), v1 = Uv();
        float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
        // Any order of the corners: the strip orders that make a rectangle
        // in either winding and those that do not.
        int order[4] = {0, 1, 2, 3};
        std::shuffle(order, order + 4, m_rng);
        if (Chance(6)) {
            const int k = Pick(4);  // nearly a rectangle
            const float nudge = Chance(2) ? 1.0f / 256 : Pick(3) == 0 ? 0.001f : 0.4f;
            (Chance(2) ? xs[k] : ys[k]) += Chance(2) ? nudge : -nudge;
        }
        if (Chance(8)) {
            // A quarter turn: u follows y and v follows x.
            const float turnedU[4] = {u0, u0, u1, u1}, turnedV[4] = {v0, v1, v0, v1};
            std::copy(turnedU, turnedU + 4, us);
            std::copy(turnedV, turnedV + 4, vs);
        }
        if (Chance(8)) {
            us[Pick(4)] += Chance(2) ? 1.0f / 512 : 0.25f;  // not affine
        }
        if (Chance(25)) {
            // Infinite on a whole side, so that the corners still agree.
            const float inf = std::numeric_limits<float>::infinity();
            if (Chance(2)) {
                us[0] = us[2] = inf;
            } else {
                vs[0] = vs[1] = -inf;
            }
        }
        if (Chance(20)) {
            (Chance(2) ? us : vs)[Pick(4)] = std::numeric_limits<float>::quiet_NaN();
        }
        if (Chance(30)) {
            order[Pick(4)] = order[Pick(4)];  // a corner twice
        }
        static constexpr uint32_t kColors[] = {0xFFFFFFFFu, 0x80FF2040u, 0x00000000u, 0xFFFFD040u};
        const uint32_t color = kColors[Pick(4)];
        for (int i = 0; i < 4; ++i) {
            const int c = order[i];
            out[i].x = Snap(xs[c]);
            out[i].y = Snap(ys[c]);
            out[i].px = static_cast<double>(out[i].x) / kSubOne;
            out[i].py = static_cast<double>(out[i].y) / kSubOne;
            out[i].far = false;
            out[i].color = color;
            out[i].u = static_cast<double>(us[c]) * textureSize;
            out[i].v = static_cast<double>(vs[c]) * textureSize;
        }
        if (Chance(10)) {
            out[Pick(4)].color = 0xFF00FF00u;  // shaded
        }
    }

private:
    bool Chance(int oneIn) { return Pick(oneIn) == 0; }
    int Pick(int n) { return static_cast<int>(m_rng() % static_cast<uint32_t>(n)); }
    float Coordinate() {
        switch (Pick(6)) {
            case 0:
                return static_cast<float>(Pick(80) - 8);  // integer
            case 1:
                return static_cast<float>(Pick(80) - 8) - 0.5f;  // a pixel-centre offset
            case 2:
                return static_cast<float>(Pick(80 * 256) - 8 * 256) / 256.0f;  // snapped
            case 3:
                return std::uniform_real_distribution<float>(-10.0f, 90.0f)(m_rng);
            case 4:
                return std::uniform_real_distribution<float>(-1e6f, 1e6f)(m_rng);  // huge
            default:
                return static_cast<float>(Pick(40) + 200);  // off the target
        }
    }
    float Uv() {
        switch (Pick(3)) {
            case 0:
                return static_cast<float>(Pick(64)) / 64.0f;  // whole texels
            case 1:
                return std::uniform_real_distribution<float>(-2.0f, 2.0f)(m_rng);
            default:
                return std::uniform_real_distribution<float>(-1e5f, 1e5f)(m_rng);
        }
    }

    std::mt19937 m_rng;
};

TEST(StripRectangleTest, QuickSetUpMatchesTheGeneralClassification) {
    constexpr int kWidth = 64, kHeight = 48, kTexture = 64;
    std::vector<uint32_t> target(kWidth * kHeight);
    std::vector<uint32_t> texels(kTexture * kTexture, 0x80FFFFFFu);
    QuadMaker maker(0x51A7u);
    int outcomes[3] = {};
    // Set-ups: untextured and textured, each cull mode, fast and reference,
    // stage operations that do and do not become a tint, blended or not.
    for (int variant = 0; variant < 48; ++variant) {
        DrawSetup setup;
        setup.target = target.data();
        setup.width = kWidth;
        setup.height = kHeight;
        setup.pitch = kWidth;
        setup.stage.textured = variant % 2 != 0;
        if (setup.stage.textured) {
            setup.sampler.texels = texels.data();
            setup.sampler.pitch = setup.sampler.width = setup.sampler.height = kTexture;
            setup.sampler.wmask = setup.sampler.hmask = kTexture - 1;
        }
        const DWORD ops[4][2] = {{D3DTOP_MODULATE, D3DTA_TFACTOR},
                                 {D3DTOP_SELECTARG1, D3DTA_CURRENT},
                                 {D3DTOP_MODULATE, D3DTA_TEXTURE},  // texel times texel
                                 {D3DTOP_SELECTARG2, D3DTA_DIFFUSE}};
        const int op = (variant / 2) % 4;
        setup.stage.colorOp = ops[op][0];
        setup.stage.colorArg1 = D3DTA_TEXTURE;
        setup.stage.colorArg2 = ops[op][1];
        setup.stage.alphaOp = D3DTOP_MODULATE;
        setup.stage.alphaArg1 = D3DTA_TEXTURE;
        setup.stage.alphaArg2 = ops[op][1];
        setup.stage.tfactor = 0xC0FFD040u;
        setup.stage.minFilter = setup.stage.magFilter =
            variant % 3 == 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        setup.readsTexture = pixel::ReadsTexture(setup.stage);
        setup.blend.enabled = variant % 5 != 0;
        setup.blend.src = D3DBLEND_SRCALPHA;
        setup.blend.dst = D3DBLEND_INVSRCALPHA;
        const DWORD culls[3] = {D3DCULL_CCW, D3DCULL_CW, D3DCULL_NONE};
        setup.cullMode = culls[(variant / 8) % 3];
        setup.reference = variant >= 24 && variant % 4 == 1;
        setup.blendFn = spans::SelectBlend(setup.blend);
        setup.kernels = &spans::Active();

        FlatConstants constants;  // kept across the quads, as the device keeps it
        std::mt19937 moves(static_cast<uint32_t>(variant));
        RasterVertex v[4];
        for (int i = 0; i < 1500; ++i) {
            if (i % 3 == 2) {
                // The last quad moved and given other texels, as the next
                // glyph of a string is: its size and scale are the same.
                const int64_t dx = static_cast<int64_t>(moves() % 4096) - 2048;
                const int64_t dy = static_cast<int64_t>(moves() % 1024) - 512;
                const double du = static_cast<double>(moves() % 64) / 4;
                const double dv = static_cast<double>(moves() % 64) / 8;
                for (RasterVertex& p : v) {
                    p.x += dx;
                    p.y += dy;
                    p.px = static_cast<double>(p.x) / kSubOne;
                    p.py = static_cast<double>(p.y) / kSubOne;
                    p.u += du;
                    p.v += dv;
                }
            } else {
                maker.Make(v, kTexture);
            }
            const RasterVertex first[3] = {v[0], v[1], v[2]};
            const RasterVertex second[3] = {v[2], v[1], v[3]};
            Primitive general, quick;
            const RectangleSetup expected = SetupRectangle(setup, first, second, &general);
            const RectangleSetup got = SetupStripRectangle(setup, v, &constants, &quick);
            ASSERT_EQ(got, expected) << "variant " << variant << " quad " << i;
            ++outcomes[static_cast<int>(got)];
            if (got == RectangleSetup::Ready) {
                SCOPED_TRACE(testing::Message() << "variant " << variant << " quad " << i);
                ExpectSamePrimitive(quick, general);
                if (HasFailure()) {
                    return;
                }
            }
        }
    }
    // The mix reached every outcome often.
    for (int count : outcomes) {
        EXPECT_GT(count, 1000);
    }
}

// A vertex as ReadVertex reads it, for the comparison below: the general
// reading of stored corners (within the guard band or not).
RasterVertex ReadStored(const float* position, uint32_t color, const float* uv, int textureSize) {
    RasterVertex out{};
    const double limit = 65536.0;
    out.far = !(std::fabs(position[0]) <= limit && std::fabs(position[1]) <= limit);
    out.x = Snap(position[0]);
    out.y = Snap(position[1]);
    out.px = out.far ? static_cast<double>(position[0]) : static_cast<double>(out.x) / kSubOne;
    out.py = out.far ? static_cast<double>(position[1]) : static_cast<double>(out.y) / kSubOne;
    out.color = color;
    out.u = static_cast<double>(uv[0]) * textureSize;
    out.v = static_cast<double>(uv[1]) * textureSize;
    return out;
}

// The set-up straight from stored corners, in each vertex format and
// stride, against the general classification of the same corners read
// vertex by vertex: whatever it settles (a rectangle drawn or nothing to
// draw) must be exactly what the general path makes; what it leaves to the
// usual reading is any quad. Glyph runs (a quad's size and texture extent
// repeated at new places) alternate with random quads of every shape.
TEST(StripRectangleTest, StoredCornersSetUpAsTheGeneralClassification) {
    constexpr int kWidth = 64, kHeight = 48, kTexture = 64;
    std::vector<uint32_t> target(kWidth * kHeight);
    std::vector<uint32_t> texels(kTexture * kTexture, 0x80FFFFFFu);
    std::mt19937 random(0x9A1Fu);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    auto coordinate = [&]() -> float {
        switch (pick(7)) {
            case 0:
                return static_cast<float>(pick(80) - 8);
            case 1:
                return static_cast<float>(pick(80) - 8) - 0.5f;
            case 2:
                return static_cast<float>(pick(80 * 256) - 8 * 256) / 256.0f;
            case 3:
                return std::uniform_real_distribution<float>(-10.0f, 90.0f)(random);
            case 4:
                return std::uniform_real_distribution<float>(-1e6f, 1e6f)(random);  // beyond the guard band
            case 5:
                return static_cast<float>(pick(80)) + 1.0f / 512;  // snaps to a tie
            default:
                return static_cast<float>(pick(40) + 200);  // off the target
        }
    };
    auto texCoord = [&]() -> float {
        switch (pick(4)) {
            case 0:
                return static_cast<float>(pick(64)) / 64.0f;
            case 1:
                return static_cast<float>(pick(64 * 8)) / (64.0f * 8);
            case 2:
                return std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
            default:
                return std::uniform_real_distribution<float>(-1e5f, 1e5f)(random);
        }
    };
    const DWORD formats[] = {D3DFVF_XYZRHW | D3DFVF_TEX1, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                             D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DFVF_XYZRHW};
    int outcomes[3] = {};
    for (int variant = 0; variant < 24; ++variant) {
        DrawSetup setup;
        setup.target = target.data();
        setup.width = kWidth;
        setup.height = kHeight;
        setup.pitch = kWidth;
        setup.stage.textured = variant % 4 != 3;
        if (setup.stage.textured) {
            setup.sampler.texels = texels.data();
            setup.sampler.pitch = setup.sampler.width = setup.sampler.height = kTexture;
            setup.sampler.wmask = setup.sampler.hmask = kTexture - 1;
            setup.sampler.clampU = variant % 5 == 0;
        }
        setup.stage.colorOp = variant % 2 == 0 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
        setup.stage.colorArg1 = D3DTA_TEXTURE;
        setup.stage.colorArg2 = variant % 3 == 0 ? D3DTA_DIFFUSE : D3DTA_TFACTOR;
        setup.stage.alphaOp = D3DTOP_MODULATE;
        setup.stage.alphaArg1 = D3DTA_TEXTURE;
        setup.stage.alphaArg2 = setup.stage.colorArg2;
        setup.stage.tfactor = 0xFFFFD040u;
        setup.stage.minFilter = D3DTEXF_POINT;
        setup.stage.magFilter = variant % 6 == 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        setup.readsTexture = pixel::ReadsTexture(setup.stage);
        setup.blend.enabled = variant % 7 != 0;
        setup.blend.src = D3DBLEND_SRCALPHA;
        setup.blend.dst = D3DBLEND_INVSRCALPHA;
        const DWORD culls[3] = {D3DCULL_CCW, D3DCULL_NONE, D3DCULL_CW};
        setup.cullMode = culls[(variant / 4) % 3];
        setup.blendFn = spans::SelectBlend(setup.blend);
        setup.kernels = &spans::Active();
        const DWORD fvf = formats[(variant / 2) % 4];
        const bool diffuse = (fvf & D3DFVF_DIFFUSE) != 0, hasUv = (fvf & D3DFVF_TEX1) != 0;
        const size_t stride = 16 + (diffuse ? 4 : 0) + (hasUv ? 8 : 0) + (variant % 3 == 2 ? 12 : 0);

        FlatConstants quick;  // kept across the quads, as the device keeps it
        FlatConstants general;
        float corners[4][2], uvs[4][2];
        uint32_t colors[4];
        for (int i = 0; i < 2000; ++i) {
            if (i % 4 != 0) {
                // The next glyph of a run: the same size and texture extent,
                // moved to another place and other texels.
                const float mx = static_cast<float>(pick(64) - 32) + (pick(2) ? 0.5f : 0.0f);
                const float my = static_cast<float>(pick(32) - 16);
                const float mu = static_cast<float>(pick(16)) / 64, mv = static_cast<float>(pick(16)) / 64;
                for (int k = 0; k < 4; ++k) {
                    corners[k][0] += mx;
                    corners[k][1] += my;
                    uvs[k][0] += mu;
                    uvs[k][1] += mv;
                }
            } else {
                // A new rectangle (or nearly one).
                // Half the runs are plain glyph runs: on the target, in
                // the module's strip order (bottom-left, top-left,
                // bottom-right, top-right), a separable mapping, one colour.
                // The others may be anything.
                const bool plain = pick(2) == 0;
                auto near = [&] { return static_cast<float>(pick(64 * 256) - 8 * 256) / 256.0f; };
                auto other = [&](float from) {
                    if (plain) {
                        return from + static_cast<float>(pick(40) + 1) / (pick(2) ? 1.0f : 4.0f);
                    }
                    return pick(10) == 0 ? from : pick(3) == 0 ? coordinate() : from + coordinate() / 3;
                };
                const float x0 = plain ? near() : coordinate(), y0 = plain ? near() : coordinate();
                const float x1 = other(x0), y1 = other(y0);
                const float u0 = texCoord(), v0 = texCoord(), u1 = texCoord(), v1 = texCoord();
                const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
                const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
                int order[4] = {2, 0, 3, 1};
                if (!plain && pick(2) == 0) {
                    std::shuffle(order, order + 4, random);
                }
                const uint32_t color = pick(3) == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
                for (int k = 0; k < 4; ++k) {
                    corners[k][0] = xs[order[k]];
                    corners[k][1] = ys[order[k]];
                    uvs[k][0] = us[order[k]];
                    uvs[k][1] = vs[order[k]];
                    colors[k] = color;
                }
                if (!plain && pick(4) == 0) {
                    corners[pick(4)][pick(2)] += pick(2) ? 1.0f / 1024 : 0.25f;  // nearly a rectangle
                }
                if (!plain && pick(5) == 0) {
                    uvs[pick(4)][pick(2)] += 1.0f / 256;  // not separable
                }
                if (!plain && pick(10) == 0) {
                    uvs[pick(4)][pick(2)] = std::numeric_limits<float>::quiet_NaN();
                }
                if (!plain && pick(10) == 0) {
                    const float inf = std::numeric_limits<float>::infinity();
                    uvs[0][0] = uvs[1][0] = uvs[2][0] = uvs[3][0] = pick(2) ? inf : -inf;
                }
                if (!plain && pick(6) == 0) {
                    colors[pick(4)] = 0xFF00FF00u;  // shaded
                }
            }
            // The stored vertices, and the same read vertex by vertex.
            std::vector<uint8_t> bytes(stride * 4, 0xEE);
            RasterVertex read[4];
            for (int k = 0; k < 4; ++k) {
                uint8_t* p = bytes.data() + stride * static_cast<size_t>(k);
                const float zw[2] = {0.5f, 1.0f};
                std::memcpy(p, corners[k], 8);
                std::memcpy(p + 8, zw, 8);
                if (diffuse) {
                    std::memcpy(p + 16, &colors[k], 4);
                }
                if (hasUv) {
                    std::memcpy(p + (diffuse ? 20 : 16), uvs[k], 8);
                }
                const float none[2] = {0, 0};
                read[k] = ReadStored(corners[k], diffuse ? colors[k] : 0xFFFFFFFFu, hasUv ? uvs[k] : none,
                                     setup.stage.textured ? kTexture : 0);
            }
            Primitive fromStored, expected;
            const RectangleSetup got = SetupQuadRectangle(setup, bytes.data(), stride, fvf, &quick, &fromStored);
            ++outcomes[static_cast<int>(got)];
            if (got == RectangleSetup::NotRectangle) {
                continue;  // read and set up the usual way
            }
            const RasterVertex first[3] = {read[0], read[1], read[2]};
            const RasterVertex second[3] = {read[2], read[1], read[3]};
            ASSERT_EQ(got, SetupRectangle(setup, first, second, &expected)) << "variant " << variant << " quad " << i;
            // And as the quick strip set-up makes it from the read vertices.
            Primitive strip;
            ASSERT_EQ(got, SetupStripRectangle(setup, read, &general, &strip)) << "variant " << variant << " quad " << i;
            if (got == RectangleSetup::Ready) {
                SCOPED_TRACE(testing::Message() << "variant " << variant << " quad " << i);
                ExpectSamePrimitive(fromStored, expected);
                ExpectSamePrimitive(fromStored, strip);
                if (HasFailure()) {
                    return;
                }
            }
        }
    }
    // Every outcome came often.
    EXPECT_GT(outcomes[static_cast<int>(RectangleSetup::Ready)], 8000);
    EXPECT_GT(outcomes[static_cast<int>(RectangleSetup::Empty)], 3000);
    EXPECT_GT(outcomes[static_cast<int>(RectangleSetup::NotRectangle)], 10000);
}

// The device prepares a draw's state once and reuses it while no state
// changes: each change between two draws of the same quad must show.
class SetupCacheTest : public DeviceTest {};

TEST_F(SetupCacheTest, StateChangedBetweenTwoDrawsReachesTheSecond) {
    IDirect3DTexture8* white = MakeTexture(8, 8, D3DFMT_A8R8G8B8, std::vector<uint32_t>(64, 0xFFFFFFFFu));
    IDirect3DTexture8* red = MakeTexture(8, 8, D3DFMT_A8R8G8B8, std::vector<uint32_t>(64, 0xFFFF0000u));
    ASSERT_NE(white, nullptr);
    ASSERT_NE(red, nullptr);
    struct Case {
        const char* name;
        void (*change)(IDirect3DDevice8* device, IDirect3DTexture8* red);
        uint32_t expected;  // the second quad's pixel, over black
    };
    const Case cases[] = {
        {"texture factor",
         [](IDirect3DDevice8* d, IDirect3DTexture8*) {
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00u);
         },
         0xFF00FF00u},
        {"source blend factor",
         [](IDirect3DDevice8* d, IDirect3DTexture8*) {
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
         },
         0xFF000000u},
        {"colour operation",
         [](IDirect3DDevice8* d, IDirect3DTexture8*) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         },
         0xFFFFFFFFu},
        {"texture",
         [](IDirect3DDevice8* d, IDirect3DTexture8* r) { d->SetTexture(0, r); }, 0xFF200000u},
        {"cull mode",
         [](IDirect3DDevice8* d, IDirect3DTexture8*) {
             d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
         },
         0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int threads : {1, 2}) {
            d3d8test::SetRenderThreads(threads);
            Fill(0xFF000000u);
            SetBlend(true);
            device->SetTexture(0, white);
            device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF2040FFu);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            ASSERT_EQ(TexQuad(0, 0, 8, 8, 0, 0, 1, 1), D3D_OK);
            c.change(device, red);
            ASSERT_EQ(TexQuad(8, 0, 16, 8, 0, 0, 1, 1), D3D_OK);
            EXPECT_EQ(At(3, 3), 0xFF2040FFu);
            EXPECT_EQ(At(11, 3), c.expected) << threads << " threads";
        }
    }
    white->Release();
    red->Release();
}

}  // namespace
