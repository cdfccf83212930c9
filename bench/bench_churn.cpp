// W7, a host that churns textures: about 120 draws a frame through IDisplay,
// and after about 10% of them an UpdateImage, after about 7% a ReleaseImage
// (and the image made again), each of an image already drawn in the same
// frame. An opaque background and 24 images of 32-256 pixels in two formats,
// blended, some tinted or scaled. Eight frames of events from a fixed seed
// are cycled.
//
// Measured on one and two render threads; a hash of the last frame is
// reported (equal across thread counts).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <display/IDisplay.h>

#include "BenchSupport.h"
#include "platform/d3d8/d3d8_testing.h"

namespace {

using bench::BenchHost;
using bench::Rng;

constexpr int kFrameW = 800, kFrameH = 600;
constexpr int kDrawsPerFrame = 120;
constexpr int kImages = 24;
constexpr int kFrameKinds = 8;
constexpr int kSizes[8] = {32, 48, 64, 96, 128, 160, 200, 256};

// A buffer of the image in slot `slot`, in one of two looks (so that an
// update changes its texels).
ImageBuffer* MakeBuffer(int slot, int look) {
    const int size = kSizes[slot % 8];
    const int format = slot % 3 == 2 ? IMAGEFORMAT_A4R4G4B4 : IMAGEFORMAT_A8R8G8B8;
    ImageBuffer* buffer = CreateImage(size, size, format);
    if (buffer == nullptr) return nullptr;
    uint8_t* row = ImageBufferPixels(buffer);
    for (int y = 0; y < size; ++y, row += buffer->nPitch) {
        for (int x = 0; x < size; ++x) {
            const int dx = 2 * x + 1 - size, dy = 2 * y + 1 - size;
            const int d2 = dx * dx + dy * dy, r2 = size * size;
            const uint32_t a = d2 >= r2 ? 0u : d2 * 2 < r2 ? 255u : static_cast<uint32_t>(255 * (r2 - d2) * 2 / r2);
            const uint32_t c = static_cast<uint32_t>((x * 7 + y * 3 + look * 90 + slot * 17) & 255);
            const uint32_t argb = a << 24 | c << 16 | (255 - c) << 8 | static_cast<uint32_t>(look * 200 + 40);
            if (format == IMAGEFORMAT_A8R8G8B8) {
                std::memcpy(row + x * 4, &argb, 4);
            } else {
                const uint16_t v = static_cast<uint16_t>((argb >> 28) << 12 | (argb >> 20 & 15) << 8 | (argb >> 12 & 15) << 4 |
                                                         (argb >> 4 & 15));
                std::memcpy(row + x * 2, &v, 2);
            }
        }
    }
    return buffer;
}

struct Event {
    enum Kind { Draw, Update, Release } kind;
    int slot;
    int x, y;
    DWORD flags;
    D3DCOLOR tint;
    float scale;
    int look;  // Update: which look
};

std::vector<Event> FrameEvents(Rng& r) {
    std::vector<Event> events;
    std::vector<int> drawn;
    for (int i = 0; i < kDrawsPerFrame; ++i) {
        Event e{};
        e.kind = Event::Draw;
        e.slot = static_cast<int>(r.Next() % kImages);
        const int size = kSizes[e.slot % 8];
        e.x = static_cast<int>(r.Next() % (kFrameW - size));
        e.y = static_cast<int>(r.Next() % (kFrameH - size));
        const uint32_t mode = r.Next() % 100;
        e.flags = mode < 10 ? DRAWFLAG_ADDITIVE : 0;
        e.tint = mode % 3 == 0 ? 0xC0FFE0A0u : 0xFFFFFFFFu;
        e.scale = 1.0f;
        if (mode >= 80) {
            e.flags |= DRAWFLAG_SCALE;
            e.scale = 0.75f + static_cast<float>(r.Next() % 50) / 100.0f;
        }
        events.push_back(e);
        drawn.push_back(e.slot);
        const uint32_t churn = r.Next() % 100;
        if (churn < 17) {
            Event c{};
            c.kind = churn < 10 ? Event::Update : Event::Release;
            c.slot = drawn[r.Next() % drawn.size()];
            c.look = static_cast<int>(r.Next() % 2);
            events.push_back(c);
        }
    }
    return events;
}

class ChurnScene {
public:
    explicit ChurnScene(BenchHost& host) : m_display(host.Display()) {
        std::vector<uint32_t> background(static_cast<size_t>(kFrameW) * kFrameH);
        for (int y = 0; y < kFrameH; ++y) {
            for (int x = 0; x < kFrameW; ++x) {
                background[static_cast<size_t>(y) * kFrameW + x] =
                    0xFF000000u | static_cast<uint32_t>(40 + y / 5) << 16 | static_cast<uint32_t>(60 + x / 8) << 8 | 90u;
            }
        }
        m_background = host.MakeImage(background.data(), kFrameW, kFrameH);
        for (int slot = 0; slot < kImages; ++slot) {
            for (int look = 0; look < 2; ++look) m_buffers[slot][look] = MakeBuffer(slot, look);
            m_images[slot] = m_buffers[slot][0] != nullptr ? m_display.CreateImageFromBuffer(m_buffers[slot][0]) : 0;
        }
        Rng r{0x5EED0007};
        for (auto& frame : m_frames) frame = FrameEvents(r);
    }
    ~ChurnScene() {
        for (auto& pair : m_buffers) {
            for (ImageBuffer*& buffer : pair) DestroyImage(&buffer);
        }
    }
    ChurnScene(const ChurnScene&) = delete;
    ChurnScene& operator=(const ChurnScene&) = delete;

