// The device holder: set-up sequence, capabilities, frames, lost device, filter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ModuleFixture.h"
#include "device/CRenderDevice.h"
#include "device/DeviceState.h"

namespace {

using d3d8test::Call;
using d3d8test::Op;

class RenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d8test::Reset();
        window = HostWindowCreateOffscreen(64, 64);
    }
    void TearDown() override {
        device.ReleaseDevice();
        HostWindowDestroy(window);
        d3d8test::Reset();
    }
    std::vector<Call> Record(const std::function<void()>& action) {
        d3d8test::ClearCalls();
        d3d8test::StartRecording();
        action();
        d3d8test::StopRecording();
        std::vector<Call> calls = d3d8test::Calls();
        d3d8test::ClearCalls();
        return calls;
    }
    static std::vector<Call> Only(const std::vector<Call>& calls, Op op) {
        std::vector<Call> result;
        for (const Call& call : calls) {
            if (call.op == op) result.push_back(call);
        }
        return result;
    }
    CRenderDevice device;
    HWND window = nullptr;
};

// The six starting render states, in order.
void ExpectStartingRenderStates(const std::vector<Call>& states) {
    const DWORD expected[6][2] = {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR},
                                  {D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR}, {D3DRS_ZENABLE, FALSE},
                                  {D3DRS_ZWRITEENABLE, FALSE}, {D3DRS_LIGHTING, FALSE}};
    ASSERT_EQ(states.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(states[i].arg[0], expected[i][0]) << i;
        EXPECT_EQ(states[i].arg[1], expected[i][1]) << i;
    }
}

void ExpectPresentParameters(const D3DPRESENT_PARAMETERS& p, UINT width, UINT height, HWND window) {
    EXPECT_EQ(p.BackBufferWidth, width);
    EXPECT_EQ(p.BackBufferHeight, height);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.MultiSampleType, 0u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.hDeviceWindow, window);
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.EnableAutoDepthStencil, FALSE);
    EXPECT_EQ(p.Flags, 0u);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(p.FullScreen_PresentationInterval, 0u);
}

TEST_F(RenderDeviceTest, SetUpFollowsTheFixedSequence) {
    const auto calls = Record([&] { ASSERT_EQ(device.SetMode(window, 320, 200, false), S_OK); });
    std::vector<Op> ops;
    for (const Call& call : calls) ops.push_back(call.op);
    const std::vector<Op> expected = {
        Op::Direct3DCreate8, Op::GetAdapterDisplayMode, Op::AdapterGetDeviceCaps, Op::CreateDevice,
        Op::SetTransform, Op::SetTransform, Op::SetTransform,
        Op::SetRenderState, Op::SetRenderState, Op::SetRenderState, Op::SetRenderState, Op::SetRenderState,
        Op::SetRenderState, Op::SetTextureStageState, Op::SetTextureStageState,
        Op::CheckDeviceFormat, Op::CheckDeviceFormat, Op::CheckDeviceFormat, Op::DeviceGetDeviceCaps};
    EXPECT_EQ(ops, expected);
    // Texture coordinates clamp at the edges, so no sample leaves a tile's block.
    for (const int i : {13, 14}) {
        EXPECT_EQ(calls[i].arg[0], 0u);
        EXPECT_EQ(calls[i].arg[1], i == 13 ? D3DTSS_ADDRESSU : D3DTSS_ADDRESSV);
        EXPECT_EQ(calls[i].arg[2], D3DTADDRESS_CLAMP);
    }

    EXPECT_EQ(calls[0].arg[0], 220u);
    const Call& create = calls[3];
    EXPECT_EQ(create.arg[0], 0u);
    EXPECT_EQ(create.arg[1], D3DDEVTYPE_HAL);
    EXPECT_EQ(create.arg[2], D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE);
    EXPECT_EQ(create.window, window);
    ExpectPresentParameters(create.params, 320, 200, window);

    // Projection, then world and view as identities.
    EXPECT_EQ(calls[4].arg[0], D3DTS_PROJECTION);
    EXPECT_EQ(calls[5].arg[0], D3DTS_WORLD);
    EXPECT_EQ(calls[6].arg[0], D3DTS_VIEW);
    EXPECT_FLOAT_EQ(calls[4].matrix.m[0][0], 2.0f / 320.0f);
    EXPECT_FLOAT_EQ(calls[4].matrix.m[1][1], 2.0f / 200.0f);
    EXPECT_FLOAT_EQ(calls[4].matrix.m[2][2], 1.0f);
    EXPECT_FLOAT_EQ(calls[4].matrix.m[3][3], 1.0f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(calls[5].matrix.m[r][c], r == c ? 1.0f : 0.0f);
            EXPECT_EQ(calls[6].matrix.m[r][c], r == c ? 1.0f : 0.0f);
        }
    }
    ExpectStartingRenderStates(Only(calls, Op::SetRenderState));

    // Formats probed against the desktop format in this order.
    const auto probes = Only(calls, Op::CheckDeviceFormat);
    const DWORD order[3] = {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(probes[i].arg[2], D3DFMT_X8R8G8B8);
        EXPECT_EQ(probes[i].arg[4], D3DRTYPE_TEXTURE);
        EXPECT_EQ(probes[i].arg[5], order[i]);
    }
    EXPECT_EQ(d3d8test::GetRenderState(g_Device, D3DRS_SRCBLEND), D3DBLEND_SRCCOLOR);
    EXPECT_EQ(d3d8test::GetRenderState(g_Device, D3DRS_DESTBLEND), D3DBLEND_INVSRCCOLOR);
    EXPECT_EQ(g_ScreenWidth, 320);
    EXPECT_EQ(g_ScreenHeight, 200);
}

