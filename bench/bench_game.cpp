// W6, a game frame: what a host draws in one frame of a 2D game, through
// IDisplay, from a fixed seed. An opaque 800 x 600 background image; 300
// sprites of 24-128 pixels in three formats with mixed flags (blended,
// additive, opaque), tints, scales and a few rotations; 40 primitives (HUD
// panels, bars, frames, lines, polygons, points); 12 lines of mixed Chinese
// (GBK) and ASCII text at 12 and 16 pixels in both families; two marked-up
// boxes (a dialogue and an item card).
//
// Measured on one and two render threads. Besides the time per frame it
// reports the process's resident memory after the run (rss_MB) and its peak
// so far (peak_MB, which includes every benchmark run before it in the same
// process), and a hash of the last frame (equal across thread counts).
// W6_FRAME=path writes that frame as a binary PPM, path-<threads>.ppm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <display/IDisplay.h>

#include "BenchSupport.h"
#include "platform/d3d8/d3d8_testing.h"

namespace {

using bench::BenchHost;
using bench::Rng;

constexpr int kFrameW = 800, kFrameH = 600;
constexpr int kSpriteCount = 300;
constexpr int kPrimitiveCount = 40;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// ---- Images --------------------------------------------------------------------

int MakeImage(IDisplay& display, int width, int height, int format, uint32_t (*pixel)(int, int, int, int)) {
    ImageBuffer* buffer = CreateImage(width, height, format);
    if (buffer == nullptr) return 0;
    uint8_t* row = ImageBufferPixels(buffer);
    for (int y = 0; y < height; ++y, row += buffer->nPitch) {
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, y, width, height);
            if (format == IMAGEFORMAT_A8R8G8B8) {
                std::memcpy(row + x * 4, &v, 4);
            } else {
                const uint16_t v16 = static_cast<uint16_t>(v);
                std::memcpy(row + x * 2, &v16, 2);
            }
        }
    }
    const int image = display.CreateImageFromBuffer(buffer);
    DestroyImage(&buffer);
    return image;
}

// Sky fading into hills, with a tiled ground: opaque.
uint32_t BackgroundPixel(int x, int y, int, int) {
    const int hill = 380 + static_cast<int>(40.0 * std::sin(x * 0.012) + 18.0 * std::sin(x * 0.047 + 1.0));
    uint32_t r = 0, g = 0, b = 0;
    if (y < hill) {
        r = 40 + y / 6;
        g = 70 + y / 5;
        b = 160 + y / 8;
    } else {
        const bool tile = ((x / 32) + (y / 32)) % 2 == 0;
        r = tile ? 70u : 60u;
        g = (tile ? 120u : 105u) - static_cast<uint32_t>(y - hill) / 8;
        b = 50;
    }
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// A lit orb with a soft edge: 8-bit alpha.
uint32_t OrbPixel(int x, int y, int w, int h) {
    const double dx = (x + 0.5) / w * 2 - 1, dy = (y + 0.5) / h * 2 - 1;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d >= 1.0) return 0;
    const uint32_t a = d < 0.8 ? 255u : static_cast<uint32_t>((1.0 - d) / 0.2 * 255);
    const uint32_t light = static_cast<uint32_t>(255 * (1.0 - 0.5 * std::sqrt((dx + 0.4) * (dx + 0.4) + (dy + 0.4) * (dy + 0.4))));
    return a << 24 | std::min(255u, light + 40) << 16 | (light * 3 / 4) << 8 | light / 3;
}

// An icon: a framed square with a diagonal stripe, 4-bit alpha.
uint32_t IconPixel(int x, int y, int w, int h) {
    const bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
    const bool stripe = std::abs(x - y) < w / 6;
    if (frame) return 0xF888;
    if (stripe) return 0xFFC4;
    return ((x + y) % 8 < 4) ? 0xA26C : 0x0000;
}

// A gem: a diamond with 1-bit alpha.
uint32_t GemPixel(int x, int y, int w, int h) {
    const int cx = std::abs(2 * x + 1 - w), cy = std::abs(2 * y + 1 - h);
    if (cx * h + cy * w > w * h) return 0;
    const uint32_t r = 10 + static_cast<uint32_t>(x * 21 / w), g = 31 - static_cast<uint32_t>(y * 20 / h), b = 28;
    return 0x8000u | r << 10 | g << 5 | b;
}