    bool Ok() const {
        if (m_background == 0) return false;
        for (int image : m_images) {
            if (image == 0) return false;
        }
        return true;
    }

    void Frame() {
        IDisplay& d = m_display;
        d.BeginScreen();
        d.DrawImage(0, 0, m_background, DRAWFLAG_OPAQUE, 0xFFFFFFFFu);
        for (const Event& e : m_frames[m_next]) {
            switch (e.kind) {
                case Event::Draw:
                    if ((e.flags & DRAWFLAG_SCALE) != 0) d.SetScale(e.scale, e.scale);
                    d.DrawImage(e.x, e.y, m_images[e.slot], e.flags, e.tint);
                    break;
                case Event::Update:
                    d.UpdateImage(m_images[e.slot], 0, 0, m_buffers[e.slot][e.look]);
                    break;
                case Event::Release:
                    d.ReleaseImage(m_images[e.slot]);
                    m_images[e.slot] = d.CreateImageFromBuffer(m_buffers[e.slot][e.look]);
                    break;
            }
        }
        d.EndScreen();
        m_next = (m_next + 1) % kFrameKinds;
    }
    void Restart() { m_next = 0; }

private:
    IDisplay& m_display;
    int m_background = 0;
    int m_images[kImages] = {};
    ImageBuffer* m_buffers[kImages][2] = {};
    std::vector<Event> m_frames[kFrameKinds];
    int m_next = 0;
};

uint32_t FrameHash(const std::vector<uint32_t>& pixels) {
    uint32_t h = 2166136261u;
    for (uint32_t p : pixels) h = (h ^ (p & 0xFFFFFFu)) * 16777619u;
    return h;
}

void BM_W7_TextureChurn(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int savedThreads = d3d8test::GetRenderThreads();
    d3d8test::SetRenderThreads(threads);
    {
        BenchHost host(SCREEN_800x600);
        if (!host.Ok()) {
            d3d8test::SetRenderThreads(savedThreads);
            return state.SkipWithError("no display");
        }
        ChurnScene scene(host);
        if (!scene.Ok()) {
            d3d8test::SetRenderThreads(savedThreads);
            return state.SkipWithError("images not made");
        }
        for (int i = 0; i < kFrameKinds; ++i) scene.Frame();
        for (auto _ : state) scene.Frame();
        // The same last frame whatever the iteration count: the cycle again.
        scene.Restart();
        for (int i = 0; i + 1 < kFrameKinds; ++i) scene.Frame();
        host.CaptureNext();
        scene.Frame();
        state.counters["frame_hash"] = static_cast<double>(FrameHash(host.Captured()));
    }
    d3d8test::SetRenderThreads(savedThreads);
}
BENCHMARK(BM_W7_TextureChurn)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
