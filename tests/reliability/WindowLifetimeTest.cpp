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

// A present callback that calls back into the module, as a host's toolkit may
// while a frame is shown: the window reported closed (CloseScreen), a resize
// handled at once (CreateScreen again), a frame drawn from inside, or the
// window itself destroyed. EndScreen answers as if the call came after it
// returned, and the module goes on from the state the callback left.
struct Reentry {
    enum Action { kClose, kReopen, kNestedFrame, kDestroyWindow };
    IDisplay* display = nullptr;
    HWND window = nullptr;
    Action action = kClose;
    int calls = 0;
    HRESULT answer = S_OK;  // what the callback's own call answered
};

void CallBackIn(void* user, const uint32_t* pixels, int width, int height, int pitch) {
    auto* r = static_cast<Reentry*>(user);
    if (++r->calls > 1) {
        return;  // only the first frame calls back in
    }
    switch (r->action) {
        case Reentry::kClose:
            r->answer = r->display->CloseScreen();
            break;
        case Reentry::kReopen:
            r->answer = r->display->CreateScreen(r->window, SCREEN_640x480);
            break;
        case Reentry::kNestedFrame:
            r->display->BeginScreen();
            r->display->ClearScreen(0xFF00FF00u);
            r->display->FillRect(0, 0, 8, 8, 0xFFFFFFFFu);
            r->answer = r->display->EndScreen();
            break;
        case Reentry::kDestroyWindow:
            HostWindowDestroy(r->window);
            r->window = nullptr;
            break;
    }
}

TEST_F(WindowLifetime, APresentCallbackMayCallAnyOperation) {
    const Reentry::Action actions[] = {Reentry::kClose, Reentry::kReopen, Reentry::kNestedFrame,
                                       Reentry::kDestroyWindow};
    for (const Reentry::Action action : actions) {
        SCOPED_TRACE(static_cast<int>(action));
        display->CloseScreen();
        Reentry r;
        r.display = display;
        r.action = action;
        r.window = HostWindowCreateCallback(CallBackIn, &r);
        ASSERT_NE(r.window, nullptr);
        HWND callbackWindow = r.window;
        ASSERT_EQ(display->CreateScreen(callbackWindow, SCREEN_800x600), S_OK);
        ASSERT_EQ(display->BeginScreen(), S_OK);
        display->ClearScreen(0xFF0000FFu);
        EXPECT_EQ(display->EndScreen(), S_OK);
        EXPECT_EQ(r.answer, S_OK);

        // The next frame sees what the callback left.
        const HRESULT begun = display->BeginScreen();
        display->ClearScreen(0xFFFF0000u);
        const HRESULT ended = display->EndScreen();
        switch (action) {
            case Reentry::kClose:
                EXPECT_EQ(r.calls, 1);
                EXPECT_NE(begun, S_OK);
                EXPECT_NE(ended, S_OK);
                EXPECT_EQ(d3d8test::LiveDevices(), 0);
                break;
            case Reentry::kReopen:
            case Reentry::kNestedFrame: {
                EXPECT_EQ(begun, S_OK);
                EXPECT_EQ(ended, S_OK);
                EXPECT_EQ(d3d8test::LiveDevices(), 1);
                int width = 0, height = 0;
                const uint32_t* pixels = HostWindowPixels(callbackWindow, &width, &height, nullptr);
                ASSERT_NE(pixels, nullptr);
                EXPECT_EQ(width, action == Reentry::kReopen ? 640 : 800);
                EXPECT_EQ(pixels[width * height - 1] & 0xFFFFFFu, 0xFF0000u);
                EXPECT_EQ(r.calls, action == Reentry::kReopen ? 2 : 3);
                break;
            }
            case Reentry::kDestroyWindow:
                EXPECT_EQ(begun, S_OK);
                EXPECT_EQ(ended, E_FAIL);
                EXPECT_EQ(r.calls, 1);
                break;
        }
        display->CloseScreen();
        HostWindowDestroy(r.window);
    }
    ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
}

}  // namespace
