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
#if !defined(_WIN32)  // on Windows the host has its own windows
    HWND (*CreateOffscreen)(int, int) = nullptr;
    HWND (*CreateCallback)(HostWindowPresentFn, void*) = nullptr;
    void (*DestroyWindow)(HWND) = nullptr;
    const uint32_t* (*Pixels)(HWND, int*, int*, int*) = nullptr;
    unsigned (*PresentCount)(HWND) = nullptr;
#endif

    // libdisplay_image.so, beside the module: files written by the demo.
    void* imageHandle = nullptr;
    int (*SaveBufferPng)(const ImageBuffer*, const char*) = nullptr;
    int (*SaveWindowPng)(HWND, const char*) = nullptr;
    const char* (*ImageError)() = nullptr;

    // Loads the library and resolves every export; false with `error` set on failure.
    bool Load(const std::string& path, std::string& error);
    // Loads libdisplay_image.so from the module's folder (then wherever the
    // dynamic loader finds it); false with `error` set on failure.
    bool LoadImageLibrary(const std::string& modulePath, std::string& error);
    // Writes the top-left width x height pixels of a window's last frame as a PNG.
    bool SaveFrame(HWND window, int width, int height, const std::string& path, std::string& error) const;
    void Unload();
};
