// Host windows: an offscreen window that keeps the last presented frame, and
// a callback window that hands each frame to the host's toolkit.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/window/HostWindowImpl.h"

struct HostWindow {
    HostWindowPresentFn present = nullptr;  // null: an offscreen window
    void* user = nullptr;
    std::shared_ptr<const HostFrame> frame;  // the last frame presented
    unsigned presentCount = 0;
    bool keepSums = false;  // frames presented here are to come with their sums
    std::vector<HostWindowClient*> clients;  // devices that present here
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
    if (window == nullptr) {
        return;
    }
    // Devices that still present here are detached first: their later
    // presents fail instead of reaching freed memory.
    const std::vector<HostWindowClient*> clients = std::move(window->clients);
    for (HostWindowClient* client : clients) {
        client->WindowDestroyed(window);
    }
    delete window;
}

DISPLAY_API const uint32_t* HostWindowPixels(HWND window, int* width, int* height, int* pitch) {
    const HostFrame* frame = window != nullptr ? window->frame.get() : nullptr;
    if (width != nullptr) {
        *width = frame != nullptr ? frame->width : 0;
    }
    if (height != nullptr) {
        *height = frame != nullptr ? frame->height : 0;
    }
    if (pitch != nullptr) {
        *pitch = frame != nullptr ? frame->width * 4 : 0;
    }
    return frame != nullptr ? frame->pixels.get() : nullptr;
}

DISPLAY_API unsigned HostWindowPresentCount(HWND window) {
    return window != nullptr ? window->presentCount : 0;
}

DISPLAY_API void HostWindowKeepSums(HWND window, int on) {
    if (window != nullptr) {
        window->keepSums = on != 0;
    }
}

DISPLAY_API int HostWindowFrameSums(HWND window, uint32_t first[8], uint32_t second[8]) {
    const HostFrame* frame = window != nullptr ? window->frame.get() : nullptr;
    if (frame == nullptr || !frame->summed || first == nullptr || second == nullptr) {
        return 0;
    }
    std::memcpy(first, frame->sums.first, sizeof frame->sums.first);
    std::memcpy(second, frame->sums.second, sizeof frame->sums.second);
    return 1;
}

}  // extern "C"

bool HostWindowAttach(HWND window, HostWindowClient* client) {
    if (window == nullptr || client == nullptr) {
        return true;
    }
    std::vector<HostWindowClient*>& clients = window->clients;
    if (std::find(clients.begin(), clients.end(), client) != clients.end()) {
        return true;
    }
    try {
        clients.push_back(client);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void HostWindowDetach(HWND window, HostWindowClient* client) {
    if (window == nullptr) {
        return;
    }
    std::vector<HostWindowClient*>& clients = window->clients;
    clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
}

bool HostWindowWantsSums(HWND window) { return window != nullptr && window->keepSums; }

void HostWindowKeepFrame(HWND window, std::shared_ptr<const HostFrame> frame) {
    if (window == nullptr || frame == nullptr || frame->pixels == nullptr) {
        return;
    }
    ++window->presentCount;
    // Every window keeps its last frame, so a host can read or save what a
    // callback window showed as well.
    window->frame = std::move(frame);
}

void HostWindowShowFrame(HWND window) {
    if (window == nullptr || window->present == nullptr || window->frame == nullptr) {
        return;
    }
    // The frame is held for the call, so its pixels stay whole even if the
    // callback presents another frame into this window or destroys it; the
    // window is not touched once the callback returns.
    const std::shared_ptr<const HostFrame> shown = window->frame;
    const HostWindowPresentFn present = window->present;
    void* const user = window->user;
    present(user, shown->pixels.get(), shown->width, shown->height, shown->width * 4);
}

void HostWindowPresentShared(HWND window, std::shared_ptr<const HostFrame> frame) {
    if (window == nullptr || frame == nullptr || frame->pixels == nullptr) {
        return;
    }
    HostWindowKeepFrame(window, std::move(frame));
    HostWindowShowFrame(window);
}

void HostWindowPresentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitch) {
    if (window == nullptr || pixels == nullptr || width < 1 || height < 1) {
        return;
    }
    std::shared_ptr<HostFrame> frame;
    try {
        frame = std::make_shared<HostFrame>();
        frame->pixels.reset(new uint32_t[static_cast<size_t>(width) * height]);
    } catch (const std::bad_alloc&) {
        return;  // the window keeps its last frame rather than a torn one
    }
    frame->width = width;
    frame->height = height;
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame->pixels.get() + static_cast<size_t>(y) * width,
                    reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(width) * 4);
    }
    HostWindowPresentShared(window, std::move(frame));
}
