// The host-level fixture (tests/support/HostFixture.h) over the real device:
// a hidden Win32 window of the test's own, and each presented frame read
// through the test build's frame hook (frames/FrameHook.cpp), since the back
// buffer of a real device cannot be locked. The module's draw state, which
// outlives display objects, is put back through the interface.
#include <windows.h>

#include "support/HostFixture.h"

extern "C" __declspec(dllimport) int DisplayTestCaptureFrames();
extern "C" __declspec(dllimport) const uint32_t* DisplayTestFrame(int* width, int* height, unsigned* count);

namespace {

constexpr const char* kWindowClass = "DisplayHostTest";

// Direct3D 8 leaves the precision of rasterisation and of texture-coordinate
// interpolation to the device. Cards, and Wine's device over llvmpipe, work in
// fixed point of about 1/256 pixel and 1/256 texel, so a sample within 1/256
// of an edge may fall either side of it.
constexpr double kRealDeviceSamplePrecision = 1.0 / 256;

HWND MakeHiddenWindow(int width, int height) {
    static const ATOM registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassA(&windowClass);
    }();
    if (registered == 0) {
        return nullptr;
    }
    // Never shown: without a window manager, destroying a shown window costs
    // Wine about two seconds.
    return CreateWindowExA(0, kWindowClass, "host test", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

void ResetDrawState(IDisplay* display) {
    display->SetOrigin(0.0f, 0.0f);
    display->SetScale(1.0f, 1.0f);
    display->SetRotation(0.0f);
}

}  // namespace

double DisplayTest::DevicePrecision() { return kRealDeviceSamplePrecision; }

void DisplayTest::SetUp() {
    window = MakeHiddenWindow(800, 600);
    ASSERT_NE(window, nullptr);
    display = CreateDisplayDXD3D8();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
    ASSERT_NE(DisplayTestCaptureFrames(), 0);
    ResetDrawState(display);
    int width = 0, height = 0;
    DisplayTestFrame(&width, &height, &m_framesBefore);
}

void DisplayTest::TearDown() {
    if (display != nullptr) {
        ResetDrawState(display);
        display->CloseScreen();
        DestroyDisplayDXD3D8(display);
        display = nullptr;
    }
    if (window != nullptr) {
        DestroyWindow(window);
        window = nullptr;
    }
}

// Only a frame this test presented: the hook keeps the last one of any test.
const uint32_t* DisplayTest::FramePixels(int* width, int* height, int* pitchPixels) const {
    unsigned count = 0;
    const uint32_t* pixels = DisplayTestFrame(width, height, &count);
    *pitchPixels = *width;
    return count == m_framesBefore ? nullptr : pixels;
}