TEST_F(RenderDeviceTest, InvalidArgumentsChangeNothing) {
    ASSERT_EQ(device.SetMode(window, 640, 480, false), S_OK);
    EXPECT_EQ(device.SetMode(window, 0, 480, true), E_INVALIDARG);
    EXPECT_EQ(device.SetMode(nullptr, 320, 240, true), E_INVALIDARG);
    EXPECT_EQ(device.SetMode(window, 320, -1, true), E_INVALIDARG);
    EXPECT_EQ(g_ScreenWidth, 640);
    EXPECT_EQ(g_ScreenHeight, 480);
    EXPECT_FALSE(device.m_bScreenFlag);
}

TEST_F(RenderDeviceTest, TextureLimitsAreCappedAt512) {
    struct Case { DWORD width, height; int limitWidth, limitHeight; };
    const Case cases[] = {{2048, 1024, 512, 512}, {256, 256, 256, 256}, {512, 128, 512, 128}};
    for (const Case& c : cases) {
        d3d8test::AdapterProfile profile;
        profile.maxTextureWidth = c.width;
        profile.maxTextureHeight = c.height;
        d3d8test::SetAdapterProfile(profile);
        ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
        EXPECT_EQ(g_MaxTextureWidth, c.limitWidth);
        EXPECT_EQ(g_MaxTextureHeight, c.limitHeight);
    }
    // When the device cannot report its capabilities the limits stay as they were.
    d3d8test::InjectFault(d3d8test::Fault::DeviceGetDeviceCaps);
    ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
    EXPECT_EQ(g_MaxTextureWidth, 512);
    EXPECT_EQ(g_MaxTextureHeight, 128);
}

TEST_F(RenderDeviceTest, FormatFlagsFollowTheAdapterAndAreNeverCleared) {
    g_SupportA1R5G5B5 = g_SupportA4R4G4B4 = g_SupportA8R8G8B8 = false;
    d3d8test::AdapterProfile profile;
    profile.acceptA1R5G5B5 = false;
    d3d8test::SetAdapterProfile(profile);
    ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
    EXPECT_FALSE(g_SupportA1R5G5B5);
    EXPECT_TRUE(g_SupportA4R4G4B4);
    EXPECT_TRUE(g_SupportA8R8G8B8);
    profile = d3d8test::AdapterProfile{};
    profile.acceptA1R5G5B5 = true;
    profile.acceptA8R8G8B8 = false;
    d3d8test::SetAdapterProfile(profile);
    ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
    EXPECT_TRUE(g_SupportA1R5G5B5);
    EXPECT_TRUE(g_SupportA8R8G8B8);  // once accepted, it stays marked
}

