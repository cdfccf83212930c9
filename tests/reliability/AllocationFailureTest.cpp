// Running out of memory anywhere on a host's path: every allocation of a
// whole host sequence is made to fail in turn. Nothing may throw, nothing may
// stay alive, and the same sequence works again once memory is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "FailingAlloc.h"
#include "HostSequence.h"
#include "ModuleFixture.h"
#include "device/DeviceState.h"
#include "platform/d3d8/d3d8_testing.h"

namespace {

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override {
        d3d8test::Reset();
        ResetModuleDrawState();
    }
    void TearDown() override {
        failalloc::Disarm();
        d3d8test::Reset();
    }
};

// Sweeps the failure over every allocation (operator new, malloc, calloc,
// realloc) of the sequence's first frame; `persistent` keeps memory short from
// that allocation to the end of the frame. The frame drawn next on the same
// screen, with memory back, is the reference frame: nothing lost to the
// failure (a glyph, an image's tile) stays lost.
void Sweep(bool persistent, long stride) {
    HostSequence host;
    ASSERT_TRUE(host.Run());  // warm: process-wide caches are filled
    const std::vector<uint32_t> reference = host.Frame();
    ASSERT_EQ(reference.size(), 320u * 320u);  // size code 320: a square screen
    ASSERT_EQ(host.endResult, S_OK);
    ASSERT_EQ(host.againResult, S_OK);
    const int textHeight = host.textHeight;

    ASSERT_TRUE(host.Run(LONG_MAX));
    const long total = failalloc::Count();
    ASSERT_GT(total, 10);

    int lostFrames = 0;
    for (long n = 1; n <= total + 1; n += stride) {
        ASSERT_TRUE(host.Run(n, persistent)) << "an exception escaped at allocation " << n;
        EXPECT_EQ(d3d8test::LiveTextures(), 0) << n;
        EXPECT_EQ(d3d8test::LiveDevices(), 0) << n;
        EXPECT_EQ(d3d8test::LiveDirect3DObjects(), 0) << n;
        // The text operations answer 0 or their usual answer, nothing else.
        EXPECT_TRUE(host.textHeight == 0 || host.textHeight == textHeight) << n;
        // The same screen's next frame is whole again.
        EXPECT_EQ(host.againResult, S_OK) << n;
        if (const std::vector<uint32_t> again = host.Frame(); again != reference) {
            int x0 = 320, y0 = 320, x1 = -1, y1 = -1;
            for (size_t i = 0; i < again.size() && i < reference.size(); ++i) {
                if (again[i] != reference[i]) {
                    const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
            ADD_FAILURE() << "the frame after a failure at allocation " << n << " differs on the same screen, in ("
                          << x0 << ", " << y0 << ") - (" << x1 << ", " << y1 << ") of " << again.size() << " pixels";
            if (++lostFrames > 5) {
                return;
            }
        }

        // A fresh run is the reference frame again.
        ASSERT_TRUE(host.Run()) << n;
        ASSERT_EQ(host.endResult, S_OK) << n;
        ASSERT_EQ(host.Frame(), reference) << "after a failure at allocation " << n;
    }
}

TEST_F(AllocationFailure, EachSingleAllocationOfAHostSequence) {
    Sweep(false, 1);
}

TEST_F(AllocationFailure, MemoryRunningOutForTheRestOfASequence) {
    Sweep(true, 3);
}

TEST_F(AllocationFailure, CreateScreenAnswersEFail) {
    HWND window = HostWindowCreateOffscreen(64, 64);
    IDisplay* display = CreateDisplayDXD3D8();
    ASSERT_NE(display, nullptr);
    HRESULT result = S_OK;
    {
        failalloc::ScopedArm arm(1, true);
        result = display->CreateScreen(window, 640);
    }
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(d3d8test::LiveDevices(), 0);
    EXPECT_EQ(display->CreateScreen(window, 64), S_OK);  // memory is back
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    HostWindowDestroy(window);
}

TEST_F(AllocationFailure, ScreenSizesPastTheLargestBackBufferFailAtOnce) {
    HWND window = HostWindowCreateOffscreen(64, 64);
    IDisplay* display = CreateDisplayDXD3D8();
    for (const int code : {16385, 20000, 100000, INT_MAX}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(display->CreateScreen(window, code), E_FAIL) << code;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << code;
        EXPECT_EQ(d3d8test::LiveDevices(), 0) << code;
    }
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    HostWindowDestroy(window);
}

// The device's own answers when memory runs out.
TEST_F(AllocationFailure, DeviceAnswersOutOfMemory) {
    HWND window = HostWindowCreateOffscreen(64, 64);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(1);
    HRESULT result = S_OK;
    {
        failalloc::ScopedArm arm(1);
        result = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x50, &parameters, &device);
    }
    EXPECT_EQ(result, E_OUTOFMEMORY);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d8test::LiveDevices(), 0);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x50, &parameters, &device), D3D_OK);

    IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
    {
        failalloc::ScopedArm arm(1);
        result = device->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture);
    }
    EXPECT_EQ(result, E_OUTOFMEMORY);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(d3d8test::LiveTextures(), 0);
    EXPECT_EQ(device->GetAvailableTextureMem(), 1u << 30);  // nothing was taken

    // A Reset that cannot have its new back buffer keeps the old one.
    parameters.BackBufferWidth = 128;
    {
        failalloc::ScopedArm arm(1, true);
        result = device->Reset(&parameters);
    }
    EXPECT_EQ(result, E_OUTOFMEMORY);
    int width = 0;
    EXPECT_NE(d3d8test::BackBuffer(device, &width, nullptr, nullptr), nullptr);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    device->Release();
    d3d->Release();
    HostWindowDestroy(window);
}

}  // namespace
