// The log hook: what a host is told when the device cannot be created, is
// lost and is reset; and that nothing is said without a hook.
#include <gtest/gtest.h>

#include <display/Log.h>

#include "LogCapture.h"
#include "ModuleFixture.h"
#include "device/DeviceState.h"

namespace {

using d3d8test::Fault;

struct CreationCase {
    Fault fault;
    const char* expected;  // text the report must hold: the step and its code
};

// A display object with no screen yet.
class ScreenlessDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        d3d8test::Reset();
        window = HostWindowCreateOffscreen(64, 64);
        display = CreateDisplayDXD3D8();
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        display->CloseScreen();
        DestroyDisplayDXD3D8(display);
        HostWindowDestroy(window);
        d3d8test::Reset();
    }
    HWND window = nullptr;
    IDisplay* display = nullptr;
};

class DeviceCreationReport : public ScreenlessDisplay, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(DeviceCreationReport, NamesTheStepAndItsCode) {
    LogCapture log;
    d3d8test::InjectFault(GetParam().fault);
    EXPECT_NE(display->CreateScreen(window, SCREEN_640x480), S_OK);
    EXPECT_EQ(log.Count("device creation failed"), 1) << log.All();
    EXPECT_EQ(log.Count(GetParam().expected), 1) << log.All();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceCreationReport,
    ::testing::Values(CreationCase{Fault::Direct3DCreate8, "Direct3DCreate8 returned null"},
                      CreationCase{Fault::GetAdapterDisplayMode, "GetAdapterDisplayMode answered 0x8876086A"},
                      CreationCase{Fault::CreateDevice, "CreateDevice answered 0x8876086A"}));

TEST_F(ScreenlessDisplay, NothingIsSaidWhenAllGoesWellOrWithoutAHook) {
    {
        LogCapture log;
        ASSERT_EQ(display->CreateScreen(window, SCREEN_640x480), S_OK);
        display->BeginScreen();
        EXPECT_EQ(display->EndScreen(), S_OK);
        // (Fonts may be missing where the test runs; the device says nothing.)
        EXPECT_EQ(log.Count("device"), 0) << log.All();
    }
    // The hook is removed when the capture ends: a failure now reaches nobody,
    // and a hook set afterwards hears only what happens after it.
    display->CloseScreen();
    d3d8test::InjectFault(Fault::CreateDevice);
    EXPECT_NE(display->CreateScreen(window, SCREEN_640x480), S_OK);
    LogCapture later;
    EXPECT_TRUE(later.messages.empty());
}

class LostDeviceReport : public DisplayTest {};

TEST_F(LostDeviceReport, OneReportPerLossAndOneForTheReset) {
    LogCapture log;
    d3d8test::LoseDevice(g_Device, 2);
    // Lost for two frames (the cooperative level answers "lost" twice), then
    // reset in the third.
    for (int frame = 0; frame < 2; ++frame) {
        display->BeginScreen();
        EXPECT_EQ(display->EndScreen(), E_FAIL);
    }
    EXPECT_EQ(log.Count("device lost"), 1) << log.All();
    EXPECT_EQ(log.Count("device reset"), 0) << log.All();
    display->BeginScreen();
    EXPECT_EQ(display->EndScreen(), S_OK);
    EXPECT_EQ(log.Count("device reset after a loss: render states restored"), 1) << log.All();

    // A second loss is reported again; a failed reset says so with its code.
    d3d8test::LoseDevice(g_Device, 0);
    d3d8test::InjectFault(Fault::Reset);
    display->BeginScreen();
    EXPECT_EQ(display->EndScreen(), D3DERR_INVALIDCALL);
    EXPECT_EQ(log.Count("device lost"), 2) << log.All();
    EXPECT_EQ(log.Count("Reset answered 0x8876086C"), 1) << log.All();
}

}  // namespace
