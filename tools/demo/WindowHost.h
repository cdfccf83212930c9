// The demo's real window: the scene animated in an SDL2 window through
// libdisplay_sdl.so. Only built when SDL2 is present.
#pragma once
#include <string>

#include "ModuleApi.h"

struct WindowOptions {
    int frames = 0;          // frames to draw; 0 draws until the window is closed
    int sizeCode = SCREEN_800x600;
    std::string readyFile;   // created after the last of `frames`; the window then stays up until closed
    int lingerSeconds = 30;  // how long a finished window with a ready file stays up at most
    int scale = 1;           // the window's size in frames (ignored with a window size)
    int windowWidth = 0;     // the window's size in points; 0: the frame's size times `scale`
    int windowHeight = 0;
    bool fullscreen = false; // start fullscreen on the desktop (F11 toggles)
    bool integerScale = false;
    bool linear = false;
    bool anyVideoDriver = false;  // run on a driver that shows nothing (offscreen, dummy) too
};

// Runs the window loop; returns the process exit status.
int RunWindow(ModuleApi& api, const std::string& libraryPath, const WindowOptions& options);
