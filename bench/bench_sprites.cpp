// Sprite workloads of the peer comparison, drawn through IDisplay exactly as
// a host would: W1 tinted sprites, W2 rotated and scaled sprites with linear
// filtering, W4 upload and opaque draw of a 1024 x 768 image, W5 translucent
// fills. Assets, seeds and instance lists are those of the shared workload
// definitions (reimplemented here); each benchmark checks its last frame
// against the reference maths and reports the difference as counters.
//
// A frame runs BeginScreen, ClearScreen (not W4), the draws and EndScreen,
// which presents into a host window that takes the frame by callback, as a
// toolkit window does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <display/IDisplay.h>

#include "BenchSupport.h"
#include "platform/d3d8/d3d8_testing.h"

namespace {

using bench::BenchHost;
using bench::Rng;

// ---- Workload data (splitmix64, upper 32 bits) -------------------------------
constexpr int kFrameW = 800, kFrameH = 600;
constexpr int kUploadW = 1024, kUploadH = 768;
constexpr uint32_t kBackground = 0xFF203040u;
constexpr int kTex = 64;
constexpr uint32_t kTint = 0xC0FFE0A0u;
constexpr float kW2Scale = 1.5f;
constexpr int kW1Count = 10000, kW2Count = 2000, kW5Count = 1000, kRect = 100;


std::vector<uint32_t> SpriteTexture() {
    std::vector<uint32_t> t(kTex * kTex);
    for (int y = 0; y < kTex; y++) {
        for (int x = 0; x < kTex; x++) {
            const int dx = 2 * x - 63, dy = 2 * y - 63, d2 = dx * dx + dy * dy;
            const int a = d2 >= 4096 ? 0 : std::min(255, (4096 - d2) * 510 / 4096);
            const uint32_t r = x * 4, g = y * 4, b = 255 - (x + y) * 2;
            t[y * kTex + x] = (static_cast<uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return t;
}

void UploadSources(std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
    a.resize(kUploadW * kUploadH);
    b.resize(kUploadW * kUploadH);
    for (int y = 0; y < kUploadH; y++) {
        for (int x = 0; x < kUploadW; x++) {
            const uint32_t r = x & 255, g = y & 255, bl = (x ^ y) & 255;
            a[y * kUploadW + x] = 0xFF000000u | (r << 16) | (g << 8) | bl;
            b[y * kUploadW + x] = 0xFF000000u | (bl << 16) | (r << 8) | g;
        }
    }
}

struct Pos { int x, y; };
struct Xform { double cx, cy, deg; };
struct FillRectData { int x, y; uint32_t argb; };

std::vector<Pos> W1Instances() {
    Rng r{0x5EED0001};
    std::vector<Pos> v(kW1Count);
    for (Pos& p : v) {
        p.x = static_cast<int>(r.Next() % (kFrameW - kTex + 1));
        p.y = static_cast<int>(r.Next() % (kFrameH - kTex + 1));
    }
    return v;
}
std::vector<Xform> W2Instances() {
    Rng r{0x5EED0002};
    std::vector<Xform> v(kW2Count);
    for (Xform& t : v) {
        t.cx = 68 + r.Next() % (kFrameW - 136 + 1);
        t.cy = 68 + r.Next() % (kFrameH - 136 + 1);
        t.deg = (r.Next() % 36000) / 100.0;
    }
    return v;
}
std::vector<FillRectData> W5Instances() {
    Rng r{0x5EED0005};
    std::vector<FillRectData> v(kW5Count);
    for (FillRectData& q : v) {
        q.x = static_cast<int>(r.Next() % (kFrameW - kRect + 1));
        q.y = static_cast<int>(r.Next() % (kFrameH - kRect + 1));
        q.argb = 0x80000000u | (r.Next() & 0x00FFFFFFu);
    }
    return v;
}

// ---- Reference frames (straight alpha, rounding division by 255) ---------------
uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

std::vector<uint32_t> ReferenceW1(const std::vector<uint32_t>& tex, const std::vector<Pos>& instances) {
    std::vector<uint32_t> f(kFrameW * kFrameH, kBackground);
    const uint32_t ta = kTint >> 24, tr = (kTint >> 16) & 255, tg = (kTint >> 8) & 255, tb = kTint & 255;
    for (const Pos& p : instances) {
        for (int y = 0; y < kTex; y++) {
            for (int x = 0; x < kTex; x++) {
                const uint32_t sp = tex[y * kTex + x];
                uint32_t& d = f[(p.y + y) * kFrameW + p.x + x];
                const uint32_t sa = Div255((sp >> 24) * ta), ia = 255 - sa;
                const uint32_t sr = Div255(((sp >> 16) & 255) * tr), sg = Div255(((sp >> 8) & 255) * tg),
                               sb = Div255((sp & 255) * tb);
                const uint32_t r = Div255(sr * sa + ((d >> 16) & 255) * ia);
                const uint32_t g = Div255(sg * sa + ((d >> 8) & 255) * ia);
                const uint32_t b = Div255(sb * sa + (d & 255) * ia);
                d = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
    }
    return f;
}

// Bilinear on a premultiplied copy with a one-texel transparent border, OVER.
std::vector<uint32_t> ReferenceW2(const std::vector<uint32_t>& tex, const std::vector<Xform>& instances) {
    constexpr int kPad = kTex + 2;
    std::vector<uint32_t> padded(kPad * kPad, 0);
    for (int y = 0; y < kTex; y++) {
        for (int x = 0; x < kTex; x++) {
            const uint32_t p = tex[y * kTex + x], a = p >> 24;
            const uint32_t r = (((p >> 16) & 255) * a + 127) / 255, g = (((p >> 8) & 255) * a + 127) / 255,
                           b = ((p & 255) * a + 127) / 255;
            padded[(y + 1) * kPad + x + 1] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    std::vector<double> texel(4);
    std::vector<uint32_t> f(kFrameW * kFrameH, kBackground);
    for (const Xform& t : instances) {
        const double c = std::cos(t.deg * M_PI / 180.0), s = std::sin(t.deg * M_PI / 180.0);
        const int x0 = static_cast<int>(t.cx) - 70, y0 = static_cast<int>(t.cy) - 70;
        for (int y = std::max(0, y0); y < std::min(kFrameH, y0 + 141); y++) {
            for (int x = std::max(0, x0); x < std::min(kFrameW, x0 + 141); x++) {
                const double px = x + 0.5 - t.cx, py = y + 0.5 - t.cy;
                // Padded texel space, sample offset by half a texel for the centres.
                const double u = 32 + (c * px + s * py) / kW2Scale + 0.5;
                const double v = 32 + (-s * px + c * py) / kW2Scale + 0.5;
                if (u < 0 || v < 0 || u >= 65 || v >= 65) continue;
                const int iu = static_cast<int>(u), iv = static_cast<int>(v);
                const double fx = u - iu, fy = v - iv;
                const uint32_t* r0 = &padded[iv * kPad + iu];
                const uint32_t* r1 = r0 + kPad;
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    auto ch = [&](uint32_t p) { return static_cast<double>((p >> shift) & 255); };
                    const double value = (ch(r0[0]) * (1 - fx) + ch(r0[1]) * fx) * (1 - fy) +
                                         (ch(r1[0]) * (1 - fx) + ch(r1[1]) * fx) * fy;
                    out |= static_cast<uint32_t>(std::lround(value)) << shift;
                }
                const uint32_t sa = out >> 24;
                if (sa == 0) continue;
                uint32_t& d = f[y * kFrameW + x];
                const uint32_t ia = 255 - sa;
                const uint32_t r = std::min(255u, ((out >> 16) & 255) + Div255(((d >> 16) & 255) * ia));
                const uint32_t g = std::min(255u, ((out >> 8) & 255) + Div255(((d >> 8) & 255) * ia));
                const uint32_t b = std::min(255u, (out & 255) + Div255((d & 255) * ia));
                d = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
    }
    return f;
}

std::vector<uint32_t> ReferenceW5(const std::vector<FillRectData>& instances) {
    std::vector<uint32_t> f(kFrameW * kFrameH, kBackground);
    for (const FillRectData& q : instances) {
        const uint32_t a = q.argb >> 24, ia = 255 - a;
        const uint32_t pr = ((q.argb >> 16) & 255) * a, pg = ((q.argb >> 8) & 255) * a, pb = (q.argb & 255) * a;
        for (int y = 0; y < kRect; y++) {
            for (int x = 0; x < kRect; x++) {
                uint32_t& d = f[(q.y + y) * kFrameW + q.x + x];
                const uint32_t r = Div255(pr + ((d >> 16) & 255) * ia);
                const uint32_t g = Div255(pg + ((d >> 8) & 255) * ia);
                const uint32_t b = Div255(pb + (d & 255) * ia);
                d = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
    }
    return f;
}

// Mean absolute channel difference and the share of pixels (%) with a channel off by more than 16.
void ReportDiff(benchmark::State& state, const std::vector<uint32_t>& frame, const std::vector<uint32_t>& reference) {
    if (frame.size() != reference.size()) {
        state.SkipWithError("captured frame has the wrong size");
        return;
    }
    double sum = 0;
    size_t far = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        int worst = 0;
        for (const int shift : {16, 8, 0}) {
            const int d = std::abs(static_cast<int>((frame[i] >> shift) & 255) - static_cast<int>((reference[i] >> shift) & 255));
            sum += d;
            worst = std::max(worst, d);
        }
        far += worst > 16;
    }
    state.counters["diff_mean"] = sum / (3.0 * frame.size());
    state.counters["diff_pct16"] = 100.0 * static_cast<double>(far) / static_cast<double>(frame.size());
    if (far * 100 > frame.size()) {
        state.SkipWithError("last frame differs from the reference");
    }
}

void Finish(benchmark::State& state, double pixelsPerFrame) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * pixelsPerFrame / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_W1_Sprites(benchmark::State& state) {
    BenchHost host(SCREEN_800x600);
    if (!host.Ok()) return state.SkipWithError("no display");
    IDisplay& display = host.Display();
    const std::vector<uint32_t> tex = SpriteTexture();
    const int image = host.MakeImage(tex.data(), kTex, kTex);
    const std::vector<Pos> instances = W1Instances();
    auto frame = [&] {
        display.BeginScreen();
        display.ClearScreen(kBackground);
        for (const Pos& p : instances) display.DrawImage(p.x, p.y, image, 0, kTint);
        display.EndScreen();
    };
    // The first two frames map the pages of the textures and of both frames: not timed.
    frame();
    frame();
    for (auto _ : state) frame();
    Finish(state, 1.0 * kW1Count * kTex * kTex);
    host.CaptureNext();
    frame();
    ReportDiff(state, host.Captured(), ReferenceW1(tex, instances));
}
BENCHMARK(BM_W1_Sprites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_W2_RotatedScaledLinear(benchmark::State& state) {
    BenchHost host(SCREEN_800x600);
    if (!host.Ok()) return state.SkipWithError("no display");
    IDisplay& display = host.Display();
    const std::vector<uint32_t> tex = SpriteTexture();
    const int image = host.MakeImage(tex.data(), kTex, kTex);
    const std::vector<Xform> instances = W2Instances();
    // Pixel centres lie on whole coordinates here and at half-integers in the
    // workload's definition: each sprite's origin is moved by half a screen
    // pixel, turned back into image pixels, so both sample the same points.
    struct Placement { float originX, originY, degrees; int x, y; };
    std::vector<Placement> placements;
    for (const Xform& t : instances) {
        const float degrees = static_cast<float>(t.deg);
        const float angle = degrees * 0.017453292f;
        const float c = std::cos(angle), s = std::sin(angle);
        placements.push_back({32.0f + 0.5f * (c + s) / kW2Scale, 32.0f + 0.5f * (c - s) / kW2Scale, degrees,
                              static_cast<int>(t.cx), static_cast<int>(t.cy)});
    }
    display.SetLinearFilter(true);
    display.SetScale(kW2Scale, kW2Scale);
    auto frame = [&] {
        display.BeginScreen();
        display.ClearScreen(kBackground);
        for (const Placement& p : placements) {
            display.SetOrigin(p.originX, p.originY);
            display.SetRotation(p.degrees);
            display.DrawImage(p.x, p.y, image, DRAWFLAG_SCALE | DRAWFLAG_ROTATE, 0xFFFFFFFF);
        }
        display.EndScreen();
    };
    // The first two frames map the pages of the textures and of both frames: not timed.
    frame();
    frame();
    for (auto _ : state) frame();
    Finish(state, 1.0 * kW2Count * 96 * 96);
    host.CaptureNext();
    frame();
    display.SetLinearFilter(false);
    display.SetOrigin(0, 0);
    display.SetScale(1, 1);
    display.SetRotation(0);
    ReportDiff(state, host.Captured(), ReferenceW2(tex, instances));
}
BENCHMARK(BM_W2_RotatedScaledLinear)->Unit(benchmark::kMillisecond)->UseRealTime();

// W4's frames; `threads` render threads, or the device's own choice (0).
void W4Frames(benchmark::State& state, int threads) {
    const int savedThreads = d3d8test::GetRenderThreads();
    if (threads != 0) d3d8test::SetRenderThreads(threads);
    {
        BenchHost host(SCREEN_1024x768);
        if (!host.Ok()) {
            d3d8test::SetRenderThreads(savedThreads);
            return state.SkipWithError("no display");
        }
        IDisplay& display = host.Display();
        std::vector<uint32_t> a, b;
        UploadSources(a, b);
        ImageBuffer* buffers[2] = {CreateImage(kUploadW, kUploadH, IMAGEFORMAT_A8R8G8B8),
                                   CreateImage(kUploadW, kUploadH, IMAGEFORMAT_A8R8G8B8)};
        if (buffers[0] == nullptr || buffers[1] == nullptr) {
            DestroyImage(&buffers[0]);
            DestroyImage(&buffers[1]);
            d3d8test::SetRenderThreads(savedThreads);
            return state.SkipWithError("no buffers");
        }
        std::memcpy(ImageBufferPixels(buffers[0]), a.data(), a.size() * 4);
        std::memcpy(ImageBufferPixels(buffers[1]), b.data(), b.size() * 4);
        const int image = display.CreateBlankImage(kUploadW, kUploadH, IMAGEFORMAT_A8R8G8B8);
        int frameNumber = 0;
        auto frame = [&] {
            display.UpdateImage(image, 0, 0, buffers[frameNumber++ & 1]);
            display.BeginScreen();
            display.DrawImage(0, 0, image, DRAWFLAG_OPAQUE, 0xFFFFFFFF);
            display.EndScreen();
        };
        // The first two frames map the pages of the textures and of both frames: not timed.
        frame();
        frame();
        for (auto _ : state) frame();
        Finish(state, 1.0 * kUploadW * kUploadH);
        frameNumber = 0;  // the checked frame shows source A
        host.CaptureNext();
        frame();
        ReportDiff(state, host.Captured(), a);
        DestroyImage(&buffers[0]);
        DestroyImage(&buffers[1]);
    }
    d3d8test::SetRenderThreads(savedThreads);
}

void BM_W4_UploadOpaque(benchmark::State& state) { W4Frames(state, 0); }
BENCHMARK(BM_W4_UploadOpaque)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same on one and on two render threads.
void BM_W4_Threads(benchmark::State& state) { W4Frames(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_W4_Threads)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// W4 split in its two halves, to see where its time goes: argument 0 times
// the upload alone (UpdateImage), 1 the frame without the upload.
void BM_W4_Parts(benchmark::State& state) {
    BenchHost host(SCREEN_1024x768);
    if (!host.Ok()) return state.SkipWithError("no display");
    IDisplay& display = host.Display();
    std::vector<uint32_t> a, b;
    UploadSources(a, b);
    ImageBuffer* buffer = CreateImage(kUploadW, kUploadH, IMAGEFORMAT_A8R8G8B8);
    if (buffer == nullptr) return state.SkipWithError("no buffer");
    std::memcpy(ImageBufferPixels(buffer), a.data(), a.size() * 4);
    const int image = display.CreateImageFromBuffer(buffer);
    const bool upload = state.range(0) == 0;
    for (auto _ : state) {
        if (upload) {
            display.UpdateImage(image, 0, 0, buffer);
        } else {
            display.BeginScreen();
            display.DrawImage(0, 0, image, DRAWFLAG_OPAQUE, 0xFFFFFFFF);
            display.EndScreen();
        }
    }
    Finish(state, 1.0 * kUploadW * kUploadH);
    DestroyImage(&buffer);
}
BENCHMARK(BM_W4_Parts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_W5_TranslucentFills(benchmark::State& state) {
    BenchHost host(SCREEN_800x600);
    if (!host.Ok()) return state.SkipWithError("no display");
    IDisplay& display = host.Display();
    // Primitives blend with the factors in force: one invisible sprite draw
    // selects source-alpha blending first, as a host does.
    const uint32_t clearTexel = 0;
    const int selector = host.MakeImage(&clearTexel, 1, 1);
    const std::vector<FillRectData> instances = W5Instances();
    auto frame = [&] {
        display.BeginScreen();
        display.ClearScreen(kBackground);
        display.DrawImage(0, 0, selector, 0, 0x00FFFFFF);
        for (const FillRectData& q : instances) display.FillRect(q.x, q.y, kRect, kRect, q.argb);
        display.EndScreen();
    };
    // The first two frames map the pages of the textures and of both frames: not timed.
    frame();
    frame();
    for (auto _ : state) frame();
    Finish(state, 1.0 * kW5Count * kRect * kRect);
    host.CaptureNext();
    frame();
    ReportDiff(state, host.Captured(), ReferenceW5(instances));
}
BENCHMARK(BM_W5_TranslucentFills)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
