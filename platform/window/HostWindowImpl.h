// The device's side of host windows: how a presented frame reaches one.
#pragma once
#include <display/HostWindow.h>

#include <cstdint>
#include <memory>

#include "platform/window/FrameSums.h"

// A finished frame (X8R8G8B8, rows packed, top row first), shared by the
// device that drew it and the windows that show it: presenting hands it over
// without a copy, and it lives while either holds it.
struct HostFrame {
    std::unique_ptr<uint32_t[]> pixels;
    int width = 0, height = 0;
    // The pixels' running sums, when the device took them (`summed`).
    bool summed = false;
    FrameSums sums;
};

// Told when a window it is attached to is destroyed; the window is gone
// when the call returns and must not be used again.
class HostWindowClient {
public:
    virtual void WindowDestroyed(HWND window) = 0;

protected:
    ~HostWindowClient() = default;
};

// Attaches `client` to `window` (once, however often it is called); false
// when there is no memory for it. Null windows attach trivially.
bool HostWindowAttach(HWND window, HostWindowClient* client);
// Detaches `client` from `window`; nothing when it is not attached.
void HostWindowDetach(HWND window, HostWindowClient* client);

// Whether frames presented into the window are to come with their sums.
bool HostWindowWantsSums(HWND window);

// Makes `frame` the window's last frame (counted as presented) without
// showing it yet; null windows or frames do nothing.
void HostWindowKeepFrame(HWND window, std::shared_ptr<const HostFrame> frame);
// Shows the window's last frame through its callback, if it has one. The
// callback may call back into the module, even to release the device that
// presented or to destroy the window: a caller touches nothing of its own
// after this returns, so it calls this last.
void HostWindowShowFrame(HWND window);
// Both: keeps `frame` and shows it.
void HostWindowPresentShared(HWND window, std::shared_ptr<const HostFrame> frame);
// Hands a copy of a finished frame (`pitch` bytes a row) to `window`.
void HostWindowPresentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitch);
