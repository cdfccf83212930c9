#include "ModuleFixture.h"

#include "device/DeviceState.h"
#include "device/DrawState.h"

void ResetModuleDrawState() {
    SetOrigin(0.0f, 0.0f);
    SetScale(1.0f, 1.0f);
    SetRotation(0.0f);
}

void DisplayTest::SetUp() {
    d3d8test::Reset();
    ResetModuleDrawState();
    window = HostWindowCreateOffscreen(800, 600);
    ASSERT_NE(window, nullptr);
    display = CreateDisplayDXD3D8();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
}

void DisplayTest::TearDown() {
    if (display != nullptr) {
        display->CloseScreen();
        DestroyDisplayDXD3D8(display);
        display = nullptr;
    }
    HostWindowDestroy(window);
    window = nullptr;
    ResetModuleDrawState();
    d3d8test::Reset();
}

// Our device's edge functions and texture coordinates are exact.
double DisplayTest::DevicePrecision() { return 0.0; }

// The offscreen window keeps the frame it was last shown.
const uint32_t* DisplayTest::FramePixels(int* width, int* height, int* pitchPixels) const {
    int pitch = 0;
    const uint32_t* pixels = HostWindowPixels(window, width, height, &pitch);
    *pitchPixels = pitch / 4;
    return pixels;
}

uint32_t BackPixel(int x, int y) {
    int width = 0, height = 0, pitch = 0;
    const uint32_t* pixels = d3d8test::BackBuffer(g_Device, &width, &height, &pitch);
    if (pixels == nullptr || x < 0 || y < 0 || x >= width || y >= height) {
        ADD_FAILURE() << "no back-buffer pixel at " << x << "," << y;
        return 0xDEADBEEF;
    }
    return pixels[static_cast<size_t>(y) * (pitch / 4) + x] & 0x00FFFFFFu;
}

std::vector<d3d8test::Call> CallsOf(d3d8test::Op op) {
    std::vector<d3d8test::Call> result;
    for (const d3d8test::Call& call : d3d8test::Calls()) {
        if (call.op == op) {
            result.push_back(call);
        }
    }
    return result;
}
