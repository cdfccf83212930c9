// Host windows: an offscreen window that keeps the last presented frame, and
// a callback window that hands each frame to the host's toolkit.
#include <cstring>
#include <new>
#include <vector>

#include "platform/window/HostWindowImpl.h"

struct HostWindow {
    HostWindowPresentFn present = nullptr;  // null: an offscreen window
    void* user = nullptr;
    std::vector<uint32_t> pixels;  // the last frame, rows packed
    int width = 0, height = 0;
    unsigned presentCount = 0;
};

extern "C" {

DISPLAY_API HWND HostWindowCreateOffscreen(int width, int height) {
    if (width < 1 || height < 1) {
        return nullptr;
    }
    return new (std::nothrow) HostWindow();
}

DISPLAY_API HWND HostWindowCreateCallback(HostWindowPresentFn present, void* user) {
    if (present == nullptr) {
        return nullptr;
    }
    HostWindow* window = new (std::nothrow) HostWindow();
    if (window != nullptr) {
        window->present = present;
        window->user = user;
    }
    return window;
}

DISPLAY_API void HostWindowDestroy(HWND window) {
    delete window;
}

DISPLAY_API const uint32_t* HostWindowPixels(HWND window, int* width, int* height, int* pitch) {
    const bool has = window != nullptr && !window->pixels.empty();
    if (width != nullptr) {
        *width = has ? window->width : 0;
    }
    if (height != nullptr) {
        *height = has ? window->height : 0;
    }
    if (pitch != nullptr) {
        *pitch = has ? window->width * 4 : 0;
    }
    return has ? window->pixels.data() : nullptr;
}

DISPLAY_API unsigned HostWindowPresentCount(HWND window) {
    return window != nullptr ? window->presentCount : 0;
}

}  // extern "C"

void HostWindowPresentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitch) {
    if (window == nullptr || pixels == nullptr || width < 1 || height < 1) {
        return;
    }
    ++window->presentCount;
    // Every window keeps its last frame, so a host can read or save what a
    // callback window showed as well.
    window->width = width;
    window->height = height;
    window->pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(window->pixels.data() + static_cast<size_t>(y) * width,
                    reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(width) * 4);
    }
    if (window->present != nullptr) {
        window->present(window->user, pixels, width, height, pitch);
    }
}