struct SpriteImage {
    int size;
    int format;
    uint32_t (*pixel)(int, int, int, int);
};
constexpr SpriteImage kSpriteImages[] = {
    {24, IMAGEFORMAT_A1R5G5B5, GemPixel}, {32, IMAGEFORMAT_A8R8G8B8, OrbPixel},
    {40, IMAGEFORMAT_A4R4G4B4, IconPixel}, {48, IMAGEFORMAT_A8R8G8B8, OrbPixel},
    {64, IMAGEFORMAT_A1R5G5B5, GemPixel}, {80, IMAGEFORMAT_A4R4G4B4, IconPixel},
    {96, IMAGEFORMAT_A8R8G8B8, OrbPixel}, {128, IMAGEFORMAT_A8R8G8B8, OrbPixel},
};
constexpr int kImageKinds = sizeof kSpriteImages / sizeof kSpriteImages[0];

// ---- The frame's contents ---------------------------------------------------------

struct Sprite {
    int x, y, kind;
    DWORD flags;
    D3DCOLOR tint;
    float scale, degrees;
};

struct Primitive {
    int kind;  // 0 FillRect, 1 DrawRect, 2 DrawLine, 3 FillPolygon, 4 DrawPolygon, 5 DrawPoint
    int x, y, w, h;
    D3DCOLOR color;
};

std::vector<Sprite> Sprites(Rng& r) {
    std::vector<Sprite> sprites(kSpriteCount);
    for (Sprite& s : sprites) {
        s.kind = static_cast<int>(r.Next() % kImageKinds);
        const int size = kSpriteImages[s.kind].size;
        s.x = static_cast<int>(r.Next() % (kFrameW - size + 1));
        s.y = static_cast<int>(r.Next() % (kFrameH - size + 1));
        const uint32_t mode = r.Next() % 100;
        s.flags = mode < 12 ? DRAWFLAG_ADDITIVE : mode < 20 ? DRAWFLAG_OPAQUE : 0;
        const uint32_t tint = r.Next();
        s.tint = tint % 100 < 55 ? kWhite : (0xA0u + tint % 0x60u) << 24 | 0x404040u | (tint >> 8 & 0xFFFFFFu);
        const uint32_t transform = r.Next() % 100;
        s.scale = 0.5f + static_cast<float>(r.Next() % 101) / 100.0f;
        s.degrees = static_cast<float>(r.Next() % 360);
        if (transform < 6) {
            s.flags |= DRAWFLAG_ROTATE | DRAWFLAG_SCALE;
        } else if (transform < 30) {
            s.flags |= DRAWFLAG_SCALE;
        }
    }
    return sprites;
}

std::vector<Primitive> Primitives(Rng& r) {
    // Kinds in the order drawn: 12 fills, 8 frames, 10 lines, 4 filled and 3
    // outlined polygons, 3 points.
    const int counts[6] = {12, 8, 10, 4, 3, 3};
    std::vector<Primitive> primitives;
    for (int kind = 0; kind < 6; ++kind) {
        for (int i = 0; i < counts[kind]; ++i) {
            Primitive p{};
            p.kind = kind;
            p.w = 20 + static_cast<int>(r.Next() % 200);
            p.h = 8 + static_cast<int>(r.Next() % 90);
            p.x = static_cast<int>(r.Next() % static_cast<uint32_t>(kFrameW - p.w));
            p.y = static_cast<int>(r.Next() % static_cast<uint32_t>(kFrameH - p.h));
            p.color = (kind == 0 ? 0x60000000u + (r.Next() % 0x60u << 24) : 0xFF000000u) | (r.Next() & 0xFFFFFFu);
            primitives.push_back(p);
        }
    }
    return primitives;
}

struct TextLine {
    const char* text;
    int size;
    int family;
    D3DCOLOR color;
};

