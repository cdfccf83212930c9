// Seeded random scenes must give the same frame, bit for bit, whatever draws
// them: the fast paths with every span kernel build or the scalar per-pixel
// rules, primitives rastered at once or recorded and rastered in bands on two
// threads.
#include <cmath>
#include <cstring>
#include <random>

#include "DeviceFixture.h"

namespace {

// Draws a frame from a seed twice under different settings and counts the pixels that differ.
// Scene and RectangleScene take their randomness from a generator seeded on entry, so equal seeds
// issue equal draw calls; the tests switch path, kernels or thread count between calls. Both
// builders start by filling the whole frame, and Scene also rewrites the scratch textures, so
// nothing drawn earlier leaks into a comparison. The other textures are made once in SetUp and
// only read afterwards. Any new random pick must not depend on the setting under test, or the two
// frames would show different scenes.
class RandomSceneTest : public DeviceTest {
protected:
    void SetUp() override {
        Open(160, 120);
        std::mt19937 random(99);
        // The five sizes and three formats are paired by i % 5 and i % 3, so the sixth texture is
        // 64x64 again but in A1R5G5B5 where the first was A8R8G8B8. The sizes include a texture
        // wider than the frame and one of a single texel.
        const UINT sizes[][2] = {{64, 64}, {16, 32}, {512, 8}, {1, 1}, {8, 2}};
        const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
        for (int i = 0; i < 6; ++i) {
            const UINT w = sizes[i % 5][0], h = sizes[i % 5][1];
            const D3DFORMAT format = formats[i % 3];
            std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
            for (uint32_t& t : texels) {
                const uint32_t r = static_cast<uint32_t>(random());
                // Many fully transparent and fully opaque texels, as in sprites.
                const uint32_t kind = r % 4;
                // A quarter of the texels get their alpha bits cleared and a quarter get them set.
                // The 16-bit masks cover the top four bits: that is the whole alpha in A4R4G4B4,
                // but in A1R5G5B5 it is the alpha bit and the upper three bits of red, so those
                // texels also have low or high red.
                t = format == D3DFMT_A8R8G8B8 ? (kind == 0   ? r & 0x00FFFFFFu
                                                 : kind == 1 ? r | 0xFF000000u
                                                             : r)
                                              : (kind == 0   ? r & 0x0FFFu
                                                 : kind == 1 ? r | 0xF000u
                                                             : r & 0xFFFFu);
            }
            textures.push_back(MakeTexture(w, h, format, texels));
        }
        // Created without texels, since Scene uploads all 32x32 of both before its first draw. The
        // order of formats matters: Upload takes index 0 as four bytes a texel and index 1 as two.
        scratch[0] = MakeTexture(32, 32, D3DFMT_A8R8G8B8, {});
        scratch[1] = MakeTexture(32, 32, D3DFMT_A4R4G4B4, {});
    }
    void TearDown() override {
        for (IDirect3DTexture8* t : textures) {
            t->Release();
        }
        scratch[0]->Release();
        scratch[1]->Release();
        DeviceTest::TearDown();
    }

    // Writes random texels into part of a scratch texture (32-bit texels are
    // sampled in place, 16-bit ones decoded), as text does when it adds glyphs
    // in the middle of a frame.
    template <typename Random>
    void Upload(Random& random, int which, const RECT& area) {
        IDirect3DTexture8* t = scratch[which];
        const size_t texel = which == 0 ? 4 : 2;
        D3DLOCKED_RECT locked{};
        // A failed ASSERT_EQ returns from Upload alone, and the scene goes on without these
        // texels. It can stand here because Upload returns void; it would not compile in Scene,
        // which returns the frame.
        ASSERT_EQ(t->LockRect(0, &locked, &area, 0), D3D_OK);
        for (LONG y = area.top; y < area.bottom; ++y) {
            // Locking with a rectangle makes pBits point at the rectangle's own top left texel, so
            // rows and columns are counted from area.top and area.left. Pitch is still the byte
            // distance between rows of the whole texture.
            uint8_t* row =
                static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y - area.top) * locked.Pitch;
            for (LONG x = area.left; x < area.right; ++x) {
                const uint32_t value = static_cast<uint32_t>(random());
                // One random value is used per texel whatever the format; a 16-bit texel takes
                // just the first two bytes of it. An upload of 4x3 texels therefore moves the
                // generator on by 12 in either texture.
                std::memcpy(row + (x - area.left) * texel, &value, texel);
            }
        }
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    }

