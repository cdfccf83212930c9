// How the recorder finds the real module: the one place that knows. In order:
//   1. the file DISPLAY_TRACE_MODULE names;
//   2. the module a host loaded itself with dlopen, seen when it looks up the
//      module's exports (this library's dlsym, active when preloaded, hands
//      the host the recording exports instead);
//   3. the module next in the process's search order (a host linked against
//      the module, with this library preloaded);
//   4. libdisplay_real.so in this library's own folder (this library
//      installed under the module's name).
// A Windows build finds display_real.dll beside itself the same way (4).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <display/IDisplay.h>
#include <display/Log.h>

#include "trace/Recorder.h"

namespace trace {

namespace {

using DlsymFn = void* (*)(void*, const char*);

// The C library's own dlsym, under whichever version this system has. Plain
// code without sanitizer checks: it may run before the sanitizer is set up.
DlsymFn g_SystemDlsym = nullptr;

__attribute__((no_sanitize("address", "undefined"))) DlsymFn SystemDlsym() {
    DlsymFn real = __atomic_load_n(&g_SystemDlsym, __ATOMIC_ACQUIRE);
    if (real != nullptr) return real;
    void* f = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
    if (f == nullptr) f = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    if (f == nullptr) f = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.17");
    if (f == nullptr) f = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.0");
    real = reinterpret_cast<DlsymFn>(f);
    __atomic_store_n(&g_SystemDlsym, real, __ATOMIC_RELEASE);
    return real;
}

void* Lookup(void* handle, const char* name) {
    DlsymFn real = SystemDlsym();
    return real != nullptr ? real(handle, name) : nullptr;
}

// Base address of the object that holds `address`; null when none does.
const void* ObjectOf(const void* address) {
    Dl_info info{};
    return address != nullptr && dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

const void* Self() {
    static const void* self = ObjectOf(reinterpret_cast<const void*>(&SystemDlsym));
    return self;
}

std::string FolderOfSelf() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&SystemDlsym), &info) == 0 || info.dli_fname == nullptr) return ".";
    const std::string path(info.dli_fname);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

struct Found {
    std::mutex lock;
    ModuleExports exports;
    bool ready = false;
    bool told = false;
    void* noted = nullptr;  // a module the host loaded itself
};

Found& State() {
    static auto* found = new Found;
    return *found;
}

// A handle of the loaded object that holds `address`, taken so the module
// stays loaded while the recorder forwards to it.
void* HoldObjectOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

bool Take(Found& f, void* handle) {
    const char* missing = nullptr;
    ModuleExports exports;
    if (handle == nullptr || !ResolveModuleExports(handle, &Lookup, exports, missing)) return false;
    if (ObjectOf(reinterpret_cast<const void*>(exports.CreateDisplay)) == Self()) return false;
    f.exports = exports;
    f.ready = true;
    return true;
}

}  // namespace

const ModuleExports* RealModule() {
    Found& f = State();
    std::lock_guard<std::mutex> guard(f.lock);
    if (f.ready) return &f.exports;
    const char* named = std::getenv("DISPLAY_TRACE_MODULE");
    std::string tried;
    if (named != nullptr && *named != '\0') {
        if (Take(f, dlopen(named, RTLD_NOW | RTLD_LOCAL))) return &f.exports;
        tried = named;
    } else {
        if (f.noted != nullptr && Take(f, f.noted)) return &f.exports;
        if (void* next = Lookup(RTLD_NEXT, "CreateDisplayDXD3D8")) {
            if (Take(f, HoldObjectOf(next))) return &f.exports;
        }
        tried = FolderOfSelf() + "/libdisplay_real.so";
        if (Take(f, dlopen(tried.c_str(), RTLD_NOW | RTLD_LOCAL))) return &f.exports;
    }
    if (!f.told) {
        f.told = true;
        const char* why = dlerror();
        std::fprintf(stderr, "display_trace: cannot find the display module (tried %s%s%s)\n", tried.c_str(),
                     why != nullptr ? ": " : "", why != nullptr ? why : "");
    }
    return nullptr;
}

}  // namespace trace

