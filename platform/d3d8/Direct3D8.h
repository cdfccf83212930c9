// The Direct3D object: the default adapter's description and device creation.
#pragma once
#include "platform/d3d8/d3d8.h"

class Direct3D8 final : public IDirect3D8 {
public:
    Direct3D8();
    Direct3D8(const Direct3D8&) = delete;
    Direct3D8& operator=(const Direct3D8&) = delete;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override;

    ULONG RefCount() const { return m_refs; }

    // The capabilities of the default adapter under the current profile.
    static void FillCaps(D3DCAPS8* caps);
    // Whether the current profile accepts textures of `format`.
    static bool AcceptsTextureFormat(D3DFORMAT format);

private:
    ~Direct3D8();
    ULONG m_refs = 1;
};

// The desktop mode the default adapter reports.
constexpr UINT kDesktopWidth = 1920;
constexpr UINT kDesktopHeight = 1080;
