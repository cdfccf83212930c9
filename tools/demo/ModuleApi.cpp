#include "ModuleApi.h"
#include <dlfcn.h>

namespace {
template <typename T>
bool Resolve(void* handle, const char* name, T& out, std::string& error) {
    out = reinterpret_cast<T>(dlsym(handle, name));
    if (out == nullptr) {
        error = std::string("missing export ") + name;
        return false;
    }
    return true;
}
}  // namespace

bool ModuleApi::Load(const std::string& path, std::string& error) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = dlerror();
        error = message != nullptr ? message : "dlopen failed";
        return false;
    }
    return Resolve(handle, "CreateDisplayDXD3D8", CreateDisplay, error) &&
           Resolve(handle, "DestroyDisplayDXD3D8", DestroyDisplay, error) &&
           Resolve(handle, "CreateImage", CreateImage, error) &&
           Resolve(handle, "DestroyImage", DestroyImage, error) &&
           Resolve(handle, "DuplicateImage", DuplicateImage, error) &&
           Resolve(handle, "ClearImage", ClearImage, error) &&
           Resolve(handle, "BltImage", BltImage, error) &&
           Resolve(handle, "HostWindowCreateOffscreen", CreateOffscreen, error) &&
           Resolve(handle, "HostWindowCreateCallback", CreateCallback, error) &&
           Resolve(handle, "HostWindowDestroy", DestroyWindow, error) &&
           Resolve(handle, "HostWindowPixels", Pixels, error) &&
           Resolve(handle, "HostWindowPresentCount", PresentCount, error);
}

void ModuleApi::Unload() {
    if (handle != nullptr) {
        dlclose(handle);
        handle = nullptr;
    }
}