const TextLine kLines[12] = {
    // 生命 1250/1800  魔法 430/600
    {"\xc9\xfa\xc3\xfc 1250/1800  \xc4\xa7\xb7\xa8 430/600", 16, 0, 0xFFFF8080},
    // 等级 37  经验 82% (next: 12,400 XP)
    {"\xb5\xc8\xbc\xb6 37  \xbe\xad\xd1\xe9 82% (next: 12,400 XP)", 12, 0, 0xFFFFFFFF},
    // 任务：击败山洞里的巨龙 Quest: slay the dragon
    {"\xc8\xce\xce\xf1\xa3\xba\xbb\xf7\xb0\xdc\xc9\xbd\xb6\xb4\xc0\xef\xb5\xc4\xbe\xde\xc1\xfa Quest: slay the dragon",
     16, 1, 0xFFFFE080},
    // 金币 25,800 Gold  宝石 142 Gems
    {"\xbd\xf0\xb1\xd2 25,800 Gold  \xb1\xa6\xca\xaf 142 Gems", 12, 0, 0xFFFFD040},
    // [队伍] 小明: 我们在桥边集合, meet at the bridge
    {"[\xb6\xd3\xce\xe9] \xd0\xa1\xc3\xf7: \xce\xd2\xc3\xc7\xd4\xda\xc7\xc5\xb1\xdf\xbc\xaf\xba\xcf, meet at the bridge", 12,
     1, 0xFF80FF80},
    // [世界] Player42: 出售长剑 +7, PM me
    {"[\xca\xc0\xbd\xe7] Player42: \xb3\xf6\xca\xdb\xb3\xa4\xbd\xa3 +7, PM me", 12, 1, 0xFFFFC060},
    // 攻击力 +35  防御力 +18  速度 1.25
    {"\xb9\xa5\xbb\xf7\xc1\xa6 +35  \xb7\xc0\xd3\xf9\xc1\xa6 +18  \xcb\xd9\xb6\xc8 1.25", 16, 0, 0xFFE0E0FF},
    // 背包 48/60  Inventory
    {"\xb1\xb3\xb0\xfc 48/60  Inventory", 12, 0, 0xFFC0C0C0},
    // 第三章 黑暗森林 Chapter 3: The Dark Forest
    {"\xb5\xda\xc8\xfd\xd5\xc2 \xba\xda\xb0\xb5\xc9\xad\xc1\xd6 Chapter 3: The Dark Forest", 16, 1, 0xE0FFFFFF},
    // 按 Esc 键暂停游戏 Press Esc to pause
    {"\xb0\xb4 Esc \xbc\xfc\xd4\xdd\xcd\xa3\xd3\xce\xcf\xb7 Press Esc to pause", 12, 0, 0xC0FFFFFF},
    // FPS 60  延迟 32ms  Ping
    {"FPS 60  \xd1\xd3\xb3\xd9 32ms  Ping", 12, 0, 0xFF60FF60},
    // 恭喜获得：传说之剑 Legendary Sword!
    {"\xb9\xa7\xcf\xb2\xbb\xf1\xb5\xc3\xa3\xba\xb4\xab\xcb\xb5\xd6\xae\xbd\xa3 Legendary Sword!", 16, 1, 0xFFFFB040},
};
const int kLineX[12] = {12, 12, 240, 600, 12, 12, 12, 600, 250, 280, 690, 230};
const int kLineY[12] = {10, 30, 12, 30, 520, 536, 560, 48, 200, 580, 10, 230};

// ~C1老铁匠~C0：年轻的冒险者，~C2北方的山洞~C0里住着一条巨龙。带上这把剑，
// ~C3小心它的火焰~C0！Take the sword and beware of its fire.
const char kDialogue[] =
    "~C1\xc0\xcf\xcc\xfa\xbd\xb3~C0\xa3\xba\xc4\xea\xc7\xe1\xb5\xc4\xc3\xb0\xcf\xd5\xd5\xdf\xa3\xac~C2\xb1\xb1\xb7\xbd"
    "\xb5\xc4\xc9\xbd\xb6\xb4~C0\xc0\xef\xd7\xa1\xd7\xc5\xd2\xbb\xcc\xf5\xbe\xde\xc1\xfa\xa1\xa3\xb4\xf8\xc9\xcf\xd5\xe2"
    "\xb0\xd1\xbd\xa3\xa3\xac~C3\xd0\xa1\xd0\xc4\xcb\xfc\xb5\xc4\xbb\xf0\xd1\xe6~C0\xa3\xa1Take the sword and beware of "
    "its fire.";
// ~C3传说之剑~C0 Legendary Sword / 攻击力 ~C2+120~C0  暴击 ~C2+15%~C0 /
// ~C1需要等级 40~C0  Requires level 40 / ~F1“龙的克星。” Bane of dragons.~F0
const char kItemCard[] =
    "~C3\xb4\xab\xcb\xb5\xd6\xae\xbd\xa3~C0 Legendary Sword\n\xb9\xa5\xbb\xf7\xc1\xa6 ~C2+120~C0  \xb1\xa9\xbb\xf7 "
    "~C2+15%~C0\n~C1\xd0\xe8\xd2\xaa\xb5\xc8\xbc\xb6 40~C0  Requires level 40\n~F1\xa1\xb0\xc1\xfa\xb5\xc4\xbf\xcb\xd0\xc7"
    "\xa1\xa3\xa1\xb1 Bane of dragons.~F0";

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The stages of a frame, as BM_W6_Stages reports them.
constexpr int kStageCount = 6;
const char* const kStageNames[kStageCount] = {"background_ms", "sprites_ms", "primitives_ms",
                                              "text_ms",       "boxes_ms",   "end_ms"};

