// Joins an SDL2 window to the display module (libdisplay_sdl.so).
#pragma once
#include <display/HostWindow.h>

struct SDL_Window;

#ifdef __cplusplus
extern "C" {
#endif

// A host window that shows every presented frame in `window`, scaled to the
// window's current size. Null for a null window. The SDL window stays the
// host's: it must outlive the returned handle.
DISPLAY_API HWND HostWindowFromSdl(struct SDL_Window* window);

// Frees a handle made by HostWindowFromSdl (use this, not HostWindowDestroy,
// which would leave the SDL side behind); null does nothing.
DISPLAY_API void HostWindowSdlDestroy(HWND window);

#ifdef __cplusplus
}
#endif
