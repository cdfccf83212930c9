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

bool ModuleApi::LoadImageLibrary(const std::string& modulePath, std::string& error) {
    const size_t slash = modulePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : modulePath.substr(0, slash);
    imageHandle = dlopen((folder + "/libdisplay_image.so.1").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (imageHandle == nullptr) {
        imageHandle = dlopen("libdisplay_image.so.1", RTLD_NOW | RTLD_LOCAL);
    }
    if (imageHandle == nullptr) {
        const char* message = dlerror();
        error = std::string("cannot load libdisplay_image.so: ") + (message != nullptr ? message : "dlopen failed");
        return false;
    }
    return Resolve(imageHandle, "ImageBufferSavePng", SaveBufferPng, error) &&
           Resolve(imageHandle, "HostWindowSavePng", SaveWindowPng, error) &&
           Resolve(imageHandle, "ImageLastError", ImageError, error);
}

bool ModuleApi::SaveFrame(HWND window, int width, int height, const std::string& path, std::string& error) const {
    int frameWidth = 0, frameHeight = 0, pitch = 0;
    const uint32_t* pixels = Pixels(window, &frameWidth, &frameHeight, &pitch);
    if (pixels == nullptr) {
        error = "nothing was presented";
        return false;
    }
    if (width >= frameWidth && height >= frameHeight) {
        if (SaveWindowPng(window, path.c_str()) != 1) {
            error = ImageError();
            return false;
        }
        return true;
    }
    // A part of the frame: copied into an opaque buffer and saved from there.
    width = width < frameWidth ? width : frameWidth;
    height = height < frameHeight ? height : frameHeight;
    ImageBuffer* part = CreateImage(width, height, IMAGEFORMAT_A8R8G8B8);
    if (part == nullptr) {
        error = "out of memory";
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch / 4);
        auto* out = reinterpret_cast<uint32_t*>(ImageBufferPixels(part) + static_cast<size_t>(y) * part->nPitch);
        for (int x = 0; x < width; ++x) out[x] = in[x] | 0xFF000000u;
    }
    const bool saved = SaveBufferPng(part, path.c_str()) == 1;
    if (!saved) error = ImageError();
    DestroyImage(&part);
    return saved;
}

void ModuleApi::Unload() {
    if (imageHandle != nullptr) {
        dlclose(imageHandle);
        imageHandle = nullptr;
    }
    if (handle != nullptr) {
        dlclose(handle);
        handle = nullptr;
    }
}