class GameScene {
public:
    explicit GameScene(IDisplay& display) : m_display(display) {
        m_background = MakeImage(display, kFrameW, kFrameH, IMAGEFORMAT_A8R8G8B8, BackgroundPixel);
        for (int k = 0; k < kImageKinds; ++k) {
            const SpriteImage& image = kSpriteImages[k];
            m_images[k] = MakeImage(display, image.size, image.size, image.format, image.pixel);
        }
        Rng r{0x5EED0006};
        m_sprites = Sprites(r);
        m_primitives = Primitives(r);
        const D3DCOLOR colors[4] = {0xFFFFFFFF, 0xFFFF7070, 0xFF70FF90, 0xFFFFD040};
        for (int i = 0; i < 4; ++i) display.SetTextColor(i, colors[i]);
    }

    bool Ok() const {
        if (m_background == 0) return false;
        for (int image : m_images) {
            if (image == 0) return false;
        }
        return true;
    }

    // Seconds spent in each stage of the frame, summed over frames: wall
    // time, and CPU time of the drawing thread (which the machine's load
    // does not inflate).
    struct Stages {
        double seconds[kStageCount] = {};
        double cpuSeconds[kStageCount] = {};
    };

    void Frame(Stages* stages = nullptr) {
        IDisplay& d = m_display;
        auto last = std::chrono::steady_clock::now();
        double lastCpu = stages != nullptr ? CpuSeconds(CLOCK_THREAD_CPUTIME_ID) : 0.0;
        auto mark = [&](int stage) {
            if (stages == nullptr) return;
            const auto now = std::chrono::steady_clock::now();
            const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            stages->seconds[stage] += std::chrono::duration<double>(now - last).count();
            stages->cpuSeconds[stage] += cpu - lastCpu;
            last = now;
            lastCpu = cpu;
        };
        d.BeginScreen();
        d.DrawImage(0, 0, m_background, DRAWFLAG_OPAQUE, kWhite);
        mark(0);
        for (const Sprite& s : m_sprites) {
            const int size = kSpriteImages[s.kind].size;
            if ((s.flags & DRAWFLAG_TRANSFORM_MASK) != 0) {
                // Transformed about the sprite's centre, filtered when turned.
                const bool rotate = (s.flags & DRAWFLAG_ROTATE) != 0;
                d.SetOrigin(size * 0.5f, size * 0.5f);
                d.SetScale(s.scale, s.scale);
                if (rotate) {
                    d.SetRotation(s.degrees);
                    d.SetLinearFilter(true);
                }
                d.DrawImage(s.x + size / 2, s.y + size / 2, m_images[s.kind], s.flags, s.tint);
                if (rotate) d.SetLinearFilter(false);
                d.SetOrigin(0.0f, 0.0f);
            } else {
                d.DrawImage(s.x, s.y, m_images[s.kind], s.flags, s.tint);
            }
        }
        mark(1);
        for (const Primitive& p : m_primitives) {
            switch (p.kind) {
                case 0: d.FillRect(p.x, p.y, p.w, p.h, p.color); break;
                case 1: d.DrawRect(p.x, p.y, p.w, p.h, p.color); break;
                case 2: d.DrawLine(p.x, p.y, p.x + p.w, p.y + p.h, p.color); break;
                case 3:
                case 4: {
                    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
                    const float points[8] = {x, y + p.h, x + p.w * 0.5f, y, x + p.w, y + p.h, x + p.w * 0.5f, y + p.h * 0.7f};
                    if (p.kind == 3) {
                        d.FillPolygon(4, points, p.color);
                    } else {
                        d.DrawPolygon(4, points, p.color);
                    }
                    break;
                }
                default: d.DrawPoint(p.x, p.y, p.color); break;
            }
        }
        mark(2);
        for (int i = 0; i < 12; ++i) {
            d.SetFontFamily(kLines[i].family);
            d.DrawString(kLineX[i], kLineY[i], kLines[i].text, kLines[i].color, kLines[i].size);
        }
        d.SetFontFamily(0);
        mark(3);
        d.FillRect(150, 420, 500, 84, 0xC0101828);
        d.DrawRect(150, 420, 500, 84, 0xFFB0A070);
        d.DrawMarkupBox(160, 426, 480, 72, kDialogue, 16, 4, TEXT_VCENTER);
        d.FillRect(560, 300, 230, 96, 0xD0202020);
        d.DrawRect(560, 300, 230, 96, 0xFFFFB040);
        d.DrawMarkupBox(566, 304, 218, 88, kItemCard, 12, 3, 0);
        mark(4);
        d.EndScreen();
        mark(5);
    }

private:
    IDisplay& m_display;
    int m_background = 0;
    int m_images[kImageKinds] = {};
    std::vector<Sprite> m_sprites;
    std::vector<Primitive> m_primitives;
};