TEST_F(RenderDeviceTest, BehaviourFlagsWithoutHardwareTransform) {
    struct Case { bool hw; bool queryFails; DWORD flags; };
    const Case cases[] = {{true, false, 0x50}, {false, false, 0x20}, {true, true, 0x20}};
    for (const Case& c : cases) {
        d3d8test::Reset();
        d3d8test::AdapterProfile profile;
        profile.hwTransform = c.hw;
        d3d8test::SetAdapterProfile(profile);
        if (c.queryFails) d3d8test::InjectFault(d3d8test::Fault::AdapterGetDeviceCaps);
        ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
        EXPECT_EQ(d3d8test::GetBehaviorFlags(g_Device), c.flags);
    }
}

TEST_F(RenderDeviceTest, SetUpFailuresAnswerEFail) {
    const d3d8test::Fault faults[] = {d3d8test::Fault::Direct3DCreate8, d3d8test::Fault::GetAdapterDisplayMode,
                                      d3d8test::Fault::CreateDevice};
    const int widthBefore = g_ScreenWidth;
    for (d3d8test::Fault fault : faults) {
        d3d8test::InjectFault(fault);
        EXPECT_EQ(device.SetMode(window, 100, 50, true), E_FAIL);
        EXPECT_EQ(g_Device, nullptr);
        // Nothing of the refused set-up is kept: no Direct3D object, no size, no window.
        EXPECT_EQ(g_D3D, nullptr);
        EXPECT_EQ(d3d8test::LiveDirect3DObjects(), 0);
        EXPECT_EQ(g_ScreenWidth, widthBefore);
        EXPECT_EQ(device.m_hWnd, nullptr);
        EXPECT_FALSE(device.m_bScreenFlag);
    }
    // Over a working device, the same failures leave it in place with its values.
    ASSERT_EQ(device.SetMode(window, 64, 32, false), S_OK);
    IDirect3DDevice8* const working = g_Device;
    for (d3d8test::Fault fault : faults) {
        d3d8test::InjectFault(fault);
        EXPECT_EQ(device.SetMode(window, 100, 50, true), E_FAIL);
        EXPECT_EQ(g_Device, working);
        EXPECT_EQ(d3d8test::LiveDirect3DObjects(), 1);
        EXPECT_EQ(d3d8test::LiveDevices(), 1);
        EXPECT_EQ(g_ScreenWidth, 64);
        EXPECT_EQ(g_ScreenHeight, 32);
        EXPECT_FALSE(device.m_bScreenFlag);
        EXPECT_EQ(device.BeginFrame(), S_OK);
        EXPECT_EQ(device.EndFrame(), S_OK);
    }
    device.ReleaseDevice();
}

TEST_F(RenderDeviceTest, FramesWithoutADevice) {
    EXPECT_EQ(device.BeginFrame(), E_FAIL);
    EXPECT_EQ(device.EndFrame(), E_FAIL);
    EXPECT_EQ(device.ClearTarget(0), E_FAIL);
    EXPECT_EQ(device.ReleaseDevice(), S_OK);
    EXPECT_EQ(device.ReleaseDevice(), S_OK);
}

TEST_F(RenderDeviceTest, FrameFailuresOfTheDevice) {
    ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
    d3d8test::InjectFault(d3d8test::Fault::BeginScene);
    EXPECT_EQ(device.BeginFrame(), E_FAIL);
    ASSERT_EQ(device.BeginFrame(), S_OK);
    d3d8test::InjectFault(d3d8test::Fault::EndScene);
    EXPECT_EQ(device.EndFrame(), E_FAIL);
    // A present failure that is not a lost device: E_FAIL and no reset.
    d3d8test::InjectFault(d3d8test::Fault::Present);
    const auto calls = Record([&] { EXPECT_EQ(device.EndFrame(), E_FAIL); });
    EXPECT_TRUE(Only(calls, Op::Reset).empty());
    EXPECT_TRUE(Only(calls, Op::TestCooperativeLevel).empty());
}

