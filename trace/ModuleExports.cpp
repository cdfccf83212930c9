#include "trace/ModuleExports.h"

namespace trace {

namespace {

template <typename T>
bool Find(void* handle, LookupFn lookup, const char* name, T& out, bool required, const char*& missing) {
    out = reinterpret_cast<T>(lookup(handle, name));
    if (out == nullptr && required && missing == nullptr) missing = name;
    return out != nullptr || !required;
}

}  // namespace

bool ResolveModuleExports(void* handle, LookupFn lookup, ModuleExports& m, const char*& missing) {
    missing = nullptr;
    Find(handle, lookup, "CreateDisplayDXD3D8", m.CreateDisplay, true, missing);
    Find(handle, lookup, "DestroyDisplayDXD3D8", m.DestroyDisplay, true, missing);
    Find(handle, lookup, "CreateImage", m.CreateImage, true, missing);
    Find(handle, lookup, "DestroyImage", m.DestroyImage, true, missing);
    Find(handle, lookup, "DuplicateImage", m.DuplicateImage, true, missing);
    Find(handle, lookup, "ClearImage", m.ClearImage, true, missing);
    Find(handle, lookup, "BltImage", m.BltImage, true, missing);
    Find(handle, lookup, "fnQuorbel", m.SampleFunction, true, missing);
    Find(handle, lookup, "_ZN8CQuorbelC1Ev", m.SampleConstruct, false, missing);
    Find(handle, lookup, "_ZN8CQuorbelaSERKS_", m.SampleAssign, false, missing);
    Find(handle, lookup, "HostWindowCreateOffscreen", m.WindowOffscreen, false, missing);
    Find(handle, lookup, "HostWindowCreateCallback", m.WindowCallback, false, missing);
    Find(handle, lookup, "HostWindowDestroy", m.WindowDestroy, false, missing);
    Find(handle, lookup, "HostWindowPixels", m.WindowPixels, false, missing);
    Find(handle, lookup, "HostWindowPresentCount", m.WindowPresentCount, false, missing);
    Find(handle, lookup, "HostWindowKeepSums", m.WindowKeepSums, false, missing);
    Find(handle, lookup, "HostWindowFrameSums", m.WindowFrameSums, false, missing);
    Find(handle, lookup, "DisplaySetLogCallback", m.SetLogCallback, false, missing);
    return missing == nullptr;
}

}  // namespace trace
