// The device's objects and frame: reference counts, creation checks, states
// and their defaults, scenes, Clear and Present, the lost-device sequence,
// Reset, fault injection and recording.
#include <cstring>
#include <functional>
#include <tuple>

#include "DeviceFixture.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

using DeviceObjectTest = DeviceTest;

D3DPRESENT_PARAMETERS Params(UINT w, UINT h, HWND window) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    return pp;
}

TEST_F(DeviceObjectTest, ReferencesKeepObjectsAliveUntilTheLastRelease) {
    EXPECT_EQ(d3d8test::LiveDirect3DObjects(), 1);
    EXPECT_EQ(d3d8test::LiveDevices(), 1);
    EXPECT_EQ(d3d8test::RefCount(d3d), 2u);  // ours and the device's
    EXPECT_EQ(d3d8test::RefCount(device), 1u);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    EXPECT_EQ(d3d8test::LiveTextures(), 1);
    EXPECT_EQ(d3d8test::RefCount(texture), 1u);
    EXPECT_EQ(d3d8test::RefCount(device), 2u);  // the texture holds its device
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    // Releasing the device first leaves it alive for the texture.
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(d3d8test::LiveDevices(), 1);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(d3d8test::LiveTextures(), 0);
    EXPECT_EQ(d3d8test::LiveDevices(), 0);
    device = nullptr;
    EXPECT_EQ(d3d8test::RefCount(d3d), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
    d3d = nullptr;
    EXPECT_EQ(d3d8test::LiveDirect3DObjects(), 0);
}

// A stage holds a reference on its texture: a texture released while bound
// lives on (so its address cannot be handed to a new texture) until it is
// replaced, unbound, or the device is reset or released.
TEST_F(DeviceObjectTest, ABoundTextureLivesUntilItsStageLetsGo) {
    enum class LetGo { Replace, Unbind, Reset, ReleaseDevice };
    for (LetGo letGo : {LetGo::Replace, LetGo::Unbind, LetGo::Reset, LetGo::ReleaseDevice}) {
        SCOPED_TRACE(static_cast<int>(letGo));
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::fill_n(static_cast<uint32_t*>(locked.pBits), 64, 0xFF112233u);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
        EXPECT_EQ(texture->Release(), 0u);
        EXPECT_EQ(d3d8test::LiveTextures(), 1);
        EXPECT_EQ(d3d8test::GetTexture(device), texture);
        // A texture made now cannot take the bound one's place.
        IDirect3DTexture8* other = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &other),
                  D3D_OK);
        EXPECT_NE(other, texture);
        // It still draws its texels.
        ASSERT_EQ(TexQuad(0, 0, 4, 4, 0, 0, 1, 1), D3D_OK);
        EXPECT_EQ(At(1, 1), 0xFF112233u);
        switch (letGo) {
            case LetGo::Replace:
                ASSERT_EQ(device->SetTexture(0, other), D3D_OK);
                break;
            case LetGo::Unbind:
                ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
                break;
            case LetGo::Reset: {
                D3DPRESENT_PARAMETERS pp = Params(width, height, window);
                ASSERT_EQ(device->Reset(&pp), D3D_OK);
                break;
            }
            case LetGo::ReleaseDevice:
                other->Release();
                other = nullptr;
                EXPECT_EQ(device->Release(), 0u);
                device = nullptr;
                EXPECT_EQ(d3d8test::LiveDevices(), 0);
                break;
        }
        if (other != nullptr) {
            EXPECT_EQ(d3d8test::LiveTextures(), 1);  // only `other`
            device->SetTexture(0, nullptr);
            other->Release();
        }
        EXPECT_EQ(d3d8test::LiveTextures(), 0);
        if (device == nullptr) {
            break;
        }
    }
}

TEST_F(DeviceObjectTest, Direct3DObjectAndAdapter) {
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
    EXPECT_EQ(Direct3DCreate8(221), nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_GT(mode.Width, 0u);
    EXPECT_LT(d3d->GetAdapterDisplayMode(1, &mode), 0);
    D3DCAPS8 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    for (D3DFORMAT f : {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8}) {
        EXPECT_EQ(
            d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, f),
            D3D_OK);
    }
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_X8R8G8B8),
              D3DERR_NOTAVAILABLE);

    d3d8test::AdapterProfile profile;
    profile.maxTextureWidth = 256;
    profile.maxTextureHeight = 128;
    profile.acceptA4R4G4B4 = false;
    profile.hwTransform = false;
    d3d8test::SetAdapterProfile(profile);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 256u);
    EXPECT_EQ(caps.MaxTextureHeight, 128u);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_A4R4G4B4),
              D3DERR_NOTAVAILABLE);
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(512, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
}

