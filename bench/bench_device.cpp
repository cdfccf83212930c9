// The software device on its own, on the peer workloads (800 x 600 frames):
// clearing, translucent fills (W5), tinted sprites (W1), glyphs from a
// 4-bit atlas (W3), rotated bilinear sprites (W2) and texture upload plus an
// opaque copy (W4). Each reports frames per second; the argument "general"
// 1 runs the same frames through the scalar general path, and "threads" says
// how many threads raster them (1: each draw at once; 2: recorded and rastered
// in bands when the frame is finished).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <display/HostWindow.h>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_testing.h"

#include "BenchSupport.h"

namespace {

using bench::Rng;

// Every device workload runs on the fast and the general path, on one and two threads.
void PathsAndThreads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"general", "threads"})->Args({0, 1})->Args({0, 2})->Args({1, 1})->Args({1, 2});
}


struct ColorVertex {
    float x, y, z, rhw;
    DWORD color;
};
struct TexVertex {
    float x, y, z, rhw, u, v;
};

// A device on an offscreen window, set up as the display module leaves it.
// `general` sends every draw down the scalar general path, for comparison.
class Bench {
public:
    Bench(int width, int height, bool general = false, int threads = 1)
        : savedThreads(d3d8test::GetRenderThreads()) {
        d3d8test::ForceGeneralPath(general);
        d3d8test::SetRenderThreads(threads);
        window = HostWindowCreateOffscreen(width, height);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = static_cast<UINT>(width);
        pp.BackBufferHeight = static_cast<UINT>(height);
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Windowed = TRUE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x50, &pp, &device);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    ~Bench() {
        d3d8test::ForceGeneralPath(false);
        d3d8test::SetRenderThreads(savedThreads);
        for (IDirect3DTexture8* t : textures) {
            t->Release();
        }
        device->Release();
        d3d->Release();
        HostWindowDestroy(window);
    }
    IDirect3DTexture8* Texture(UINT w, UINT h, D3DFORMAT format, const void* texels) {
        IDirect3DTexture8* t = nullptr;
        device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t);
        D3DLOCKED_RECT locked{};
        t->LockRect(0, &locked, nullptr, 0);
        std::memcpy(locked.pBits, texels, static_cast<size_t>(locked.Pitch) * h);
        t->UnlockRect(0);
        textures.push_back(t);
        return t;
    }
    // The module's draw colour: the texture factor and stage-0 operations.
    void DrawColor(uint32_t color) {
        device->SetRenderState(D3DRS_TEXTUREFACTOR, color);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device->SetTextureStageState(0, D3DTSS_COLOROP,
                                     color == 0xFFFFFFFFu ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP,
                                     (color >> 24) == 0xFF ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
    }
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        const TexVertex q[4] = {{x0, y1, 1, 1, u0, v1},
                                {x0, y0, 1, 1, u0, v0},
                                {x1, y1, 1, 1, u1, v1},
                                {x1, y0, 1, 1, u1, v0}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TexVertex));
    }
    void Clear() { device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0); }
    // The end of a frame: every draw rastered, as before presenting it.
    void Finish() {
        int w = 0, h = 0, pitch = 0;
        benchmark::DoNotOptimize(d3d8test::BackBuffer(device, &w, &h, &pitch));
    }

    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    std::vector<IDirect3DTexture8*> textures;
    int savedThreads;
};

void Frames(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DeviceClear800x600(benchmark::State& state) {
    Bench b(800, 600);
    for (auto _ : state) {
        b.Clear();
    }
    Frames(state);
}
BENCHMARK(BM_DeviceClear800x600);

// W5: 1,000 translucent 100 x 100 fills, in FillRect's vertex order.
void BM_DeviceW5Fills(benchmark::State& state) {
    Bench b(800, 600, state.range(0) != 0, static_cast<int>(state.range(1)));
    struct Fill {
        float x, y;
        uint32_t color;
    };
    std::vector<Fill> fills(1000);
    Rng r{0x5EED0005};
    for (Fill& f : fills) {
        f.x = static_cast<float>(r.Next() % 701);
        f.y = static_cast<float>(r.Next() % 501);
        f.color = 0x80000000u | (r.Next() & 0x00FFFFFFu);
    }
    b.device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    for (auto _ : state) {
        b.Clear();
        for (const Fill& f : fills) {
            const ColorVertex v[4] = {{f.x, f.y + 100, 1, 1, f.color},
                                      {f.x, f.y, 1, 1, f.color},
                                      {f.x + 100, f.y + 100, 1, 1, f.color},
                                      {f.x + 100, f.y, 1, 1, f.color}};
            b.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex));
        }
        b.Finish();
    }
    Frames(state);
}
BENCHMARK(BM_DeviceW5Fills)
    ->Apply(PathsAndThreads)
    ->Unit(benchmark::kMillisecond);

