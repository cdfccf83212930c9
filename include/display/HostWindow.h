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

// Frees a window; null does nothing. A window may be destroyed before the
// screen that presents to it is closed: the device is detached from it first,
// so the screen's later presents fail (EndScreen answers an error, E_FAIL)
// and never reach the freed window; CloseScreen afterwards works as usual.
// The same holds for windows made by HostWindowFromSdl and freed with
// HostWindowSdlDestroy.
DISPLAY_API void HostWindowDestroy(HWND window);

// The last frame presented into any kind of window (X8R8G8B8, top row first, `pitch` bytes per row);
// null and zeros before the first present.
DISPLAY_API const uint32_t* HostWindowPixels(HWND window, int* width, int* height, int* pitch);

// How many frames have been presented into the window.
DISPLAY_API unsigned HostWindowPresentCount(HWND window);

// Asks (`on` nonzero) that frames presented into the window from now on come
// with running sums of their colours, taken while they are drawn; off again
// with 0. A reader that fingerprints every frame (a recorder) then need not
// read the frames again. Null does nothing.
DISPLAY_API void HostWindowKeepSums(HWND window, int on);

// The running sums of the last frame presented into the window (eight lanes:
// pixel x of a row goes to lane x mod 8; `first` adds each pixel's colour,
// the top byte ignored, and `second` adds `first` after every pixel, both
// modulo 2^32, rows top first): 1 with the sums written, 0 (nothing written)
// when that frame has none.
DISPLAY_API int HostWindowFrameSums(HWND window, uint32_t first[8], uint32_t second[8]);

#ifdef __cplusplus
}
#endif
