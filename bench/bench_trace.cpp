// Recording cost: the demo's frame drawn through the module directly and
// through the recording library (libdisplay_trace) writing a trace, both
// loaded as a host loads them. The recorded run also reports the trace's
// bytes per frame. Each iteration is one whole demo frame (begin, every part
// of the scene, end and present; for the recorder also the frame's hash,
// compression and write, which run on the recorder's thread while the next
// frame is drawn). On a busy machine compare the two in one run
// with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchSupport.h"
#include "tools/demo/Scene.h"

namespace {

struct Loaded {
    void* handle = nullptr;
    ModuleApi api;
    int (*begin)(const char*) = nullptr;
    int (*end)() = nullptr;

    bool Load(const char* path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return false;
        auto get = [&](const char* name, auto& out) {
            out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(dlsym(handle, name));
            return out != nullptr;
        };
        get("DisplayTraceBegin", begin);
        get("DisplayTraceEnd", end);
        return get("CreateDisplayDXD3D8", api.CreateDisplay) && get("DestroyDisplayDXD3D8", api.DestroyDisplay) &&
               get("CreateImage", api.CreateImage) && get("DestroyImage", api.DestroyImage) &&
               get("HostWindowCreateOffscreen", api.CreateOffscreen) && get("HostWindowDestroy", api.DestroyWindow);
    }
};

void DemoFrames(benchmark::State& state, bool record) {
    if (!bench::FindFonts()) return state.SkipWithError("font files not found (run from the build folder)");
    // The recorder forwards to the module this benchmark loads directly too.
    setenv("DISPLAY_TRACE_MODULE", DISPLAY_MODULE_PATH, 1);
    static Loaded direct, recorder;
    Loaded& loaded = record ? recorder : direct;
    if (loaded.handle == nullptr && !loaded.Load(record ? DISPLAY_TRACE_LIBRARY_PATH : DISPLAY_MODULE_PATH)) {
        return state.SkipWithError("cannot load the module or the recorder");
    }
    const std::string path = "/tmp/display-bench-" + std::to_string(static_cast<long>(getpid())) + ".trace";
    if (record && loaded.begin(path.c_str()) != 1) return state.SkipWithError("cannot start a trace");
    HWND window = loaded.api.CreateOffscreen(800, 600);
    IDisplay* display = loaded.api.CreateDisplay();
    if (window == nullptr || display == nullptr || display->CreateScreen(window, SCREEN_800x600) != S_OK) {
        return state.SkipWithError("no display");
    }
    SpriteSceneSetup(*display, loaded.api);
    int frame = 0;
    // The processor time of every thread (the device's worker and the
    // recorder's included), which a busy machine disturbs less than the
    // wall time.
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DemoFrameDraw(*display, frame++));
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    if (frame > 0) {
        state.counters["all_threads_cpu_us"] =
            ((cpu1.tv_sec - cpu0.tv_sec) * 1e6 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e3) / frame;
    }
    SpriteSceneTeardown(*display);
    display->CloseScreen();
    loaded.api.DestroyDisplay(display);
    loaded.api.DestroyWindow(window);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (record) {
        loaded.end();
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && frame > 0) {
            state.counters["trace_KB"] = static_cast<double>(info.st_size) / 1024.0;
            state.counters["bytes_per_frame"] = static_cast<double>(info.st_size) / frame;
        }
        std::remove(path.c_str());
    }
}

void BM_TraceDemoDirect(benchmark::State& state) { DemoFrames(state, false); }
void BM_TraceDemoRecorded(benchmark::State& state) { DemoFrames(state, true); }
BENCHMARK(BM_TraceDemoDirect)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_TraceDemoRecorded)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