std::vector<uint32_t> SpriteTexels() {
    std::vector<uint32_t> t(64 * 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int dx = 2 * x - 63, dy = 2 * y - 63, d2 = dx * dx + dy * dy;
            const int a = d2 >= 4096 ? 0 : std::min(255, (4096 - d2) * 510 / 4096);
            const uint32_t red = x * 4, green = y * 4, blue = 255 - (x + y) * 2;
            t[y * 64 + x] = static_cast<uint32_t>(a) << 24 | red << 16 | green << 8 | blue;
        }
    }
    return t;
}

// W1 with a count of 64 x 64 sprites (10,000 is the workload).
void BM_DeviceW1Sprites(benchmark::State& state) {
    Bench b(800, 600, state.range(1) != 0, static_cast<int>(state.range(2)));
    const std::vector<uint32_t> texels = SpriteTexels();
    b.device->SetTexture(0, b.Texture(64, 64, D3DFMT_A8R8G8B8, texels.data()));
    b.device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    b.DrawColor(0xC0FFE0A0u);
    std::vector<std::pair<float, float>> at(static_cast<size_t>(state.range(0)));
    Rng r{0x5EED0001};
    for (auto& [x, y] : at) {
        x = static_cast<float>(r.Next() % 737);
        y = static_cast<float>(r.Next() % 537);
    }
    for (auto _ : state) {
        b.Clear();
        for (const auto& [x, y] : at) {
            b.Quad(x, y, x + 64, y + 64, 0, 0, 1, 1);
        }
        b.Finish();
    }
    Frames(state);
}
BENCHMARK(BM_DeviceW1Sprites)
    ->ArgNames({"sprites", "general", "threads"})
    ->Args({1, 0, 1})
    ->Args({1, 0, 2})
    ->Args({10000, 0, 1})
    ->Args({10000, 0, 2})
    ->Args({10000, 1, 1})
    ->Args({10000, 1, 2})
    ->Unit(benchmark::kMillisecond);

// W3: 20,000 16 x 16 glyph cells from a 512 x 512 A4R4G4B4 atlas, drawn as
// the module's region drawing does (corners moved by -0.5).
void BM_DeviceW3Glyphs(benchmark::State& state) {
    Bench b(800, 600, state.range(0) != 0, static_cast<int>(state.range(1)));
    std::vector<uint8_t> a4(512 * 512, 0);
    for (int g = 0; g < 1024; ++g) {
        Rng r{0xA71A5000ull + static_cast<uint64_t>(g)};
        const int ox = (g % 32) * 16, oy = (g / 32) * 16;
        const int strokes = 2 + static_cast<int>(r.Next() % 3);
        for (int s = 0; s < strokes; ++s) {
            const bool horiz = r.Next() & 1;
            const int p = 2 + static_cast<int>(r.Next() % 12);
            const int lo = 1 + static_cast<int>(r.Next() % 6);
            const int hi = std::min(14, lo + 4 + static_cast<int>(r.Next() % 6));
            for (int t = lo; t <= hi; ++t) {
                for (int w = -1; w <= 1; ++w) {
                    const int x = horiz ? t : p + w, y = horiz ? p + w : t;
                    uint8_t& d = a4[(oy + y) * 512 + ox + x];
                    d = std::max<uint8_t>(d, w == 0 ? 15 : 6);
                }
            }
        }
    }
    std::vector<uint16_t> atlas(512 * 512);
    for (size_t i = 0; i < atlas.size(); ++i) {
        atlas[i] = static_cast<uint16_t>(a4[i] << 12 | 0x0FFF);
    }
    b.device->SetTexture(0, b.Texture(512, 512, D3DFMT_A4R4G4B4, atlas.data()));
    b.device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    b.DrawColor(0xFFFFD040u);
    struct Glyph {
        float x, y, u, v;
    };
    std::vector<Glyph> glyphs(20000);
    Rng r{0x5EED0003};
    for (Glyph& g : glyphs) {
        g.x = static_cast<float>(r.Next() % 785);
        g.y = static_cast<float>(r.Next() % 585);
        const uint32_t index = r.Next() % 1024;
        g.u = static_cast<float>(index % 32 * 16) / 512.0f;
        g.v = static_cast<float>(index / 32 * 16) / 512.0f;
    }
    for (auto _ : state) {
        b.Clear();
        for (const Glyph& g : glyphs) {
            b.Quad(g.x - 0.5f, g.y - 0.5f, g.x + 15.5f, g.y + 15.5f, g.u, g.v, g.u + 16 / 512.0f,
                   g.v + 16 / 512.0f);
        }
        b.Finish();
    }
    Frames(state);
}
BENCHMARK(BM_DeviceW3Glyphs)
    ->Apply(PathsAndThreads)
    ->Unit(benchmark::kMillisecond);

