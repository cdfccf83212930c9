// Host windows: where the display module presents its frames.
#pragma once
#include <display/Types.h>

#ifdef __cplusplus
extern "C" {
#endif

// A window that keeps the last presented frame in memory; null for a size below 1.
DISPLAY_API HWND HostWindowCreateOffscreen(int width, int height);

// A window that hands every presented frame to `present` (pixels valid during the call).
typedef void (*HostWindowPresentFn)(void* user, const uint32_t* pixels, int width, int height, int pitch);
DISPLAY_API HWND HostWindowCreateCallback(HostWindowPresentFn present, void* user);

// Frees a window; null does nothing.
DISPLAY_API void HostWindowDestroy(HWND window);

// The last frame presented into any kind of window (X8R8G8B8, top row first, `pitch` bytes per row);
// null and zeros before the first present.
DISPLAY_API const uint32_t* HostWindowPixels(HWND window, int* width, int* height, int* pitch);

// How many frames have been presented into the window.
DISPLAY_API unsigned HostWindowPresentCount(HWND window);

#ifdef __cplusplus
}
#endif
