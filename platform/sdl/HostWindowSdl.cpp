// SDL2 host windows: each presented frame is uploaded to a streaming texture
// and drawn by an SDL_Renderer, fitted to the window's drawable size.
#include <display/HostWindowSdl.h>

#include <SDL.h>

#include <map>
#include <new>

namespace {

struct SdlTarget {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool ownsRenderer = false;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    HostWindowSdlOptions options{};
};

// The SDL side of every handle made here.
std::map<HWND, SdlTarget*>& Targets() {
    static std::map<HWND, SdlTarget*> targets;
    return targets;
}

// Where a width x height frame lands in an outWidth x outHeight area.
SDL_Rect FitFrame(int width, int height, int outWidth, int outHeight, const HostWindowSdlOptions& options) {
    if (options.integerScale != 0) {
        const int scale = outWidth / width < outHeight / height ? outWidth / width : outHeight / height;
        if (scale >= 1) {
            return SDL_Rect{(outWidth - width * scale) / 2, (outHeight - height * scale) / 2, width * scale,
                            height * scale};
        }
        // Smaller than the frame: shrink it evenly instead.
    } else if (options.keepAspect == 0) {
        return SDL_Rect{0, 0, outWidth, outHeight};
    }
    int w = outWidth, h = outHeight;
    if (static_cast<int64_t>(outWidth) * height <= static_cast<int64_t>(outHeight) * width) {
        h = static_cast<int>((static_cast<int64_t>(height) * outWidth + width / 2) / width);
    } else {
        w = static_cast<int>((static_cast<int64_t>(width) * outHeight + height / 2) / height);
    }
    return SDL_Rect{(outWidth - w) / 2, (outHeight - h) / 2, w, h};
}

void Show(SdlTarget& target, const uint32_t* pixels, int width, int height, int pitch) {
    if (target.texture == nullptr || target.textureWidth != width || target.textureHeight != height) {
        if (target.texture != nullptr) SDL_DestroyTexture(target.texture);
        target.texture = SDL_CreateTexture(target.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                           width, height);
        if (target.texture == nullptr) {
            target.textureWidth = target.textureHeight = 0;
            return;
        }
        target.textureWidth = width;
        target.textureHeight = height;
        SDL_SetTextureBlendMode(target.texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(target.texture, target.options.linear != 0 ? SDL_ScaleModeLinear
                                                                           : SDL_ScaleModeNearest);
    }
    SDL_UpdateTexture(target.texture, nullptr, pixels, pitch);
    int outWidth = 0, outHeight = 0;
    if (SDL_GetRendererOutputSize(target.renderer, &outWidth, &outHeight) != 0 || outWidth < 1 || outHeight < 1) {
        return;
    }
    const SDL_Rect destination = FitFrame(width, height, outWidth, outHeight, target.options);
    SDL_RenderSetViewport(target.renderer, nullptr);
    SDL_SetRenderDrawColor(target.renderer, 0, 0, 0, 255);
    SDL_RenderClear(target.renderer);
    SDL_RenderCopy(target.renderer, target.texture, nullptr, &destination);
    SDL_RenderPresent(target.renderer);
}

void PresentToSdl(void* user, const uint32_t* pixels, int width, int height, int pitch) {
    Show(*static_cast<SdlTarget*>(user), pixels, width, height, pitch);
}

}  // namespace

extern "C" {

DISPLAY_API void HostWindowSdlDefaultOptions(HostWindowSdlOptions* options) {
    if (options != nullptr) {
        *options = HostWindowSdlOptions{1, 0, 0, 0};
    }
}

DISPLAY_API HWND HostWindowFromSdlEx(SDL_Window* window, const HostWindowSdlOptions* options) {
    if (window == nullptr) {
        return nullptr;
    }
    SdlTarget* target = new (std::nothrow) SdlTarget();
    if (target == nullptr) {
        return nullptr;
    }
    target->window = window;
    HostWindowSdlDefaultOptions(&target->options);
    if (options != nullptr) {
        target->options = *options;
    }
    target->renderer = SDL_GetRenderer(window);
    if (target->renderer == nullptr) {
        const Uint32 flags = target->options.vsync != 0 ? static_cast<Uint32>(SDL_RENDERER_PRESENTVSYNC) : 0u;
        target->renderer = SDL_CreateRenderer(window, -1, flags);
        if (target->renderer == nullptr && flags != 0) {
            target->renderer = SDL_CreateRenderer(window, -1, 0);  // no renderer that waits: present at once
        }
        target->ownsRenderer = true;
    }
    HWND handle = target->renderer != nullptr ? HostWindowCreateCallback(PresentToSdl, target) : nullptr;
    if (handle != nullptr) {
        try {
            Targets()[handle] = target;
            return handle;
        } catch (const std::bad_alloc&) {
            HostWindowDestroy(handle);  // no room to remember it: as if it could not be made
        }
    }
    if (target->ownsRenderer && target->renderer != nullptr) SDL_DestroyRenderer(target->renderer);
    delete target;
    return nullptr;
}

DISPLAY_API HWND HostWindowFromSdl(SDL_Window* window) { return HostWindowFromSdlEx(window, nullptr); }

DISPLAY_API void HostWindowSdlRepaint(HWND window) {
    auto it = Targets().find(window);
    if (it == Targets().end()) {
        return;
    }
    int width = 0, height = 0, pitch = 0;
    if (const uint32_t* pixels = HostWindowPixels(window, &width, &height, &pitch)) {
        Show(*it->second, pixels, width, height, pitch);
    }
}

DISPLAY_API void HostWindowSdlDestroy(HWND window) {
    if (window == nullptr) {
        return;
    }
    HostWindowDestroy(window);
    auto it = Targets().find(window);
    if (it != Targets().end()) {
        SdlTarget* target = it->second;
        if (target->texture != nullptr) SDL_DestroyTexture(target->texture);
        if (target->ownsRenderer) SDL_DestroyRenderer(target->renderer);
        delete target;
        Targets().erase(it);
    }
}

}  // extern "C"
