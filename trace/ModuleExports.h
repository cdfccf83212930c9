// The exports of one build of the module, as function pointers: what the
// recorder forwards to and what the replay drives.
#pragma once
#include <display/HostWindow.h>
#include <display/IDisplay.h>
#include <display/Log.h>

namespace trace {

// The sample class's members are called through plain function pointers; on
// 32-bit Windows members take `this` in ECX (thiscall), so the pointers say so
// (GCC applies it to a free function's pointer and, with -Wattributes, says
// it is unusual).
#if defined(_WIN32) && !defined(_WIN64)
#define DISPLAY_TRACE_MEMBER_CALL __attribute__((thiscall))
#define DISPLAY_TRACE_MEMBER_POINTERS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#else
#define DISPLAY_TRACE_MEMBER_CALL
#endif

struct ModuleExports {
    IDisplay* (*CreateDisplay)() = nullptr;
    void (*DestroyDisplay)(IDisplay*) = nullptr;
    ImageBuffer* (*CreateImage)(int, int, int) = nullptr;
    void (*DestroyImage)(ImageBuffer**) = nullptr;
    ImageBuffer* (*DuplicateImage)(const ImageBuffer*) = nullptr;
    void (*ClearImage)(ImageBuffer*) = nullptr;
    void (*BltImage)(ImageBuffer*, int, int, const ImageBuffer*) = nullptr;
    int (*SampleFunction)() = nullptr;
    void(DISPLAY_TRACE_MEMBER_CALL* SampleConstruct)(void*) = nullptr;
    void*(DISPLAY_TRACE_MEMBER_CALL* SampleAssign)(void*, const void*) = nullptr;
    // Host windows and the log hook, where the platform has them (null
    // otherwise: a module over a real window system has neither).
    HWND (*WindowOffscreen)(int, int) = nullptr;
    HWND (*WindowCallback)(HostWindowPresentFn, void*) = nullptr;
    void (*WindowDestroy)(HWND) = nullptr;
    const uint32_t* (*WindowPixels)(HWND, int*, int*, int*) = nullptr;
    unsigned (*WindowPresentCount)(HWND) = nullptr;
    void (*WindowKeepSums)(HWND, int) = nullptr;
    int (*WindowFrameSums)(HWND, uint32_t*, uint32_t*) = nullptr;
    void (*SetLogCallback)(DisplayLogFn, void*) = nullptr;
};
#if defined(DISPLAY_TRACE_MEMBER_POINTERS)
#pragma GCC diagnostic pop
#endif

// Looks every export up with `lookup` (dlsym or its like) in `handle`. False
// with `missing` naming the first required export that is not there.
using LookupFn = void* (*)(void* handle, const char* name);
bool ResolveModuleExports(void* handle, LookupFn lookup, ModuleExports& out, const char*& missing);

}  // namespace trace