uint32_t FrameHash(const std::vector<uint32_t>& pixels) {
    uint32_t h = 2166136261u;
    for (uint32_t p : pixels) {
        h = (h ^ (p & 0xFFFFFFu)) * 16777619u;
    }
    return h;
}

void WritePpm(const std::string& path, const std::vector<uint32_t>& pixels, int width) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    const int height = width > 0 ? static_cast<int>(pixels.size()) / width : 0;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (uint32_t p : pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
}

void BM_W6_GameFrame(benchmark::State& state) {
    if (!bench::FindFonts()) return state.SkipWithError("font files not found (run from the build folder)");
    const int threads = static_cast<int>(state.range(0));
    const int savedThreads = d3d8test::GetRenderThreads();
    d3d8test::SetRenderThreads(threads);
    {
        BenchHost host(SCREEN_800x600);
        if (!host.Ok()) {
            d3d8test::SetRenderThreads(savedThreads);
            return state.SkipWithError("no display");
        }
        GameScene scene(host.Display());
        if (!scene.Ok()) {
            d3d8test::SetRenderThreads(savedThreads);
            return state.SkipWithError("images not made");
        }
        scene.Frame();  // glyphs into the caches, images uploaded
        for (auto _ : state) scene.Frame();
        host.CaptureNext();
        scene.Frame();
        state.counters["frame_hash"] = static_cast<double>(FrameHash(host.Captured()));
        state.counters["rss_MB"] = static_cast<double>(bench::ProcessStatusKb("VmRSS")) / 1024.0;
        state.counters["peak_MB"] = static_cast<double>(bench::ProcessStatusKb("VmHWM")) / 1024.0;
        if (const char* path = std::getenv("W6_FRAME")) {
            WritePpm(std::string(path) + "-" + std::to_string(threads) + ".ppm", host.Captured(), host.CapturedWidth());
        }
    }
    d3d8test::SetRenderThreads(savedThreads);
}
BENCHMARK(BM_W6_GameFrame)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where W6's time goes: the wall time of each stage of the frame as the host
// sees it, in ms per frame. On one thread each draw is rastered as it is
// made; on two, the stages record and the end (EndScreen) rasters what the
// worker has not taken yet, and waits for it.
void BM_W6_Stages(benchmark::State& state) {
    if (!bench::FindFonts()) return state.SkipWithError("font files not found (run from the build folder)");
    const int threads = static_cast<int>(state.range(0));
    const int savedThreads = d3d8test::GetRenderThreads();
    d3d8test::SetRenderThreads(threads);
    {
        BenchHost host(SCREEN_800x600);
        GameScene scene(host.Display());
        if (!host.Ok() || !scene.Ok()) {
            d3d8test::SetRenderThreads(savedThreads);
            return state.SkipWithError("no display");
        }
        scene.Frame();
        GameScene::Stages stages;
        const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), thread = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (auto _ : state) scene.Frame(&stages);
        const double frames = static_cast<double>(state.iterations());
        for (int i = 0; i < kStageCount; ++i) {
            state.counters[kStageNames[i]] = 1e3 * stages.seconds[i] / frames;
            state.counters[std::string("cpu_") + kStageNames[i]] = 1e3 * stages.cpuSeconds[i] / frames;
        }
        // The rest of the process's CPU time: the render worker's.
        state.counters["cpu_worker_ms"] = 1e3 *
            ((CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread)) / frames;
    }
    d3d8test::SetRenderThreads(savedThreads);
}
BENCHMARK(BM_W6_Stages)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