// W2: 2,000 sprites scaled 1.5 x and rotated, bilinear, blended.
void BM_DeviceW2Rotated(benchmark::State& state) {
    Bench b(800, 600, state.range(0) != 0, static_cast<int>(state.range(1)));
    const std::vector<uint32_t> texels = SpriteTexels();
    b.device->SetTexture(0, b.Texture(64, 64, D3DFMT_A8R8G8B8, texels.data()));
    b.device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    b.DrawColor(0xFFFFFFFFu);
    b.device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    b.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    std::vector<TexVertex> quads;
    Rng r{0x5EED0002};
    for (int i = 0; i < 2000; ++i) {
        const double cx = 68 + r.Next() % 665, cy = 68 + r.Next() % 465;
        const double deg = (r.Next() % 36000) / 100.0;
        const double c = std::cos(deg * M_PI / 180), s = std::sin(deg * M_PI / 180), h = 48;
        auto at = [&](double lx, double ly, float u, float v) {
            return TexVertex{static_cast<float>(cx + c * lx - s * ly),
                             static_cast<float>(cy + s * lx + c * ly),
                             1,
                             1,
                             u,
                             v};
        };
        quads.push_back(at(-h, h, 0, 1));
        quads.push_back(at(-h, -h, 0, 0));
        quads.push_back(at(h, h, 1, 1));
        quads.push_back(at(h, -h, 1, 0));
    }
    for (auto _ : state) {
        b.Clear();
        for (size_t i = 0; i < quads.size(); i += 4) {
            b.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quads[i], sizeof(TexVertex));
        }
        b.Finish();
    }
    Frames(state);
}
BENCHMARK(BM_DeviceW2Rotated)
    ->Apply(PathsAndThreads)
    ->Unit(benchmark::kMillisecond);

// W4: a 1024 x 768 image in 512-wide power-of-two tiles (512 x 512 and
// 512 x 256), every texel replaced each frame and drawn 1:1 without blending.
void BM_DeviceW4Upload(benchmark::State& state) {
    Bench b(1024, 768, state.range(0) != 0, static_cast<int>(state.range(1)));
    std::vector<uint32_t> images[2];
    for (std::vector<uint32_t>& image : images) {
        image.resize(1024 * 768);
    }
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const uint32_t red = x & 255, green = y & 255, blue = (x ^ y) & 255;
            images[0][y * 1024 + x] = 0xFF000000u | red << 16 | green << 8 | blue;
            images[1][y * 1024 + x] = 0xFF000000u | blue << 16 | red << 8 | green;
        }
    }
    struct Tile {
        IDirect3DTexture8* texture;
        int x, y, h;
    };
    std::vector<Tile> tiles;
    const std::vector<uint32_t> zero(512 * 512);
    for (int y : {0, 512}) {
        for (int x : {0, 512}) {
            const int h = y == 0 ? 512 : 256;
            tiles.push_back(
                {b.Texture(512, static_cast<UINT>(h), D3DFMT_A8R8G8B8, zero.data()), x, y, h});
        }
    }
    b.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    b.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    b.device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    b.DrawColor(0xFFFFFFFFu);
    int frame = 0;
    for (auto _ : state) {
        const std::vector<uint32_t>& image = images[frame++ & 1];
        for (const Tile& t : tiles) {
            D3DLOCKED_RECT locked{};
            t.texture->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK);
            for (int row = 0; row < t.h; ++row) {
                std::memcpy(
                    static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                    &image[static_cast<size_t>(t.y + row) * 1024 + t.x], 512 * 4);
            }
            t.texture->UnlockRect(0);
        }
        for (const Tile& t : tiles) {
            b.device->SetTexture(0, t.texture);
            b.Quad(static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>(t.x + 512),
                   static_cast<float>(t.y + t.h), 0, 0, 1, 1);
        }
        b.Finish();
    }
    Frames(state);
}
BENCHMARK(BM_DeviceW4Upload)
    ->Apply(PathsAndThreads)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// The benchmark binary's entry point (the other benchmark files add only cases).