    // Draws one scene from `seed` and returns the frame.
    std::vector<uint32_t> Scene(uint32_t seed) {
        std::mt19937 random(seed);
        // Where several picks are arguments of one call, C++ leaves their order open, so a seed
        // may stand for another scene under another compiler. The tests compare frames within one
        // run, where this does not matter; a stored frame could not be compared this way.
        auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random()) % n; };
        // Whole numbers come up one time in four and half-integers one time in four, so that exact
        // ties are frequent; the rest run from -10 to extent - 10. That is why positions ask for
        // 170 and 130: less 10, they end at the frame's 160 and 120. A width taken from here can
        // be negative, which turns the rectangle's corners round.
        auto coord = [&](float extent) {
            switch (pick(4)) {
                case 0:
                    return static_cast<float>(pick(static_cast<uint32_t>(extent)));  // integer
                case 1:
                    return static_cast<float>(pick(static_cast<uint32_t>(extent))) - 0.5f;
                default:
                    return static_cast<float>(random() % 100000) / 100000.0f * extent - 10;
            }
        };
        Fill(static_cast<uint32_t>(random()));
        Upload(random, 0, RECT{0, 0, 32, 32});
        Upload(random, 1, RECT{0, 0, 32, 32});
        for (int draw = 0; draw < 150; ++draw) {
            const DWORD factors[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,      D3DBLEND_SRCCOLOR,
                                     D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
            // One draw in three takes any pair of factors, with blending off in a fifth of those;
            // the others take one of four usual pairs. Blending is set anew for each draw, so no
            // draw depends on the mode left by the one before.
            if (pick(3) == 0) {
                SetBlend(pick(5) != 0, factors[pick(6)], factors[pick(6)]);
            } else {
                const DWORD common[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                           {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                           {D3DBLEND_ONE, D3DBLEND_ZERO},
                                           {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR}};
                const uint32_t m = pick(4);
                SetBlend(true, common[m][0], common[m][1]);
            }
            const DWORD filter = pick(3) == 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
            // Minification either follows the magnification filter or is point, so linear
            // magnification with point minification occurs here but not the reverse.
            // RectangleScene picks the two independently and covers both.
            device->SetTextureStageState(0, D3DTSS_MINFILTER, pick(2) ? filter : D3DTEXF_POINT);
            const uint32_t color = pick(4) == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
            // The module's draw colour, sometimes other stage set-ups.
            device->SetRenderState(D3DRS_TEXTUREFACTOR, color);
            const DWORD args[] = {D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_CURRENT};
            const DWORD ops[] = {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_SELECTARG2,
                                 D3DTOP_MODULATE};
            const bool moduleStage = pick(3) != 0;
            // With a white factor, modulating the colour would change nothing, so the set-up
            // selects the texture colour directly. Alpha keeps MODULATE in both cases, as a factor
            // alpha of 255 leaves it alone too. One draw in three leaves this pattern and mixes
            // operations and arguments freely.
            device->SetTextureStageState(
                0, D3DTSS_COLOROP,
                moduleStage ? (color == 0xFFFFFFFFu ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE)
                            : ops[pick(4)]);
            device->SetTextureStageState(0, D3DTSS_COLORARG1,
                                         moduleStage ? D3DTA_TEXTURE : args[pick(4)]);
            device->SetTextureStageState(0, D3DTSS_COLORARG2,
                                         moduleStage ? D3DTA_TFACTOR : args[pick(4)]);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP,
                                         moduleStage ? D3DTOP_MODULATE : ops[pick(4)]);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1,
                                         moduleStage ? D3DTA_TEXTURE : args[pick(4)]);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG2,
                                         moduleStage ? D3DTA_TFACTOR : args[pick(4)]);

            // Out of 13 values, 0 to 2 give filled and 3 to 7 textured rectangles, and 8, 10, 11
            // and 12 have a branch each. The value 9 is the one that reaches the final else, with
            // the lines and points.
            const uint32_t kind = pick(13);
            if (kind < 3) {
                // A filled rectangle.
                const float x = coord(170), y = coord(130);
                FillQuad(x, y, x + coord(120), y + coord(90), static_cast<uint32_t>(random()));
            } else if (kind < 8) {
                // A textured rectangle: natural size, stretched or shrunk.
                IDirect3DTexture8* t = textures[pick(static_cast<uint32_t>(textures.size()))];
                const d3d8test::TextureInfo info = d3d8test::GetTextureInfo(t);
                device->SetTexture(0, t);
                const float x = coord(170), y = coord(130);
                // Half are drawn at scale 1, the others at 0.25 to 3 in steps of a quarter.
                const float scale = pick(2) ? 1.0f : 0.25f + static_cast<float>(pick(12)) / 4;
                const float w = std::min(150.0f, static_cast<float>(info.width) * scale);
                const float h = std::min(110.0f, static_cast<float>(info.height) * scale);
                const float u0 =
                    static_cast<float>(pick(info.width)) / static_cast<float>(info.width);
                const float v0 =
                    static_cast<float>(pick(info.height)) / static_cast<float>(info.height);
                // Dividing by the scale turns pixels back into texels, so the cap on w cuts the
                // texture off instead of squeezing it. The 512 wide texture at scale 1 is capped
                // to 150 pixels and spans 150 / 512, still one texel per pixel. As u0 may start at
                // any texel, u1 often passes 1 and brings in the addressing mode.
                const float u1 = u0 + w / scale / static_cast<float>(info.width);
                const float v1 = v0 + h / scale / static_cast<float>(info.height);
                if (pick(3) == 0) {
                    // The members must stay in this order, position, colour, texture coordinates,
                    // because the vertex format flags passed to SetVertexShader describe the
                    // memory layout and sizeof(V) is the stride.
                    struct V {
                        float x, y, z, rhw;
                        DWORD c;
                        float u, v;
                    };
                    const DWORD c = static_cast<uint32_t>(random());
                    const V quad[4] = {{x, y + h, 1, 1, c, u0, v1},
                                       {x, y, 1, 1, c, u0, v0},
                                       {x + w, y + h, 1, 1, c, u1, v1},
                                       {x + w, y, 1, 1, c, u1, v0}};
                    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
                    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
                } else {
                    TexQuad(x, y, x + w, y + h, u0, v0, u1, v1);
                }
            } else if (kind == 8) {
                // A rotated textured quad.
                device->SetTexture(0, textures[0]);
                const float cx = coord(160), cy = coord(120), a = static_cast<float>(pick(360));
                // The corners lie at the centre plus or minus c and s combined, which makes a
                // square of side 60. At a = 0, c is 30 and s is 0, and the corners are 30 pixels
                // from the centre along each axis.
                const float c = std::cos(a * 0.0174533f) * 30, s = std::sin(a * 0.0174533f) * 30;
                const TexVertex quad[4] = {{cx - c + s, cy - s - c, 1, 1, 0, 1},
                                           {cx - c - s, cy - s + c, 1, 1, 0, 0},
                                           {cx + c + s, cy + s - c, 1, 1, 1, 1},
                                           {cx + c - s, cy + s + c, 1, 1, 1, 0}};
                // These corners run anticlockwise on screen: at a = 0 they go top left, bottom
                // left, top right. The usual D3DCULL_CCW would drop the quad, so culling is off
                // for this draw and put back after it for the kinds that do not set it themselves.
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
                device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex));
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            } else if (kind == 10) {
                // Clearing parts of the frame, some reaching past its edges.
                RECT rects[2];
                // The left edge falls between -20 and 179 and the width between 0 and 89, so empty
                // rectangles and ones wholly outside the frame occur too. Both are always filled
                // in, even when Clear is then told to use just the first.
                for (RECT& r : rects) {
                    r.left = static_cast<LONG>(pick(200)) - 20;
                    r.top = static_cast<LONG>(pick(150)) - 15;
                    r.right = r.left + static_cast<LONG>(pick(90));
                    r.bottom = r.top + static_cast<LONG>(pick(70));
                }
                device->Clear(1 + pick(2), rects, D3DCLEAR_TARGET, static_cast<uint32_t>(random()),
                              1.0f, 0);
            } else if (kind == 11) {
                // New texels in the middle of the frame, then drawn stretched.
                const int which = static_cast<int>(pick(2));
                const LONG x = static_cast<LONG>(pick(28)), y = static_cast<LONG>(pick(28));
                // Earlier draws of this frame may have used the same texture and must keep showing
                // the old texels, which is the hard case when drawing is recorded first and
                // rastered later. The size is at least 1 and stays inside 32: with x = 27, pick(5)
                // gives a right edge of 28 to 32.
                Upload(random, which,
                       RECT{x, y, x + 1 + static_cast<LONG>(pick(static_cast<uint32_t>(32 - x))),
                            y + 1 + static_cast<LONG>(pick(static_cast<uint32_t>(32 - y)))});
                device->SetTexture(0, scratch[which]);
                const float x0 = coord(160), y0 = coord(120);
                TexQuad(x0, y0, x0 + coord(100), y0 + coord(80), 0, 0, 1, 1);
            } else if (kind == 12) {
                // Lists and strips of textured gouraud triangles under every
                // cull mode, and a list of lines.
                struct V {
                    float x, y, z, rhw;
                    DWORD c;
                    float u, v;
                };
                // Eight vertices are what six triangles of a strip or fan need, and four separate
                // lines; the list of two triangles reads the first six. Changing a primitive count
                // below means checking it against this size.
                std::vector<V> v(8);
                for (V& p : v) {
                    // Texture coordinates run from -2 to 1.98, so the triangles reach several
                    // repeats outside the texture on either side.
                    p = {coord(160), coord(120), 1, 1, static_cast<DWORD>(random()),
                         static_cast<float>(pick(200)) / 50 - 2, static_cast<float>(pick(200)) / 50 - 2};
                }
                const DWORD culls[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
                device->SetRenderState(D3DRS_CULLMODE, culls[pick(3)]);
                device->SetTexture(0, pick(2) ? scratch[pick(2)] : textures[pick(6)]);
                device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
                device->DrawPrimitiveUP(pick(2) ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLEFAN, 6,
                                        v.data(), sizeof(V));
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v.data(), sizeof(V));
                device->DrawPrimitiveUP(D3DPT_LINELIST, 4, v.data(), sizeof(V));
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            } else {
                // Lines, points and a gouraud triangle.
                std::vector<ColorVertex> v;
                for (int i = 0; i < 4; ++i) {
                    v.push_back({coord(160), coord(120), 1, 1, static_cast<uint32_t>(random())});
                }
                Triangle(D3DPT_LINESTRIP, v, 3);
                Triangle(D3DPT_POINTLIST, v, 4);
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                Triangle(D3DPT_TRIANGLEFAN, v, 2);
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            }
        }
        int w = 0, h = 0, pitch = 0;
        const uint32_t* pixels = d3d8test::BackBuffer(device, &w, &h, &pitch);
        // The pixels are copied out, so a reference frame survives the later scenes that draw over
        // the back buffer.
        return std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(w) * h);
    }

    // Draws a scene of axis-aligned textured rectangles from `seed` and
    // returns the frame: sprites and runs of glyphs at random sub-pixel positions,
    // at their natural size, stretched, shrunk or mirrored, with texture
    // origins on and between texel edges, under both filters, every blend
    // mode, wrapped and clamped addressing, many of them cut by the frame's
    // edges, and quads given in every corner order.
    std::vector<uint32_t> RectangleScene(uint32_t seed) {
        std::mt19937 random(seed);
        auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random()) % n; };
        auto fraction = [&] { return static_cast<float>(random() % 65536) / 65536.0f; };
        // Positions on whole pixels, on pixel centres, on the 1/256 grid or anywhere.
        auto position = [&](float extent) {
            // Positions start up to 20 pixels before the frame and end up to 19 past its extent,
            // so that rectangles are cut at all four edges.
            const float base = static_cast<float>(pick(static_cast<uint32_t>(extent) + 40)) - 20;
            switch (pick(4)) {
                case 0:
                    return base;
                case 1:
                    return base + 0.5f;
                case 2:
                    return base + static_cast<float>(pick(256)) / 256.0f;
                default:
                    return base + fraction();
            }
        };
        Fill(static_cast<uint32_t>(random()));
        const DWORD factors[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,      D3DBLEND_SRCCOLOR,
                                 D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
        struct V {
            float x, y, z, rhw;
            DWORD c;
            float u, v;
        };
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        IDirect3DTexture8* bound = nullptr;
        for (int draw = 0; draw < 400; ++draw) {
            // The first draw must set everything: it binds the texture that GetTextureInfo is
            // asked about below, and it replaces the state a previous scene left. After that the
            // state changes about every fourth draw, so several rectangles in a row share one
            // set-up.
            if (draw == 0 || pick(4) == 0) {
                SetBlend(pick(6) != 0, factors[pick(6)], factors[pick(6)]);
                // The filters apart: which applies turns on the scale.
                device->SetTextureStageState(0, D3DTSS_MAGFILTER,
                                             pick(2) ? D3DTEXF_LINEAR : D3DTEXF_POINT);
                device->SetTextureStageState(0, D3DTSS_MINFILTER,
                                             pick(2) ? D3DTEXF_LINEAR : D3DTEXF_POINT);
                device->SetTextureStageState(0, D3DTSS_ADDRESSU,
                                             pick(2) ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
                device->SetTextureStageState(0, D3DTSS_ADDRESSV,
                                             pick(2) ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
                const bool tinted = pick(2) != 0;
                device->SetTextureStageState(0, D3DTSS_COLOROP,
                                             tinted ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
                device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
                device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                bound = textures[pick(static_cast<uint32_t>(textures.size()))];
                device->SetTexture(0, bound);
            }
            const d3d8test::TextureInfo info = d3d8test::GetTextureInfo(bound);
            const float tw = static_cast<float>(info.width), th = static_cast<float>(info.height);
            // Texels per pixel along each side: one to one (glyphs and
            // sprites), a power of two, or any, either way round.
            auto scale = [&] {
                const float scales[] = {1, 1, 2, 0.5f, 0.25f, 4, 1.5f, 0.75f, 3.25f};
                // Values above 1 shrink the texture and values below 1 stretch it. The sides are
                // scaled separately, so one can shrink while the other stretches. A negative value
                // runs the texture backwards, which is how mirroring arises, since w and h are at
                // least 1.
                const float s = pick(3) == 0 ? 0.1f + 5 * fraction() : scales[pick(9)];
                return pick(5) == 0 ? -s : s;
            };
            const float sx = scale(), sy = scale();
            const float w = 1 + static_cast<float>(pick(70)) + (pick(2) ? fraction() : 0);
            const float h = 1 + static_cast<float>(pick(50)) + (pick(2) ? fraction() : 0);
            const float x = position(160), y = position(120);
            // The texture origin on a texel edge, a texel centre or between.
            const float u0 = (static_cast<float>(pick(info.width * 3)) +
                              (pick(3) == 0 ? 0.5f : pick(2) ? 0.0f : fraction())) / tw - 1;
            const float v0 = (static_cast<float>(pick(info.height * 3)) +
                              (pick(3) == 0 ? 0.5f : pick(2) ? 0.0f : fraction())) / th - 1;
            // Pixels times texels per pixel, divided by the texture size: 20 pixels at a scale of
            // 2 on a 64 wide texture span 40 / 64 = 0.625.
            const float u1 = u0 + w * sx / tw, v1 = v0 + h * sy / th;
            const DWORD c = pick(3) == 0 ? 0xFFFFFFFFu : static_cast<DWORD>(random());
            const V corners[4] = {{x, y, 1, 1, c, u0, v0},
                                  {x + w, y, 1, 1, c, u1, v0},
                                  {x, y + h, 1, 1, c, u0, v1},
                                  {x + w, y + h, 1, 1, c, u1, v1}};
            // The module's strip order, the other winding, and the two
            // diagonals the other way; some culled, as a host's would be.
            static constexpr int kOrders[4][4] = {
                {2, 0, 3, 1}, {0, 2, 1, 3}, {0, 1, 2, 3}, {1, 0, 3, 2}};
            // The corners are numbered top left, top right, bottom left, bottom right. Orders 0
            // and 2 run clockwise and survive D3DCULL_CCW; 1 and 3 run the other way and vanish
            // under it. Orders 0 and 3 split the rectangle from top left to bottom right, 1 and 2
            // along the other diagonal.
            const int* order = kOrders[pick(4)];
            const V quad[4] = {corners[order[0]], corners[order[1]], corners[order[2]],
                               corners[order[3]]};
            device->SetRenderState(D3DRS_CULLMODE, pick(4) == 0 ? D3DCULL_CCW : D3DCULL_NONE);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
            if (pick(4) == 0) {
                // A run of glyphs in the module's vertex format (no colour
                // per vertex): this rectangle's size and texture extent
                // again at other places and other texels.
                device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
                float pen = position(160);
                const float top = position(120);
                for (int glyph = 0; glyph < 12; ++glyph) {
                    // The origin moves by 0 to 7 whole texels, so all glyphs of a run keep the
                    // same position within a texel and the same extent.
                    const float gu = u0 + static_cast<float>(pick(8)) / tw;
                    const float gv = v0 + static_cast<float>(pick(8)) / th;
                    const TexVertex run[4] = {{pen, top + h, 1, 1, gu, gv + h * sy / th},
                                              {pen, top, 1, 1, gu, gv},
                                              {pen + w, top + h, 1, 1, gu + w * sx / tw, gv + h * sy / th},
                                              {pen + w, top, 1, 1, gu + w * sx / tw, gv}};
                    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, run, sizeof(TexVertex));
                    // Advancing by half a width makes neighbouring glyphs overlap, so that the
                    // order in which they are blended shows in the frame.
                    pen += pick(2) ? w : w / 2;
                }
                // The next rectangle uses the V layout again, and the format is otherwise set just
                // once, before the loop.
                device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            }
        }
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        int w = 0, h = 0, pitch = 0;
        const uint32_t* pixels = d3d8test::BackBuffer(device, &w, &h, &pitch);
        return std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(w) * h);
    }

    std::vector<IDirect3DTexture8*> textures;
    // Index 0 holds 32-bit and index 1 16-bit texels. Scene alone uses these, and rewrites parts
    // of them between draws.
    IDirect3DTexture8* scratch[2] = {};
};

