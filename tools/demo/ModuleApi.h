// The module's exports as the demo host loads them with dlopen.
#pragma once
#include <display/IDisplay.h>
#include <string>

struct ModuleApi {
    void* handle = nullptr;
    IDisplay* (*CreateDisplay)() = nullptr;
    void (*DestroyDisplay)(IDisplay*) = nullptr;
    ImageBuffer* (*CreateImage)(int, int, int) = nullptr;
    void (*DestroyImage)(ImageBuffer**) = nullptr;
    ImageBuffer* (*DuplicateImage)(const ImageBuffer*) = nullptr;
    void (*ClearImage)(ImageBuffer*) = nullptr;
    void (*BltImage)(ImageBuffer*, int, int, const ImageBuffer*) = nullptr;
    HWND (*CreateOffscreen)(int, int) = nullptr;
    HWND (*CreateCallback)(HostWindowPresentFn, void*) = nullptr;
    void (*DestroyWindow)(HWND) = nullptr;
    const uint32_t* (*Pixels)(HWND, int*, int*, int*) = nullptr;
    unsigned (*PresentCount)(HWND) = nullptr;

    // Loads the library and resolves every export; false with `error` set on failure.
    bool Load(const std::string& path, std::string& error);
    void Unload();
};
