// A host in an SDL2 window: the frame is scaled to the window with its
// aspect kept (black bars), and F11 switches to fullscreen on the desktop.
//   sdl_host [FRAMES]   (0 or nothing: until the window is closed)
#include <SDL.h>
#include <display/HostWindowSdl.h>
#include <display/IDisplay.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_host: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* sdlWindow = SDL_CreateWindow("sdl_host", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    HostWindowSdlOptions options;
    HostWindowSdlDefaultOptions(&options);  // letterboxed, nearest, no vsync
    HWND window = sdlWindow != nullptr ? HostWindowFromSdlEx(sdlWindow, &options) : nullptr;
    IDisplay* display = window != nullptr ? CreateDisplayDXD3D8() : nullptr;
    if (display == nullptr || display->CreateScreen(window, SCREEN_640x480) != S_OK) {
        std::fprintf(stderr, "sdl_host: cannot open the screen: %s\n", SDL_GetError());
        return 1;
    }
    bool running = true;
    for (int frame = 0; running && (frames == 0 || frame < frames); ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = false;
            if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11) {
                const bool full = (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                SDL_SetWindowFullscreen(sdlWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
        }
        display->BeginScreen();
        display->ClearScreen(0xFF203040);
        display->FillRect(20 + frame % 400, 200, 80, 80, 0xFFE0A020);
        display->EndScreen();
        SDL_Delay(16);
    }
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    HostWindowSdlDestroy(window);
    SDL_DestroyWindow(sdlWindow);
    SDL_Quit();
    std::printf("sdl_host: done\n");
    return 0;
}
