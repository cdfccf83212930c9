// The device's side of host windows: how a presented frame reaches one.
#pragma once
#include <display/HostWindow.h>

// Hands a finished frame (X8R8G8B8, top row first) to `window`; null does nothing.
void HostWindowPresentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitch);