// The C library's dlsym, for the entry below; resolved at its first use,
// which may come before this library (or a sanitizer) is set up, so it runs
// no instrumented code.
extern "C" __attribute__((visibility("hidden"), no_sanitize("address", "undefined"))) void*
DisplayTraceSystemDlsym() {
    return reinterpret_cast<void*>(trace::SystemDlsym());
}

// A host that loads the module with dlopen looks its exports up here: for the
// module's exports it gets this library's, which record and forward to that
// module. Everything else is the C library's answer. RTLD_NEXT and
// RTLD_DEFAULT go straight on to the C library's dlsym by a jump, so that it
// sees its real caller (RTLD_NEXT means "after the caller").
#if defined(__x86_64__) && defined(__linux__)
asm(R"(
    .text
    .globl dlsym
    .type dlsym, @function
dlsym:
    cmpq $-1, %rdi
    je 1f
    testq %rdi, %rdi
    je 1f
    jmp DisplayTraceDlsym
1:
    pushq %rdi
    pushq %rsi
    subq $8, %rsp
    call DisplayTraceSystemDlsym
    addq $8, %rsp
    popq %rsi
    popq %rdi
    jmp *%rax
    .size dlsym, .-dlsym
)");
#define DISPLAY_TRACE_DLSYM_ENTRY extern "C" __attribute__((visibility("hidden"))) void* DisplayTraceDlsym
#else
#define DISPLAY_TRACE_DLSYM_ENTRY extern "C" __attribute__((visibility("default"))) void* dlsym
#endif

DISPLAY_TRACE_DLSYM_ENTRY(void* __restrict handle, const char* __restrict name) noexcept {
    using trace::Lookup;
    void* found = Lookup(handle, name);
    if (found == nullptr || handle == RTLD_DEFAULT || handle == RTLD_NEXT) return found;
    struct Redirect {
        const char* name;
        void* mine;
    };
    static const Redirect kRedirects[] = {
        {"CreateDisplayDXD3D8", reinterpret_cast<void*>(&CreateDisplayDXD3D8)},
        {"DestroyDisplayDXD3D8", reinterpret_cast<void*>(&DestroyDisplayDXD3D8)},
        {"CreateImage", reinterpret_cast<void*>(&CreateImage)},
        {"DestroyImage", reinterpret_cast<void*>(&DestroyImage)},
        {"DuplicateImage", reinterpret_cast<void*>(&DuplicateImage)},
        {"ClearImage", reinterpret_cast<void*>(&ClearImage)},
        {"BltImage", reinterpret_cast<void*>(&BltImage)},
        {"fnQuorbel", reinterpret_cast<void*>(&fnQuorbel)},
        {"HostWindowCreateOffscreen", reinterpret_cast<void*>(&HostWindowCreateOffscreen)},
        {"HostWindowCreateCallback", reinterpret_cast<void*>(&HostWindowCreateCallback)},
        {"HostWindowDestroy", reinterpret_cast<void*>(&HostWindowDestroy)},
        {"HostWindowPixels", reinterpret_cast<void*>(&HostWindowPixels)},
        {"HostWindowPresentCount", reinterpret_cast<void*>(&HostWindowPresentCount)},
        {"HostWindowKeepSums", reinterpret_cast<void*>(&HostWindowKeepSums)},
        {"HostWindowFrameSums", reinterpret_cast<void*>(&HostWindowFrameSums)},
        {"DisplaySetLogCallback", reinterpret_cast<void*>(&DisplaySetLogCallback)},
    };
    void* mine = nullptr;
    for (const Redirect& r : kRedirects) {
        if (std::strcmp(r.name, name) == 0) mine = r.mine;
    }
    if (mine == nullptr) return found;
    const void* object = trace::ObjectOf(found);
    if (object == trace::Self()) return found;
    // Only a display module's exports: its factory is in the same object.
    void* factory = Lookup(handle, "CreateDisplayDXD3D8");
    if (factory == nullptr || trace::ObjectOf(factory) != object) return found;
    trace::Found& f = trace::State();
    std::lock_guard<std::mutex> guard(f.lock);
    if (f.ready) {
        // A second, different module is not recorded.
        return trace::ObjectOf(reinterpret_cast<const void*>(f.exports.CreateDisplay)) == object ? mine : found;
    }
    if (f.noted == nullptr) f.noted = trace::HoldObjectOf(factory);
    return mine;
}
