// The device holder: set-up, frame, clear, lost-device reset and release.
#include "device/CRenderDevice.h"

#include "device/DeviceState.h"
#include "device/DrawState.h"
#include "device/ModuleLog.h"

namespace {
constexpr int kTextureSizeCap = 512;
}

CRenderDevice::CRenderDevice()
    : m_hWnd(nullptr), m_bScreenFlag(false), m_bLinearFilter(false), m_bLostReported(false) {
    g_LinearFilter = false;
    ResetClipState();
}

// Releasing the device is ReleaseDevice's job, never the destructor's.
CRenderDevice::~CRenderDevice() = default;

HRESULT CRenderDevice::SetMode(HWND window, int width, int height, bool screenFlag) {
    if (window == nullptr || width <= 0 || height <= 0) {
        return E_INVALIDARG;
    }
    // A refused set-up changes nothing: the values of the screen open
    // before (if any) come back, and its device stays in place.
    const int oldWidth = g_ScreenWidth;
    const int oldHeight = g_ScreenHeight;
    const HWND oldWindow = m_hWnd;
    const bool oldFlag = m_bScreenFlag;
    g_ScreenHeight = height;
    g_ScreenWidth = width;
    m_hWnd = window;
    m_bScreenFlag = screenFlag;
    const HRESULT result = InitDevice();
    if (result < 0) {
        g_ScreenWidth = oldWidth;
        g_ScreenHeight = oldHeight;
        m_hWnd = oldWindow;
        m_bScreenFlag = oldFlag;
        return result;
    }
    return S_OK;
}

HRESULT CRenderDevice::InitDevice() {
    // The new device is made before the old one is let go: a set-up that
    // fails leaves a working screen as it was. Once it succeeds, the old
    // device and Direct3D object are released so nothing leaks (textures of
    // the old device keep it alive until the caller frees them).
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (d3d == nullptr) {
        ModuleLog("device creation failed: Direct3DCreate8 returned null");
        return E_FAIL;
    }
    D3DDISPLAYMODE mode{};
    const HRESULT modeResult = d3d->GetAdapterDisplayMode(0, &mode);
    if (modeResult < 0) {
        ModuleLog("device creation failed: GetAdapterDisplayMode answered 0x%08X", static_cast<unsigned>(modeResult));
        d3d->Release();
        return E_FAIL;
    }
    D3DPRESENT_PARAMETERS parameters;
    BuildPresentParameters(mode.Format, parameters);

    // Hardware vertex processing when the adapter has it; software when it
    // lacks it or the query fails.
    D3DCAPS8 caps{};
    DWORD behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    if (d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps) >= 0 &&
        (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0) {
        behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    }
    IDirect3DDevice8* device = nullptr;
    const HRESULT created = d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, behavior, &parameters, &device);
    if (created < 0 || device == nullptr) {
        ModuleLog("device creation failed: CreateDevice answered 0x%08X for a %d x %d back buffer%s",
                  static_cast<unsigned>(created), g_ScreenWidth, g_ScreenHeight,
                  g_Device != nullptr ? "; the screen open before stays" : "");
        if (device != nullptr) {
            device->Release();
        }
        d3d->Release();
        return E_FAIL;
    }
    ReleaseDevice();
    m_bLostReported = false;
    g_D3D = d3d;
    g_Device = device;
    // A new device has nothing bound: forget what the caches say about the old one.
    ForgetDeviceCache();

    ApplyTransforms();
    ApplyRenderStates();
    ApplyFilter();

    if (g_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4) >= 0) {
        g_SupportA4R4G4B4 = true;
    }
    if (g_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5) >= 0) {
        g_SupportA1R5G5B5 = true;
    }
    if (g_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8) >= 0) {
        g_SupportA8R8G8B8 = true;
    }

    D3DCAPS8 deviceCaps{};
    if (g_Device->GetDeviceCaps(&deviceCaps) >= 0) {
        g_MaxTextureWidth = static_cast<int>(deviceCaps.MaxTextureWidth);
        g_MaxTextureHeight = static_cast<int>(deviceCaps.MaxTextureHeight);
    }
    if (static_cast<unsigned>(g_MaxTextureWidth) > static_cast<unsigned>(kTextureSizeCap)) {
        g_MaxTextureWidth = kTextureSizeCap;
    }
    if (static_cast<unsigned>(g_MaxTextureHeight) > static_cast<unsigned>(kTextureSizeCap)) {
        g_MaxTextureHeight = kTextureSizeCap;
    }
    return S_OK;
}