// Counts pixels that differ in any bit, alpha included. The length is taken from a, so b must be
// at least as long; the frames compared here come from the same back buffer size.
int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        n += a[i] != b[i] ? 1 : 0;
    }
    return n;
}

TEST_F(RandomSceneTest, FastPathsGiveTheGeneralPathsPixels) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        d3d8test::ForceGeneralPath(true);
        const std::vector<uint32_t> reference = Scene(seed);
        d3d8test::ForceGeneralPath(false);
        // Every build of the kernels the CPU runs.
        for (const d3d8test::KernelSet set : d3d8test::KernelSetsAvailable()) {
            d3d8test::UseKernelSet(set);
            const std::vector<uint32_t> fast = Scene(seed);
            EXPECT_EQ(Differences(reference, fast), 0) << "seed " << seed << " kernels " << static_cast<int>(set);
        }
        // The kernel choice outlives the loop, so it is put back before the next seed and the next
        // test.
        d3d8test::UseKernelSet(d3d8test::KernelSet::Best);
        // The scene is not trivially empty.
        int distinct = 0;
        // Counts neighbours of different colour among the 19200 pixels. Without this check two
        // frames left at their fill colour would compare as equal and pass.
        for (size_t i = 1; i < reference.size(); ++i) {
            distinct += reference[i] != reference[i - 1] ? 1 : 0;
        }
        EXPECT_GT(distinct, 1000) << "seed " << seed;
    }
}

