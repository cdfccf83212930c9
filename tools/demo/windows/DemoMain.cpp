// The demo host on Windows: loads display.dll with LoadLibrary as a game
// would, opens a screen on its own window and draws the demo scene, animated,
// until the window is closed or the frames asked for are drawn.
//   display-demo.exe [--frames N] [--size CODE] [--hidden]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "Scene.h"

namespace {

bool g_Closed = false;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        g_Closed = true;
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        g_Closed = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

template <class Fn>
bool Resolve(HMODULE module, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (out == nullptr) {
        std::fprintf(stderr, "display-demo: display.dll has no %s\n", name);
    }
    return out != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;  // 0: until the window is closed
    int sizeCode = SCREEN_800x600;
    bool hidden = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            sizeCode = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--hidden") == 0) {
            hidden = true;
        } else {
            std::fprintf(stderr, "usage: display-demo [--frames N] [--size CODE] [--hidden]\n");
            return 2;
        }
    }

    // The module, as a host loads it: by name, beside the program.
    HMODULE module = LoadLibraryA("display.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "display-demo: cannot load display.dll\n");
        return 1;
    }
    IDisplay* (*createDisplay)() = nullptr;
    void (*destroyDisplay)(IDisplay*) = nullptr;
    ModuleApi api;
    if (!Resolve(module, "CreateDisplayDXD3D8", createDisplay) ||
        !Resolve(module, "DestroyDisplayDXD3D8", destroyDisplay) || !Resolve(module, "CreateImage", api.CreateImage) ||
        !Resolve(module, "DestroyImage", api.DestroyImage)) {
        return 1;
    }

    const int width = sizeCode == SCREEN_640x480 ? 640 : sizeCode == SCREEN_1024x768 ? 1024 : 800;
    const int height = sizeCode == SCREEN_640x480 ? 480 : sizeCode == SCREEN_1024x768 ? 768 : 600;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "DisplayDemo";
    RegisterClassA(&windowClass);
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, "DisplayDemo", "display demo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    if (!hidden) {
        ShowWindow(window, SW_SHOW);
    }

    IDisplay* display = createDisplay();
    if (display == nullptr || display->CreateScreen(window, sizeCode) != S_OK) {
        std::fprintf(stderr, "display-demo: no screen\n");
        return 1;
    }
    SpriteSceneSetup(*display, api);
    int failed = 0;
    for (int frameIndex = 0; !g_Closed && (frames == 0 || frameIndex < frames); ++frameIndex) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (DemoFrameDraw(*display, frameIndex) != S_OK) {
            ++failed;
        }
        if (frames == 0) {
            Sleep(16);
        }
    }
    SpriteSceneTeardown(*display);
    display->CloseScreen();
    destroyDisplay(display);
    DestroyWindow(window);
    FreeLibrary(module);
    if (failed != 0) {
        std::fprintf(stderr, "display-demo: %d frames were not presented\n", failed);
        return 1;
    }
    return 0;
}