void CRenderDevice::BuildPresentParameters(D3DFORMAT desktopFormat, D3DPRESENT_PARAMETERS& parameters) const {
    parameters = D3DPRESENT_PARAMETERS{};
    parameters.BackBufferWidth = static_cast<UINT>(g_ScreenWidth);
    parameters.BackBufferHeight = static_cast<UINT>(g_ScreenHeight);
    parameters.BackBufferFormat = desktopFormat;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = m_hWnd;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = FALSE;
}

void CRenderDevice::ApplyTransforms() {
    D3DMATRIX projection;
    D3DXMatrixOrthoLH(&projection, static_cast<float>(g_ScreenWidth), static_cast<float>(g_ScreenHeight),
                      0.0f, 1.0f);
    g_Device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) {
        identity.m[i][i] = 1.0f;
    }
    g_Device->SetTransform(D3DTS_WORLD, &identity);
    g_Device->SetTransform(D3DTS_VIEW, &identity);
}

void CRenderDevice::ApplyRenderStates() {
    g_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    g_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    g_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    g_Device->SetRenderState(D3DRS_ZENABLE, FALSE);
    g_Device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    g_Device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// A fresh or reset device samples by point; a linear setting in force is sent
// again. Every texture is a tile whose block must not be left by any sample,
// so coordinates are clamped at the texture's edges (the padding beyond a
// smaller block repeats its edge texels).
void CRenderDevice::ApplyFilter() {
    g_Device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    g_Device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    if (m_bLinearFilter) {
        g_Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        g_Device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
}

HRESULT CRenderDevice::BeginFrame() {
    if (g_Device == nullptr) {
        return E_FAIL;
    }
    if (g_Device->BeginScene() < 0) {
        return E_FAIL;
    }
    g_InScene = true;
    return S_OK;
}

HRESULT CRenderDevice::ClearTarget(D3DCOLOR color) {
    if (g_Device == nullptr) {
        return E_FAIL;
    }
    return g_Device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
}

HRESULT CRenderDevice::EndFrame() {
    if (g_Device == nullptr) {
        return E_FAIL;
    }
    if (g_Device->EndScene() < 0) {
        return E_FAIL;
    }
    g_InScene = false;
    const HRESULT presented = g_Device->Present(nullptr, nullptr, m_hWnd, nullptr);
    if (presented >= 0) {
        return S_OK;
    }
    if (presented != D3DERR_DEVICELOST) {
        return E_FAIL;
    }
    if (!m_bLostReported) {
        ModuleLog("device lost: frames are not shown until it can be reset");
        m_bLostReported = true;
    }
    const HRESULT level = g_Device->TestCooperativeLevel();
    if (level == D3DERR_DEVICELOST) {
        return E_FAIL;
    }
    if (level != D3DERR_DEVICENOTRESET) {
        return S_OK;
    }
    D3DDISPLAYMODE mode{};
    if (g_D3D == nullptr || g_D3D->GetAdapterDisplayMode(0, &mode) < 0) {
        return E_FAIL;
    }
    D3DPRESENT_PARAMETERS parameters;
    BuildPresentParameters(mode.Format, parameters);
    const HRESULT reset = g_Device->Reset(&parameters);
    if (reset >= 0) {
        ModuleLog("device reset after a loss: render states restored");
        m_bLostReported = false;
    } else {
        ModuleLog("device reset after a loss failed: Reset answered 0x%08X", static_cast<unsigned>(reset));
    }

    // The device is back at its defaults whatever Reset answered.
    ApplyTransforms();
    ApplyRenderStates();
    g_CurTexture = nullptr;
    g_Device->SetTexture(0, nullptr);
    g_CurFVF = 0;
    g_Device->SetVertexShader(0);
    g_DrawModeValid = false;
    ApplyFilter();
    return reset;
}

HRESULT CRenderDevice::ReleaseDevice() {
    g_InScene = false;
    if (g_Device != nullptr) {
        g_Device->Release();
        g_Device = nullptr;
    }
    if (g_D3D != nullptr) {
        g_D3D->Release();
        g_D3D = nullptr;
    }
    return S_OK;
}

void CRenderDevice::SetLinearFilter(bool linear) {
    if (linear == m_bLinearFilter) {
        return;
    }
    m_bLinearFilter = linear;
    g_LinearFilter = linear;
    // Without a device the value is kept and applied when one is set up.
    if (g_Device == nullptr) {
        return;
    }
    const DWORD filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    g_Device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    g_Device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
}
