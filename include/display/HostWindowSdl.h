// Joins an SDL2 window to the display module (libdisplay_sdl.so).
#pragma once
#include <display/HostWindow.h>

struct SDL_Window;

#ifdef __cplusplus
extern "C" {
#endif

// How a frame is fitted to the window's drawable area (its size in pixels,
// which on a high-DPI screen is larger than its size in points).
typedef struct HostWindowSdlOptions {
    int keepAspect;    // 1 (default): scale evenly and centre, black bars round the picture;
                       // 0: stretch to fill the window
    int integerScale;  // 1: whole multiples only (1x, 2x, ...), centred, black bars round it;
                       // a window smaller than the frame still gets it shrunk to fit. Default 0.
    int linear;        // 1: linear filtering when scaling; 0 (default): nearest pixel
    int vsync;         // 1: presenting waits for the display's refresh. Default 0.
} HostWindowSdlOptions;

// Fills `options` with the defaults above.
DISPLAY_API void HostWindowSdlDefaultOptions(HostWindowSdlOptions* options);

// A host window that shows every presented frame in `window` through an
// SDL_Renderer (the window's own renderer when it has one, else one made
// here: accelerated where there is a GPU, SDL's software renderer where not),
// fitted to the window's current drawable size as `options` say (null: the
// defaults). Null for a null window or when no renderer can be made. The SDL
// window stays the host's: it must outlive the returned handle. Resizing and
// fullscreen are the host's to do; every frame is fitted to the size then.
DISPLAY_API HWND HostWindowFromSdlEx(struct SDL_Window* window, const HostWindowSdlOptions* options);

// HostWindowFromSdlEx with the default options.
DISPLAY_API HWND HostWindowFromSdl(struct SDL_Window* window);

// Shows the last presented frame again, fitted to the window's size now (for
// a window that was exposed or resized while no frames are drawn).
DISPLAY_API void HostWindowSdlRepaint(HWND window);

// Frees a handle made here (use this, not HostWindowDestroy, which would leave
// the SDL side behind), and the renderer if it was made here; null does nothing.
DISPLAY_API void HostWindowSdlDestroy(HWND window);

#ifdef __cplusplus
}
#endif
