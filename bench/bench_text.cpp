// Text workloads: W3 of the peer comparison in the module's own terms (20,000
// glyphs of 16 x 16 per 800 x 600 frame, as strings of mixed single- and
// double-byte characters through DrawString, every glyph already cached), and
// a cold start that draws 2,000 distinct Chinese characters for the first
// time (file reads and page uploads included).
//
// The module finds its fonts under res/ of the working directory or of the
// folder that holds it; run from the build folder (the benchmark also looks
// one folder above its own).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <display/IDisplay.h>

#include "BenchSupport.h"
#include "platform/d3d8/d3d8_testing.h"

namespace {

using bench::BenchHost;
using bench::FindFonts;
using bench::Rng;

constexpr int kFrameW = 800, kFrameH = 600;
constexpr uint32_t kBackground = 0xFF203040u;
constexpr uint32_t kTextColor = 0xFFFFD040u;
constexpr int kGlyphs = 20000;
constexpr int kPerString = 20;  // 10 double-byte and 10 single-byte characters
constexpr int kStringWidth = 10 * 16 + 10 * 8;


// The n-th character of GB2312 level 1 (lead 0xB0 on, 94 to a lead byte).
void AppendHanzi(std::string& text, int n) {
    text.push_back(static_cast<char>(0xB0 + n / 94));
    text.push_back(static_cast<char>(0xA1 + n % 94));
}

struct TextRun {
    int x, y;
    std::string text;
};

// 1,000 strings at random places; their glyphs come from 512 Chinese
// characters and the 94 printable ASCII characters, all of which fit the
// 16-pixel cache (1,024 cells) at once.
std::vector<TextRun> W3Runs() {
    Rng r{0x5EED0003};
    std::vector<TextRun> runs(kGlyphs / kPerString);
    for (TextRun& run : runs) {
        run.x = static_cast<int>(r.Next() % (kFrameW - kStringWidth + 1));
        run.y = static_cast<int>(r.Next() % (kFrameH - 16 + 1));
        for (int i = 0; i < kPerString; ++i) {
            const uint32_t g = r.Next() % 1024;
            if (i % 2 == 0) {
                AppendHanzi(run.text, static_cast<int>(g % 512));
            } else {
                run.text.push_back(static_cast<char>(0x21 + g % 94));
            }
        }
    }
    return runs;
}

// W3's frames; `threads` render threads, or the device's own choice (0).
void W3Frames(benchmark::State& state, int threads) {
    if (!FindFonts()) return state.SkipWithError("font files not found (run from the build folder)");
    const int savedThreads = d3d8test::GetRenderThreads();
    if (threads != 0) d3d8test::SetRenderThreads(threads);
    {
        BenchHost host(SCREEN_800x600);
        if (!host.Ok()) {
            d3d8test::SetRenderThreads(savedThreads);
            return state.SkipWithError("no display");
        }
        IDisplay& display = host.Display();
        const std::vector<TextRun> runs = W3Runs();
        int result = 0;
        auto frame = [&] {
            display.BeginScreen();
            display.ClearScreen(kBackground);
            for (const TextRun& run : runs) result |= display.DrawString(run.x, run.y, run.text.c_str(), kTextColor, 16);
            display.EndScreen();
        };
        frame();  // every glyph into the cache
        if (result != 0) {
            d3d8test::SetRenderThreads(savedThreads);
            return state.SkipWithError("the 16-pixel font is not open");
        }
        for (auto _ : state) frame();
    }
    d3d8test::SetRenderThreads(savedThreads);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kGlyphs * 256 / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_W3_Text(benchmark::State& state) { W3Frames(state, 0); }
BENCHMARK(BM_W3_Text)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on one and on two render threads: two must never lose to one.
void BM_W3_Threads(benchmark::State& state) { W3Frames(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_W3_Threads)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,000 distinct characters drawn for the first time by a display just made:
// each glyph is read from its file and uploaded to the page once. With
// drawn_before:1 the display has first drawn one frame without text, so the
// device's own first-frame set-up (its recording buffers) is not timed and
// only the text's first use is.
void BM_TextColdStart(benchmark::State& state) {
    const bool drawnBefore = state.range(0) != 0;
    if (!FindFonts()) return state.SkipWithError("font files not found (run from the build folder)");
    std::vector<std::string> lines(100);
    for (int n = 0; n < 2000; ++n) AppendHanzi(lines[static_cast<size_t>(n / 20)], n);
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchHost host(SCREEN_800x600);
            if (!host.Ok()) {
                state.SkipWithError("no display");
                break;
            }
            if (drawnBefore) {
                host.Display().BeginScreen();
                host.Display().ClearScreen(kBackground);
                host.Display().FillRect(10, 10, 100, 100, kTextColor);
                host.Display().EndScreen();
            }
            state.ResumeTiming();
            host.Display().BeginScreen();
            host.Display().ClearScreen(kBackground);
            for (size_t i = 0; i < lines.size(); ++i) {
                host.Display().DrawString(0, static_cast<int>(i % 37) * 16, lines[i].c_str(), kTextColor, 16);
            }
            host.Display().EndScreen();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextColdStart)->ArgName("drawn_before")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
