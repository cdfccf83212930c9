// The exports of libdisplay_trace: the module's own (the factory pair, the
// buffer functions, the sample exports, host windows, the log hook), each
// forwarded to the real module and recorded, and the two recording calls.
// Only this library reads the environment: DISPLAY_TRACE_FILE here,
// DISPLAY_TRACE_MODULE in RealModule.cpp.
#include <display/IDisplay.h>
#include <display/Log.h>
#include <display/Trace.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

#include "trace/Recorder.h"
#include "trace/TraceDisplay.h"
#include "trace/TraceFormat.h"

using trace::Recorder;
using trace::RealModule;

namespace {

// Starts the trace DISPLAY_TRACE_FILE names, once, at the first call of any
// export (not at load: a preloaded library is in every child process too).
void StartFromEnvironment() {
    static bool started = false;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    if (started) return;
    started = true;
    const char* path = std::getenv("DISPLAY_TRACE_FILE");
    if (path != nullptr && *path != '\0') r.Begin(path);
}

const trace::ModuleExports* Module() {
    StartFromEnvironment();
    return RealModule();
}

// The display objects this library made: only they are unwrapped.
std::unordered_set<IDisplay*>& Wrappers() {
    static auto* wrappers = new std::unordered_set<IDisplay*>;
    return *wrappers;
}

// Ends the trace when the process exits normally. A Windows DLL ends it in
// its DllMain instead (platform/win32/trace/TraceDllMain.cpp).
#if !defined(_WIN32)
__attribute__((destructor)) void EndAtExit() { Recorder::Get().End(); }
#endif

}  // namespace

// ---- The interface's exported members, as the module has them.
IDisplay::IDisplay() = default;
IDisplay::IDisplay(const IDisplay&) {}
IDisplay& IDisplay::operator=(const IDisplay&) { return *this; }
HRESULT IDisplay::BeginScreen() { return S_OK; }

extern "C" IDisplay* CreateDisplayDXD3D8() {
    const trace::ModuleExports* module = Module();
    if (module == nullptr) return nullptr;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    IDisplay* real = module->CreateDisplay();
    trace::TraceDisplay* display = nullptr;
    if (real != nullptr) {
        display = new (std::nothrow) trace::TraceDisplay(real, module);
        if (display == nullptr) {
            module->DestroyDisplay(real);
        } else {
            Wrappers().insert(display);
        }
    }
    if (r.Active()) {
        r.Writer().U8(trace::kDisplayCreate);
        r.Writer().U32(r.DisplayId(display));
        r.Writer().Event();
    }
    return display;
}

extern "C" void DestroyDisplayDXD3D8(IDisplay* display) {
    const trace::ModuleExports* module = Module();
    if (module == nullptr) return;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    // Only objects this library made are unwrapped; anything else goes on as it is.
    trace::TraceDisplay* traced =
        Wrappers().erase(display) != 0 ? static_cast<trace::TraceDisplay*>(display) : nullptr;
    if (r.Active()) {
        r.Writer().U8(trace::kDisplayDestroy);
        r.Writer().U32(r.DisplayId(display));
        r.Writer().Event();
        r.ForgetDisplay(display);
    }
    if (traced != nullptr) {
        module->DestroyDisplay(traced->Real());
        delete traced;
    } else {
        module->DestroyDisplay(display);
    }
}

extern "C" ImageBuffer* CreateImage(int width, int height, int format) {
    const trace::ModuleExports* module = Module();
    if (module == nullptr) return nullptr;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    ImageBuffer* buffer = module->CreateImage(width, height, format);
    if (r.Active()) {
        const uint32_t id = r.TakeBuffer(buffer);
        r.Writer().U8(trace::kBufferCreate);
        for (int v : {width, height, format}) r.Writer().I32(v);
        r.Writer().U32(id);
        r.Writer().Event();
    }
    return buffer;
}

extern "C" void DestroyImage(ImageBuffer** image) {
    const trace::ModuleExports* module = Module();
    if (module == nullptr) return;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    if (r.Active()) {
        // A buffer the trace never held needs no event: the replay has none to free.
        const ImageBuffer* buffer = image != nullptr ? *image : nullptr;
        const bool known = buffer == nullptr || r.KnownBuffer(buffer);
        if (known) {
            r.Writer().U8(trace::kBufferDestroy);
            r.Writer().U32(image == nullptr ? trace::kNullSlot : r.KnownBuffer(buffer));
            r.Writer().Event();
        }
        r.ForgetBuffer(buffer);
    }
    module->DestroyImage(image);
}

extern "C" ImageBuffer* DuplicateImage(const ImageBuffer* source) {
    const trace::ModuleExports* module = Module();
    if (module == nullptr) return nullptr;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    const uint32_t from = r.Active() ? r.SyncBuffer(source) : 0;
    ImageBuffer* copy = module->DuplicateImage(source);
    if (r.Active()) {
        const uint32_t id = r.TakeBuffer(copy);
        r.Writer().U8(trace::kBufferDuplicate);
        r.Writer().U32(from);
        r.Writer().U32(id);
        r.Writer().Event();
    }
    return copy;
}

extern "C" void ClearImage(ImageBuffer* image) {
    const trace::ModuleExports* module = Module();
    if (module == nullptr) return;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    const uint32_t id = r.Active() ? r.SyncBuffer(image) : 0;
    module->ClearImage(image);
    if (r.Active()) {
        r.TakeBuffer(image);
        r.Writer().U8(trace::kBufferClear);
        r.Writer().U32(id);
        r.Writer().Event();
    }
}