TEST_F(DeviceObjectTest, CreateDeviceRefusesBadArguments) {
    D3DPRESENT_PARAMETERS pp = Params(32, 32, nullptr);
    IDirect3DDevice8* other = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &other), D3DERR_INVALIDCALL);
    pp = Params(0, 32, window);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, &other), D3DERR_INVALIDCALL);
    pp = Params(32, 32, window);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, nullptr, &other), D3DERR_INVALIDCALL);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(d3d8test::LiveDevices(), 1);
    // A device window in the parameters is enough.
    pp = Params(32, 16, window);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x50, &pp, &other), D3D_OK);
    EXPECT_EQ(d3d8test::GetBehaviorFlags(other), 0x50u);
    int w = 0, h = 0, pitch = 0;
    ASSERT_NE(d3d8test::BackBuffer(other, &w, &h, &pitch), nullptr);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(pitch, 128);
    other->Release();
}

void ExpectDefaults(IDirect3DDevice8* device) {
    const std::pair<DWORD, DWORD> states[] = {{D3DRS_ALPHABLENDENABLE, FALSE},
                                              {D3DRS_SRCBLEND, D3DBLEND_ONE},
                                              {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                                              {D3DRS_CULLMODE, D3DCULL_CCW},
                                              {D3DRS_LASTPIXEL, TRUE},
                                              {D3DRS_ZENABLE, FALSE},
                                              {D3DRS_ZWRITEENABLE, TRUE},
                                              {D3DRS_LIGHTING, TRUE},
                                              {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
                                              {100, 0}};
    for (const auto& [state, value] : states) {
        EXPECT_EQ(d3d8test::GetRenderState(device, state), value) << "render state " << state;
    }
    const std::pair<DWORD, DWORD> stage0[] = {
        {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {D3DTSS_COLORARG2, D3DTA_CURRENT}, {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
        {D3DTSS_MAGFILTER, D3DTEXF_POINT}, {D3DTSS_MINFILTER, D3DTEXF_POINT}};
    for (const auto& [type, value] : stage0) {
        EXPECT_EQ(d3d8test::GetTextureStageState(device, 0, type), value) << "stage state " << type;
    }
    for (DWORD stage = 1; stage < 8; ++stage) {
        EXPECT_EQ(d3d8test::GetTextureStageState(device, stage, D3DTSS_COLOROP), D3DTOP_DISABLE);
        EXPECT_EQ(d3d8test::GetTextureStageState(device, stage, D3DTSS_ALPHAOP), D3DTOP_DISABLE);
    }
    EXPECT_EQ(d3d8test::GetTexture(device), nullptr);
    EXPECT_EQ(d3d8test::GetVertexShader(device), 0u);
    EXPECT_FALSE(d3d8test::InScene(device));
}

TEST_F(DeviceObjectTest, StatesStartAtTheirDefaultsAndHoldWhatIsSet) {
    ExpectDefaults(device);
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(200), 77), D3D_OK);
    EXPECT_EQ(d3d8test::GetRenderState(device, static_cast<D3DRENDERSTATETYPE>(200)), 77u);
    EXPECT_EQ(device->SetRenderState(D3DRS_MAX, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(3, static_cast<D3DTEXTURESTAGESTATETYPE>(20), 9),
              D3D_OK);
    EXPECT_EQ(d3d8test::GetTextureStageState(device, 3, static_cast<D3DTEXTURESTAGESTATETYPE>(20)),
              9u);
    EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_MAX, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetVertexShader(0x44), D3D_OK);
    EXPECT_EQ(d3d8test::GetVertexShader(device), 0x44u);
    D3DMATRIX m{};
    EXPECT_EQ(device->SetTransform(D3DTS_PROJECTION, &m), D3D_OK);
    EXPECT_EQ(device->SetTransform(D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceObjectTest, ScenesNestNot) {
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_TRUE(d3d8test::InScene(device));
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(DeviceObjectTest, DrawPrimitiveRefusesBadCallsAndDrawsNothing) {
    Fill(kBlack);
    const ColorVertex v[4] = {{0, 8, 1, 1, 0xFFFFFFFFu},
                              {0, 0, 1, 1, 0xFFFFFFFFu},
                              {8, 8, 1, 1, 0xFFFFFFFFu},
                              {8, 0, 1, 1, 0xFFFFFFFFu}};
    // Vertex shader 0.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 20), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, v, 20), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, 20), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 16), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(9), 2, v, 20),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetVertexShader(D3DFVF_DIFFUSE), D3DERR_INVALIDCALL);
    EXPECT_EQ(Count(kBlack), width * height);
    // Drawn outside a scene all the same: Direct3D 8 neither refuses nor
    // drops a draw (or a clear) made outside BeginScene ... EndScene.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 20), D3D_OK);
    EXPECT_EQ(Count(0xFFFFFFFFu), 64);
}

TEST_F(DeviceObjectTest, ClearAndPresentHandTheFrameToTheWindow) {
    Fill(0x00336699u);
    EXPECT_EQ(At(5, 5), 0xFF336699u);  // the X byte is always set
    EXPECT_EQ(HostWindowPresentCount(window), 0u);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(HostWindowPresentCount(window), 1u);
    int w = 0, h = 0, pitch = 0;
    const uint32_t* pixels = HostWindowPixels(window, &w, &h, &pitch);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(pixels[10 * (pitch / 4) + 3], 0xFF336699u);
    // The frame is handed over, not copied: the next frame is drawn into
    // another buffer, and the window's frame stays as it was presented.
    Fill(0xFF102030u);
    EXPECT_EQ(HostWindowPixels(window, &w, &h, &pitch), pixels);
    EXPECT_EQ(pixels[10 * (pitch / 4) + 3], 0xFF336699u);
    // An override window gets the frame.
    HWND other = HostWindowCreateOffscreen(8, 8);
    ASSERT_EQ(device->Present(nullptr, nullptr, other, nullptr), D3D_OK);
    EXPECT_EQ(HostWindowPresentCount(other), 1u);
    EXPECT_EQ(HostWindowPresentCount(window), 1u);
    const uint32_t* second = HostWindowPixels(other, &w, &h, &pitch);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(w, 64);  // the frame has the back buffer's size
    EXPECT_EQ(second[10 * (pitch / 4) + 3], 0xFF102030u);
    // Both windows still show their own frames while more are drawn, and a
    // frame outlives the device that drew it.
    Fill(0xFF405060u);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(second[10 * (pitch / 4) + 3], 0xFF102030u);
    EXPECT_EQ(HostWindowPixels(window, &w, &h, &pitch)[0], 0xFF405060u);
    device->Release();
    device = nullptr;
    EXPECT_EQ(HostWindowPixels(other, &w, &h, &pitch)[0], 0xFF102030u);
    EXPECT_EQ(HostWindowPixels(window, &w, &h, &pitch)[0], 0xFF405060u);
    HostWindowDestroy(other);
}

TEST_F(DeviceObjectTest, LostDeviceSequence) {
    Fill(0xFF0000FFu);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    d3d8test::LoseDevice(device, 2);
    EXPECT_EQ(device->Present(nullptr, nullptr, window, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(HostWindowPresentCount(window), 0u);
    // Draws and clears are ignored but succeed.
    SetBlend(false);
    EXPECT_EQ(FillQuad(0, 0, 8, 8, 0xFFFF0000u), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(At(1, 1), 0xFF0000FFu);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS pp = Params(40, 30, window);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, window, nullptr), D3D_OK);
    EXPECT_EQ(HostWindowPresentCount(window), 1u);
}

TEST_F(DeviceObjectTest, ResetRestoresDefaultsResizesAndKeepsTexels) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<uint16_t*>(locked.pBits)[0] = 0xF0A5;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    SetBlend(true, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTexture(0, texture);
    device->SetVertexShader(0x104);
    device->BeginScene();
    Fill(0xFFFFFFFFu);
    D3DPRESENT_PARAMETERS pp = Params(20, 10, window);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    ExpectDefaults(device);
    int w = 0, h = 0, pitch = 0;
    d3d8test::BackBuffer(device, &w, &h, &pitch);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    height = 10;
    width = 20;
    EXPECT_EQ(Count(kBlack), 200);
    d3d8test::TextureInfo info = d3d8test::GetTextureInfo(texture);
    uint16_t first = 0;
    std::memcpy(&first, info.bits, 2);
    EXPECT_EQ(first, 0xF0A5);
    // And the texels still draw.
    device->SetTexture(0, texture);
    ASSERT_EQ(TexQuad(0, 0, 4, 4, 0, 0, 1, 1), D3D_OK);
    EXPECT_EQ(At(0, 0), 0xFF00AA55u);
    texture->Release();
    EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceObjectTest, TextureCreationAndLockingRules) {
    IDirect3DTexture8* t = nullptr;
    // (width, height, levels, format, pool, accepted)
    const std::tuple<UINT, UINT, UINT, D3DFORMAT, D3DPOOL, bool> cases[] = {
        {1, 1, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, true},
        {2048, 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_DEFAULT, true},
        {3, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false},
        {0, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false},
        {4096, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false},
        {4, 4, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false},
        {4, 4, 1, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, false},
        {4, 4, 1, D3DFMT_A4R4G4B4, 7, false},
    };
    for (const auto& [w, h, levels, format, pool, ok] : cases) {
        EXPECT_EQ(device->CreateTexture(w, h, levels, 0, format, pool, &t),
                  ok ? D3D_OK : D3DERR_INVALIDCALL)
            << w << "x" << h << " levels " << levels << " format " << format;
        if (t != nullptr) {
            const d3d8test::TextureInfo info = d3d8test::GetTextureInfo(t);
            EXPECT_EQ(info.pitch, static_cast<int>(w * (format == D3DFMT_A8R8G8B8 ? 4 : 2)));
            t->Release();
            t = nullptr;
        }
    }
    ASSERT_EQ(device->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    const d3d8test::TextureInfo info = d3d8test::GetTextureInfo(t);
    for (int i = 0; i < 16 * 8 * 4; ++i) {
        ASSERT_EQ(info.bits[i], 0) << "content is zero at creation";
    }
    D3DLOCKED_RECT locked{};
    const RECT bad[] = {{-1, 0, 4, 4}, {0, 0, 17, 4}, {0, 0, 4, 9}, {4, 4, 4, 8}, {5, 2, 3, 4}};
    for (const RECT& r : bad) {
        EXPECT_EQ(t->LockRect(0, &locked, &r, 0), D3DERR_INVALIDCALL) << r.left << "," << r.top;
    }
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
    const RECT sub{3, 2, 7, 5};
    ASSERT_EQ(t->LockRect(0, &locked, &sub, D3DLOCK_NOSYSLOCK), D3D_OK);
    EXPECT_EQ(locked.Pitch, 64);
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits), info.bits + 2 * 64 + 3 * 4);
    EXPECT_TRUE(d3d8test::GetTextureInfo(t).locked);
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->UnlockRect(1), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    EXPECT_EQ(t->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    t->Release();
}

TEST_F(DeviceObjectTest, A16BitTextureShowsOnlyWhatWasUnlocked) {
    IDirect3DTexture8* t = MakeTexture(4, 4, D3DFMT_A1R5G5B5, std::vector<uint32_t>(16, 0xFC00));
    ASSERT_NE(t, nullptr);
    D3DLOCKED_RECT locked{};
    const RECT sub{1, 1, 3, 2};
    ASSERT_EQ(t->LockRect(0, &locked, &sub, 0), D3D_OK);
    static_cast<uint16_t*>(locked.pBits)[0] = 0x801F;  // blue at (1, 1)
    static_cast<uint16_t*>(locked.pBits)[1] = 0x83E0;  // green at (2, 1)
    SetBlend(false);
    device->SetTexture(0, t);
    ASSERT_EQ(TexQuad(0, 0, 4, 4, 0, 0, 1, 1), D3D_OK);
    EXPECT_EQ(At(1, 1), 0xFFFF0000u);  // still the old texel while locked
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    ASSERT_EQ(TexQuad(0, 0, 4, 4, 0, 0, 1, 1), D3D_OK);
    EXPECT_EQ(At(1, 1), 0xFF0000FFu);
    EXPECT_EQ(At(2, 1), 0xFF00FF00u);
    EXPECT_EQ(At(0, 0), 0xFFFF0000u);
    t->Release();
}

TEST_F(DeviceObjectTest, EveryInjectedFaultFailsItsCall) {
    using d3d8test::Fault;
    D3DDISPLAYMODE mode{};
    D3DCAPS8 caps{};
    IDirect3DTexture8* texture = nullptr;
    IDirect3DDevice8* other = nullptr;
    D3DPRESENT_PARAMETERS pp = Params(64, 64, window);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    // (fault, the call, its failure)
    const std::vector<std::tuple<Fault, std::function<HRESULT()>, HRESULT>> cases = {
        {Fault::Direct3DCreate8,
         [] {
             IDirect3D8* made = Direct3DCreate8(D3D_SDK_VERSION);
             if (made == nullptr)
                 return D3DERR_NOTAVAILABLE;
             made->Release();
             return D3D_OK;
         },
         D3DERR_NOTAVAILABLE},
        {Fault::GetAdapterDisplayMode, [&] { return d3d->GetAdapterDisplayMode(0, &mode); },
         D3DERR_NOTAVAILABLE},
        {Fault::AdapterGetDeviceCaps, [&] { return d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps); },
         D3DERR_NOTAVAILABLE},
        {Fault::CreateDevice,
         [&] {
             const HRESULT r = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, &other);
             if (other != nullptr)
                 other->Release();
             other = nullptr;
             return r;
         },
         D3DERR_NOTAVAILABLE},
        {Fault::DeviceGetDeviceCaps, [&] { return device->GetDeviceCaps(&caps); },
         D3DERR_INVALIDCALL},
        {Fault::CreateTexture,
         [&] {
             IDirect3DTexture8* made = nullptr;
             const HRESULT r =
                 device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made);
             if (made != nullptr)
                 made->Release();
             return r;
         },
         D3DERR_OUTOFVIDEOMEMORY},
        {Fault::LockRect,
         [&] {
             const HRESULT r = texture->LockRect(0, &locked, nullptr, 0);
             if (r == D3D_OK)
                 texture->UnlockRect(0);
             return r;
         },
         D3DERR_INVALIDCALL},
        {Fault::BeginScene,
         [&] {
             const HRESULT r = device->BeginScene();
             if (r == D3D_OK)
                 device->EndScene();
             return r;
         },
         D3DERR_INVALIDCALL},
        {Fault::EndScene,
         [&] {
             device->BeginScene();
             const HRESULT r = device->EndScene();
             if (r != D3D_OK) {
                 d3d8test::ClearFaults();
                 device->EndScene();
             }
             return r;
         },
         D3DERR_INVALIDCALL},
        {Fault::Present, [&] { return device->Present(nullptr, nullptr, nullptr, nullptr); },
         D3DERR_INVALIDCALL},
        {Fault::Reset, [&] { return device->Reset(&pp); }, D3DERR_INVALIDCALL},
    };
    for (const auto& [fault, call, failure] : cases) {
        const int index = static_cast<int>(fault);
        EXPECT_EQ(call(), D3D_OK) << "fault " << index;
        d3d8test::InjectFault(fault, 1);
        EXPECT_EQ(call(), failure) << "fault " << index << " once";
        EXPECT_EQ(call(), D3D_OK) << "fault " << index << " after the shot";
        d3d8test::InjectFault(fault, -1);
        if (fault != Fault::EndScene) {
            EXPECT_EQ(call(), failure) << "fault " << index << " persistent";
            EXPECT_EQ(call(), failure) << "fault " << index << " persistent";
        }
        d3d8test::ClearFaults();
        EXPECT_EQ(call(), D3D_OK) << "fault " << index << " cleared";
    }
    EXPECT_EQ(HostWindowPresentCount(window), 3u);
    EXPECT_EQ(d3d8test::LiveDevices(), 1);
    texture->Release();
}

TEST_F(DeviceObjectTest, AFailedResetStillRestoresStates) {
    SetBlend(true, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR);
    d3d8test::InjectFault(d3d8test::Fault::Reset);
    D3DPRESENT_PARAMETERS pp = Params(64, 64, window);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    ExpectDefaults(device);
}

TEST_F(DeviceObjectTest, RecordingKeepsCallsArgumentsAndVertexBytes) {
    d3d8test::StartRecording();
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    FillQuad(10, 20, 40, 60, 0x80FF0000u);
    device->BeginScene();
    device->EndScene();
    device->Present(nullptr, nullptr, window, nullptr);
    d3d8test::StopRecording();
    device->BeginScene();  // not recorded
    const std::vector<d3d8test::Call>& calls = d3d8test::Calls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].op, d3d8test::Op::SetRenderState);
    EXPECT_EQ(calls[0].arg[0], D3DRS_SRCBLEND);
    EXPECT_EQ(calls[0].arg[1], D3DBLEND_SRCALPHA);
    EXPECT_EQ(calls[1].op, d3d8test::Op::SetTexture);
    EXPECT_EQ(calls[2].op, d3d8test::Op::SetVertexShader);
    EXPECT_EQ(calls[2].arg[0], 0x44u);
    const d3d8test::Call& draw = calls[3];
    EXPECT_EQ(draw.op, d3d8test::Op::DrawPrimitiveUP);
    EXPECT_EQ(draw.arg[0], D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draw.arg[1], 2u);
    EXPECT_EQ(draw.arg[2], 20u);
    const std::vector<d3d8test::ColorVertexData> v = d3d8test::ColorVertices(draw);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[0].y, 60.0f);
    EXPECT_EQ(v[3].x, 40.0f);
    EXPECT_EQ(v[3].y, 20.0f);
    EXPECT_EQ(v[2].color, 0x80FF0000u);
    EXPECT_EQ(calls[6].op, d3d8test::Op::Present);
    EXPECT_EQ(calls[6].window, window);
    d3d8test::ClearCalls();
    EXPECT_TRUE(d3d8test::Calls().empty());
    device->EndScene();
}

}  // namespace
