// A host window destroyed while a screen still presents to it: the device is
// detached, later presents fail, nothing touches the freed window, and the
// screen closes (and reopens on a new window) as usual.
#include <gtest/gtest.h>

#include "ModuleFixture.h"
#include "device/DeviceState.h"

namespace {

class WindowLifetime : public DisplayTest {};

int g_callbackFrames = 0;
void CountFrame(void*, const uint32_t*, int, int, int) {
    ++g_callbackFrames;
}

TEST_F(WindowLifetime, PresentsAfterTheWindowIsDestroyedFail) {
    ASSERT_EQ(display->BeginScreen(), S_OK);
    display->ClearScreen(0xFF102030u);
    Present();
    EXPECT_EQ(HostWindowPresentCount(window), 1u);

    HostWindowDestroy(window);
    window = nullptr;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(display->BeginScreen(), S_OK);
        display->ClearScreen(0xFF405060u);
        display->FillRect(1, 1, 10, 10, 0xFFFFFFFFu);
        EXPECT_EQ(display->EndScreen(), E_FAIL) << frame;
    }
    // A window made now may take the freed one's address: it gets nothing.
    HWND other = HostWindowCreateOffscreen(800, 600);
    ASSERT_EQ(display->BeginScreen(), S_OK);
    EXPECT_EQ(display->EndScreen(), E_FAIL);
    EXPECT_EQ(HostWindowPresentCount(other), 0u);

    EXPECT_EQ(display->CloseScreen(), S_OK);
    EXPECT_EQ(d3d8test::LiveDevices(), 0);
    // A new screen on a live window works as ever.
    ASSERT_EQ(display->CreateScreen(other, SCREEN_640x480), S_OK);
    ASSERT_EQ(display->BeginScreen(), S_OK);
    display->ClearScreen(0xFF0000FFu);
    EXPECT_EQ(display->EndScreen(), S_OK);
    int width = 0;
    const uint32_t* pixels = HostWindowPixels(other, &width, nullptr, nullptr);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x0000FFu);
    display->CloseScreen();
    HostWindowDestroy(other);
}

TEST_F(WindowLifetime, ACallbackWindowDestroyedFirstIsNeverCalledAgain) {
    display->CloseScreen();
    g_callbackFrames = 0;
    HWND callback = HostWindowCreateCallback(CountFrame, nullptr);
    ASSERT_EQ(display->CreateScreen(callback, SCREEN_640x480), S_OK);
    display->BeginScreen();
    EXPECT_EQ(display->EndScreen(), S_OK);
    EXPECT_EQ(g_callbackFrames, 1);
    HostWindowDestroy(callback);
    display->BeginScreen();
    EXPECT_EQ(display->EndScreen(), E_FAIL);
    EXPECT_EQ(g_callbackFrames, 1);
    EXPECT_EQ(display->CloseScreen(), S_OK);
}

TEST_F(WindowLifetime, ALostDeviceWhoseWindowIsGoneCannotReset) {
    HostWindowDestroy(window);
    window = nullptr;
    d3d8test::LoseDevice(g_Device);
    display->BeginScreen();
    EXPECT_NE(display->EndScreen(), S_OK);  // lost, then the reset is refused
    display->BeginScreen();
    EXPECT_NE(display->EndScreen(), S_OK);
    EXPECT_EQ(display->CloseScreen(), S_OK);
}

TEST_F(WindowLifetime, AWindowDestroyedAfterItsDeviceIsReleasedIsFine) {
    display->BeginScreen();
    Present();
    EXPECT_EQ(display->CloseScreen(), S_OK);
    HostWindowDestroy(window);  // no device to tell
    window = nullptr;
}

}  // namespace