extern "C" void BltImage(ImageBuffer* destination, int x, int y, const ImageBuffer* source) {
    const trace::ModuleExports* module = Module();
    if (module == nullptr) return;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    // Both are read: the source whole, the destination where it is not covered.
    const uint32_t to = r.Active() ? r.SyncBuffer(destination) : 0;
    const uint32_t from = r.Active() ? r.SyncBuffer(source) : 0;
    module->BltImage(destination, x, y, source);
    if (r.Active()) {
        r.TakeBuffer(destination);
        r.Writer().U8(trace::kBufferBlt);
        r.Writer().U32(to);
        r.Writer().I32(x);
        r.Writer().I32(y);
        r.Writer().U32(from);
        r.Writer().Event();
    }
}

// ---- Sample exports.
namespace {
void RecordSample(uint8_t which, int32_t result) {
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    if (!r.Active()) return;
    r.Writer().U8(trace::kSample);
    r.Writer().U8(which);
    r.Writer().I32(result);
    r.Writer().Event();
}
}  // namespace

extern "C" int fnQuorbel() {
    const trace::ModuleExports* module = Module();
    const int result = module != nullptr ? module->SampleFunction() : 0;
    RecordSample(trace::kSampleFunction, result);
    return result;
}
int nQuorbel = 0;

CQuorbel::CQuorbel() {
    const trace::ModuleExports* module = Module();
    if (module != nullptr && module->SampleConstruct != nullptr) module->SampleConstruct(this);
    RecordSample(trace::kSampleConstruct, 0);
}

CQuorbel& CQuorbel::operator=(const CQuorbel& other) {
    const trace::ModuleExports* module = Module();
    if (module != nullptr && module->SampleAssign != nullptr) module->SampleAssign(this, &other);
    RecordSample(trace::kSampleAssign, 0);
    return *this;
}

// ---- Host windows and the log hook, where the real module has them.
extern "C" HWND HostWindowCreateOffscreen(int width, int height) {
    const trace::ModuleExports* module = Module();
    if (module == nullptr || module->WindowOffscreen == nullptr) return nullptr;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    HWND window = module->WindowOffscreen(width, height);
    r.WindowMade(window);
    if (r.Active()) {
        r.Writer().U8(trace::kWindowOffscreen);
        r.Writer().I32(width);
        r.Writer().I32(height);
        r.Writer().U32(r.WindowId(window));
        r.Writer().Event();
    }
    return window;
}

extern "C" HWND HostWindowCreateCallback(HostWindowPresentFn present, void* user) {
    const trace::ModuleExports* module = Module();
    if (module == nullptr || module->WindowCallback == nullptr) return nullptr;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    HWND window = module->WindowCallback(present, user);
    r.WindowMade(window);
    if (r.Active()) {
        r.Writer().U8(trace::kWindowCallback);
        r.Writer().U32(r.WindowId(window));
        r.Writer().Event();
    }
    return window;
}

extern "C" void HostWindowDestroy(HWND window) {
    const trace::ModuleExports* module = Module();
    if (module == nullptr || module->WindowDestroy == nullptr) return;
    Recorder& r = Recorder::Get();
    std::lock_guard<trace::RecorderLock> guard(r.Lock());
    // The window's frame may still be being hashed.
    r.FrameDone();
    r.WindowGone(window);
    if (r.Active() && window != nullptr) {
        r.Writer().U8(trace::kWindowDestroy);
        r.Writer().U32(r.WindowId(window));
        r.Writer().Event();
        r.ForgetWindow(window);
    }
    module->WindowDestroy(window);
}

extern "C" const uint32_t* HostWindowPixels(HWND window, int* width, int* height, int* pitch) {
    const trace::ModuleExports* module = Module();
    if (module == nullptr || module->WindowPixels == nullptr) {
        if (width != nullptr) *width = 0;
        if (height != nullptr) *height = 0;
        if (pitch != nullptr) *pitch = 0;
        return nullptr;
    }
    return module->WindowPixels(window, width, height, pitch);
}

extern "C" unsigned HostWindowPresentCount(HWND window) {
    const trace::ModuleExports* module = Module();
    return module != nullptr && module->WindowPresentCount != nullptr ? module->WindowPresentCount(window) : 0;
}

extern "C" void HostWindowKeepSums(HWND window, int on) {
    const trace::ModuleExports* module = Module();
    if (module != nullptr && module->WindowKeepSums != nullptr) module->WindowKeepSums(window, on);
}

extern "C" int HostWindowFrameSums(HWND window, uint32_t first[8], uint32_t second[8]) {
    const trace::ModuleExports* module = Module();
    return module != nullptr && module->WindowFrameSums != nullptr ? module->WindowFrameSums(window, first, second)
                                                                    : 0;
}

extern "C" void DisplaySetLogCallback(DisplayLogFn fn, void* user) {
    const trace::ModuleExports* module = Module();
    if (module != nullptr && module->SetLogCallback != nullptr) module->SetLogCallback(fn, user);
}

// ---- Recording on the host's own terms.
extern "C" int DisplayTraceBegin(const char* path) {
    StartFromEnvironment();
    return Recorder::Get().Begin(path) ? 1 : 0;
}

extern "C" int DisplayTraceEnd(void) { return Recorder::Get().End() ? 1 : 0; }