TEST_F(RandomSceneTest, BandsOnTwoThreadsGiveTheImmediateFrame) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        for (bool general : {false, true}) {
            d3d8test::ForceGeneralPath(general);
            d3d8test::SetRenderThreads(1);
            const std::vector<uint32_t> immediate = Scene(seed);
            // No worker exists until the first banded scene, which comes after this check in the
            // very first pass. Later the worker stays alive although the thread count is back at
            // 1. The condition relies on general being false first in the inner loop.
            EXPECT_EQ(d3d8test::LiveRenderWorkers(), seed == 1 && !general ? 0 : 1);
            d3d8test::SetRenderThreads(2);
            const std::vector<uint32_t> banded = Scene(seed);
            EXPECT_EQ(Differences(immediate, banded), 0) << "seed " << seed << " general " << general;
            // The frame was big enough to share with the worker.
            EXPECT_EQ(d3d8test::LiveRenderWorkers(), 1);
        }
    }
    d3d8test::ForceGeneralPath(false);
}

}  // namespace

namespace {

// Rectangles are set up and drawn by their own fast paths; the general path
// classifies and samples them the long way.
TEST_F(RandomSceneTest, RectanglesGiveTheGeneralPathsPixels) {
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        // The previous seed ended with two threads, so the reference and the kernel comparisons
        // need this set back on each pass.
        d3d8test::SetRenderThreads(1);
        d3d8test::ForceGeneralPath(true);
        const std::vector<uint32_t> reference = RectangleScene(seed);
        d3d8test::ForceGeneralPath(false);
        for (const d3d8test::KernelSet set : d3d8test::KernelSetsAvailable()) {
            d3d8test::UseKernelSet(set);
            EXPECT_EQ(Differences(reference, RectangleScene(seed)), 0)
                << "seed " << seed << " kernels " << static_cast<int>(set);
        }
        d3d8test::UseKernelSet(d3d8test::KernelSet::Best);
        // In bands on two threads.
        d3d8test::SetRenderThreads(2);
        // This compares fast paths in bands directly with the general path drawn at once, so a
        // difference here with none in the loop above points to the banding.
        EXPECT_EQ(Differences(reference, RectangleScene(seed)), 0) << "seed " << seed << " bands";
        int distinct = 0;
        for (size_t i = 1; i < reference.size(); ++i) {
            distinct += reference[i] != reference[i - 1] ? 1 : 0;
        }
        EXPECT_GT(distinct, 2000) << "seed " << seed;
    }
}

}  // namespace