TEST_F(RenderDeviceTest, LostDeviceWaitsThenResets) {
    ASSERT_EQ(device.SetMode(window, 320, 200, false), S_OK);
    d3d8test::LoseDevice(g_Device, 1);

    // Still lost: E_FAIL, no reset.
    ASSERT_EQ(device.BeginFrame(), S_OK);
    auto calls = Record([&] { EXPECT_EQ(device.EndFrame(), E_FAIL); });
    EXPECT_EQ(Only(calls, Op::TestCooperativeLevel).size(), 1u);
    EXPECT_TRUE(Only(calls, Op::Reset).empty());

    // Can be reset now: the reset and the full starting state.
    g_CurFVF = FVF_COLORVERTEX;
    g_DrawModeValid = true;
    ASSERT_EQ(device.BeginFrame(), S_OK);
    calls = Record([&] { EXPECT_EQ(device.EndFrame(), S_OK); });
    const auto resets = Only(calls, Op::Reset);
    ASSERT_EQ(resets.size(), 1u);
    ExpectPresentParameters(resets[0].params, 320, 200, window);
    EXPECT_EQ(Only(calls, Op::SetTransform).size(), 3u);
    ExpectStartingRenderStates(Only(calls, Op::SetRenderState));
    const auto textures = Only(calls, Op::SetTexture);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].object, nullptr);
    const auto shaders = Only(calls, Op::SetVertexShader);
    ASSERT_EQ(shaders.size(), 1u);
    EXPECT_EQ(shaders[0].arg[0], 0u);
    EXPECT_EQ(g_CurTexture, nullptr);
    EXPECT_EQ(g_CurFVF, 0u);
    EXPECT_FALSE(g_DrawModeValid);

    // Working again.
    ASSERT_EQ(device.BeginFrame(), S_OK);
    EXPECT_EQ(device.EndFrame(), S_OK);
}

TEST_F(RenderDeviceTest, FailedResetIsReturnedAndStatesStillApplied) {
    ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
    d3d8test::LoseDevice(g_Device, 0);
    d3d8test::InjectFault(d3d8test::Fault::Reset);
    ASSERT_EQ(device.BeginFrame(), S_OK);
    const auto calls = Record([&] { EXPECT_EQ(device.EndFrame(), D3DERR_INVALIDCALL); });
    ExpectStartingRenderStates(Only(calls, Op::SetRenderState));
}

TEST_F(RenderDeviceTest, LinearFilterIsSentOnlyOnChangeAndAppliedAgain) {
    ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
    // The first false matches the device default: nothing is sent.
    auto calls = Record([&] { device.SetLinearFilter(false); });
    EXPECT_TRUE(calls.empty());
    calls = Record([&] { device.SetLinearFilter(true); });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, Op::SetTextureStageState);
    EXPECT_EQ(calls[0].arg[1], D3DTSS_MINFILTER);
    EXPECT_EQ(calls[0].arg[2], D3DTEXF_LINEAR);
    EXPECT_EQ(calls[1].arg[1], D3DTSS_MAGFILTER);
    EXPECT_EQ(calls[1].arg[2], D3DTEXF_LINEAR);
    EXPECT_TRUE(Record([&] { device.SetLinearFilter(true); }).empty());

    // A reset brings the device back to point sampling; the setting is sent again.
    d3d8test::LoseDevice(g_Device, 0);
    device.BeginFrame();
    device.EndFrame();
    EXPECT_EQ(d3d8test::GetTextureStageState(g_Device, 0, D3DTSS_MINFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(d3d8test::GetTextureStageState(g_Device, 0, D3DTSS_MAGFILTER), D3DTEXF_LINEAR);

    // Without a device the value is kept, and a new device receives it.
    device.ReleaseDevice();
    device.SetLinearFilter(false);
    EXPECT_FALSE(device.m_bLinearFilter);
    device.SetLinearFilter(true);
    ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
    EXPECT_EQ(d3d8test::GetTextureStageState(g_Device, 0, D3DTSS_MINFILTER), D3DTEXF_LINEAR);
}

TEST_F(RenderDeviceTest, NewDeviceForgetsTheBindingCaches) {
    ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
    SetVertexFormat(FVF_COLORVERTEX);
    g_DrawModeValid = true;
    device.ReleaseDevice();
    ASSERT_EQ(device.SetMode(window, 64, 64, false), S_OK);
    EXPECT_EQ(g_CurFVF, 0u);
    EXPECT_EQ(g_CurTexture, nullptr);
    EXPECT_FALSE(g_DrawModeValid);
    const auto calls = Record([&] { SetVertexFormat(FVF_COLORVERTEX); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(d3d8test::GetVertexShader(g_Device), FVF_COLORVERTEX);
}

}  // namespace
