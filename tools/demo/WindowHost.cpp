#include "WindowHost.h"

#ifdef DEMO_HAS_SDL
#include <SDL.h>
#include <display/HostWindowSdl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "Scene.h"

int RunWindow(ModuleApi& api, const std::string& libraryPath, const WindowOptions& options) {
    // libdisplay_sdl.so sits beside the module and joins an SDL window to it.
    const size_t slash = libraryPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : libraryPath.substr(0, slash);
    void* sdlLibrary = dlopen((folder + "/libdisplay_sdl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (sdlLibrary == nullptr) {
        sdlLibrary = dlopen("libdisplay_sdl.so.1", RTLD_NOW | RTLD_LOCAL);
    }
    if (sdlLibrary == nullptr) {
        std::fprintf(stderr, "display-demo: cannot load libdisplay_sdl.so: %s\n", dlerror());
        return 1;
    }
    auto fromSdl = reinterpret_cast<HWND (*)(SDL_Window*, const HostWindowSdlOptions*)>(
        dlsym(sdlLibrary, "HostWindowFromSdlEx"));
    auto defaults = reinterpret_cast<void (*)(HostWindowSdlOptions*)>(dlsym(sdlLibrary, "HostWindowSdlDefaultOptions"));
    auto repaint = reinterpret_cast<void (*)(HWND)>(dlsym(sdlLibrary, "HostWindowSdlRepaint"));
    auto destroySdl = reinterpret_cast<void (*)(HWND)>(dlsym(sdlLibrary, "HostWindowSdlDestroy"));
    if (fromSdl == nullptr || defaults == nullptr || repaint == nullptr || destroySdl == nullptr) {
        std::fprintf(stderr, "display-demo: libdisplay_sdl.so lacks its exports\n");
        dlclose(sdlLibrary);
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr,
                     "display-demo: no video driver could start (SDL: %s).\n"
                     "  A window needs a display: run it on a desktop, set DISPLAY or WAYLAND_DISPLAY, or\n"
                     "  use xvfb-run; without --window the demo draws headless into a PNG.\n",
                     SDL_GetError());
        dlclose(sdlLibrary);
        return 1;
    }
    // With no display SDL falls back to drivers that show nothing: the demo
    // would run unseen until killed.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool showsNothing = driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
                              std::strcmp(driver, "dummy") == 0;
    if (showsNothing && !options.anyVideoDriver) {
        std::fprintf(stderr,
                     "display-demo: no real video driver: SDL chose \"%s\", which shows nothing.\n"
                     "  A window needs a display: run it on a desktop, set DISPLAY or WAYLAND_DISPLAY, or\n"
                     "  use xvfb-run; without --window the demo draws headless into a PNG.\n"
                     "  --any-video-driver runs the window anyway.\n",
                     driver != nullptr ? driver : "none");
        SDL_Quit();
        dlclose(sdlLibrary);
        return 1;
    }
    int width = 800, height = 600;
    if (options.sizeCode == SCREEN_640x480) { width = 640; height = 480; }
    if (options.sizeCode == SCREEN_1024x768) { width = 1024; height = 768; }
    if (options.sizeCode > SCREEN_1024x768) { width = height = options.sizeCode; }
    const int windowWidth = options.windowWidth > 0 ? options.windowWidth : width * options.scale;
    const int windowHeight = options.windowHeight > 0 ? options.windowHeight : height * options.scale;
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // At (0, 0): without a window manager the window's pixels sit at the
    // screen's corner, where a screenshot can find them.
    SDL_Window* sdlWindow = SDL_CreateWindow("display demo", 0, 0, windowWidth, windowHeight, flags);
    HostWindowSdlOptions fit;
    defaults(&fit);
    fit.integerScale = options.integerScale ? 1 : 0;
    fit.linear = options.linear ? 1 : 0;
    fit.vsync = 1;
    HWND window = sdlWindow != nullptr ? fromSdl(sdlWindow, &fit) : nullptr;
    IDisplay* display = window != nullptr ? api.CreateDisplay() : nullptr;
    int status = 0;
    if (display == nullptr || display->CreateScreen(window, options.sizeCode) != S_OK) {
        std::fprintf(stderr, "display-demo: cannot open the window screen: %s\n", SDL_GetError());
        status = 1;
    } else {
        std::printf("display-demo: the scene in a %d x %d window (video driver %s). Escape quits, F11 toggles "
                    "fullscreen.\n",
                    windowWidth, windowHeight, driver != nullptr ? driver : "none");
        std::fflush(stdout);
        SpriteSceneSetup(*display, api);
        bool running = true;
        int frame = 0;
        Uint32 finishedAt = 0;
        while (running) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                if (event.type == SDL_QUIT ||
                    (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
                    running = false;
                } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11) {
                    const bool full = (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(sdlWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                } else if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                                             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
                    // While animating the next frame fits itself; a finished scene is shown again.
                    if (options.frames != 0 && frame >= options.frames) repaint(window);
                }
            }
            if (!running) break;
            if (options.frames == 0 || frame < options.frames) {
                const Uint32 started = SDL_GetTicks();
                DemoFrameDraw(*display, frame);
                ++frame;
                if (frame == options.frames) {
                    finishedAt = SDL_GetTicks();
                    if (options.readyFile.empty()) {
                        running = false;
                    } else if (FILE* ready = std::fopen(options.readyFile.c_str(), "w")) {
                        std::fprintf(ready, "%d\n", frame);
                        std::fclose(ready);
                    }
                }
                const Uint32 spent = SDL_GetTicks() - started;
                if (spent < 16) SDL_Delay(16 - spent);
            } else {
                // Finished: keep the window up (and repainting when asked) until closed.
                SDL_Delay(20);
                if (SDL_GetTicks() - finishedAt > static_cast<Uint32>(options.lingerSeconds) * 1000u) {
                    running = false;
                }
            }
        }
        SpriteSceneTeardown(*display);
        display->CloseScreen();
    }
    if (display != nullptr) api.DestroyDisplay(display);
    if (window != nullptr) destroySdl(window);
    if (sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
    SDL_Quit();
    dlclose(sdlLibrary);
    return status;
}

#else

#include <cstdio>

int RunWindow(ModuleApi&, const std::string&, const WindowOptions&) {
    std::fprintf(stderr, "display-demo: built without SDL2, no window mode\n");
    return 1;
}

#endif
