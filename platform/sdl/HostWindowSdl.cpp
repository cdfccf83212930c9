// SDL2 host windows: each presented frame is blitted, scaled, onto the SDL
// window's surface.
#include <display/HostWindowSdl.h>

#include <SDL.h>

#include <map>
#include <new>

namespace {

struct SdlTarget {
    SDL_Window* window = nullptr;
};

// The SDL side of every handle made here, so HostWindowSdlDestroy can free it.
std::map<HWND, SdlTarget*>& Targets() {
    static std::map<HWND, SdlTarget*> targets;
    return targets;
}

void PresentToSdl(void* user, const uint32_t* pixels, int width, int height, int pitch) {
    SdlTarget* target = static_cast<SdlTarget*>(user);
    SDL_Surface* screen = SDL_GetWindowSurface(target->window);
    if (screen == nullptr) {
        return;
    }
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(pixels), width, height, 32, pitch, SDL_PIXELFORMAT_RGB888);
    if (frame == nullptr) {
        return;
    }
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    if (frame->w == screen->w && frame->h == screen->h) {
        SDL_BlitSurface(frame, nullptr, screen, nullptr);
    } else {
        SDL_BlitScaled(frame, nullptr, screen, nullptr);
    }
    SDL_FreeSurface(frame);
    SDL_UpdateWindowSurface(target->window);
}

}  // namespace

extern "C" {

DISPLAY_API HWND HostWindowFromSdl(SDL_Window* window) {
    if (window == nullptr) {
        return nullptr;
    }
    SdlTarget* target = new (std::nothrow) SdlTarget();
    if (target == nullptr) {
        return nullptr;
    }
    target->window = window;
    HWND handle = HostWindowCreateCallback(PresentToSdl, target);
    if (handle == nullptr) {
        delete target;
        return nullptr;
    }
    Targets()[handle] = target;
    return handle;
}

DISPLAY_API void HostWindowSdlDestroy(HWND window) {
    if (window == nullptr) {
        return;
    }
    HostWindowDestroy(window);
    auto it = Targets().find(window);
    if (it != Targets().end()) {
        delete it->second;
        Targets().erase(it);
    }
}

}  // extern "C"
