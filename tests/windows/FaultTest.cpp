// Faults a Windows host can cause, through the shipped DLL under Wine: a
// window destroyed before CreateScreen and a window destroyed while its
// screen is open. Each call answers as the interface says (a result, never a
// crash), and a new screen on a live window works afterwards. Exits 0 when
// all hold. (A lost device cannot be provoked here: Wine reports it for
// full-screen devices only, and the module's screen is windowed. Taking the
// focus to another window, WM_ACTIVATEAPP and a display mode change, which
// Xvfb refuses, all leave its frames at S_OK. The module's lost-device path is
// tested on Linux.)
#include <cstdio>

#include <windows.h>

#include <display/IDisplay.h>

namespace {

int g_Failures = 0;

void Expect(bool ok, const char* what, long got) {
    if (!ok) {
        std::printf("FAILED: %s (got 0x%08lx)\n", what, static_cast<unsigned long>(got));
        ++g_Failures;
    }
}

HWND HiddenWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "DisplayFaultTest";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "DisplayFaultTest", "faults", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                           windowClass.hInstance, nullptr);
}

// One whole frame; its EndScreen result.
HRESULT DrawFrame(IDisplay& display) {
    display.BeginScreen();
    display.ClearScreen(0xFF102030);
    display.FillRect(10, 10, 50, 50, 0xFFFF0000);
    display.DrawString(10, 80, "fault", 0xFFFFFFFF, 12);
    return display.EndScreen();
}

}  // namespace

int main() {
    IDisplay* display = CreateDisplayDXD3D8();
    if (display == nullptr) {
        std::printf("FAILED: no display object\n");
        return 1;
    }

    // A window the host has already destroyed: the device cannot be made on
    // it, or (where the system accepts the handle) frames fail or succeed
    // without harm.
    HWND gone = HiddenWindow();
    DestroyWindow(gone);
    const HRESULT onDestroyed = display->CreateScreen(gone, SCREEN_640x480);
    std::printf("CreateScreen on a destroyed window: 0x%08lx\n", static_cast<unsigned long>(onDestroyed));
    Expect(onDestroyed == S_OK || onDestroyed == E_FAIL, "CreateScreen on a destroyed window: S_OK or E_FAIL",
           onDestroyed);
    if (onDestroyed == E_FAIL) {
        Expect(display->BeginScreen() == E_FAIL, "BeginScreen without a device answers E_FAIL", 0);
    } else {
        const HRESULT end = DrawFrame(*display);
        std::printf("  a frame on it: 0x%08lx\n", static_cast<unsigned long>(end));
    }
    Expect(display->CloseScreen() == S_OK, "CloseScreen after a destroyed window", 0);

    // The window destroyed while its screen is open.
    HWND window = HiddenWindow();
    Expect(display->CreateScreen(window, SCREEN_640x480) == S_OK, "CreateScreen on a live window", 0);
    Expect(DrawFrame(*display) == S_OK, "a frame on a live window", 0);
    DestroyWindow(window);
    for (int i = 0; i < 3; ++i) {
        const HRESULT end = DrawFrame(*display);
        if (i == 0) {
            std::printf("a frame after the window was destroyed: 0x%08lx\n", static_cast<unsigned long>(end));
        }
    }
    Expect(display->CloseScreen() == S_OK, "CloseScreen after the window went", 0);

    // After all of it, a new screen on a fresh window draws.
    HWND fresh = HiddenWindow();
    Expect(display->CreateScreen(fresh, SCREEN_800x600) == S_OK, "CreateScreen afterwards", 0);
    Expect(DrawFrame(*display) == S_OK, "a frame afterwards", 0);
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    DestroyWindow(fresh);
    if (g_Failures != 0) {
        std::printf("%d checks failed\n", g_Failures);
        return 1;
    }
    std::printf("no fault reached the host\n");
    return 0;
}
