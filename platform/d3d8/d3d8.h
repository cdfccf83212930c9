// Our software stand-in for the subset of Direct3D 8 the display module uses.
// Written from the published constants and behaviour; it is a real renderer
// that rasterizes into a back buffer and presents into host windows.
#pragma once
#include <display/Types.h>
#include <stdint.h>

typedef int32_t LONG;
typedef int32_t INT;
typedef uint32_t ULONG;

struct RECT {
    LONG left, top, right, bottom;
};

// ---- Results -------------------------------------------------------------
#define D3D_OK ((HRESULT)0)
#define D3DERR_DEVICELOST ((HRESULT)0x88760868)
#define D3DERR_DEVICENOTRESET ((HRESULT)0x88760869)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086A)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086C)
#define D3DERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017C)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)

#define D3D_SDK_VERSION 220

// ---- Enumerations ----------------------------------------------------------
typedef DWORD D3DFORMAT;
#define D3DFMT_UNKNOWN 0u
#define D3DFMT_A8R8G8B8 21u
#define D3DFMT_X8R8G8B8 22u
#define D3DFMT_A1R5G5B5 25u
#define D3DFMT_A4R4G4B4 26u

typedef DWORD D3DDEVTYPE;
#define D3DDEVTYPE_HAL 1u

typedef DWORD D3DRESOURCETYPE;
#define D3DRTYPE_TEXTURE 3u

typedef DWORD D3DPOOL;
#define D3DPOOL_DEFAULT 0u
#define D3DPOOL_MANAGED 1u

typedef DWORD D3DPRIMITIVETYPE;
#define D3DPT_POINTLIST 1u
#define D3DPT_LINELIST 2u
#define D3DPT_LINESTRIP 3u
#define D3DPT_TRIANGLELIST 4u
#define D3DPT_TRIANGLESTRIP 5u
#define D3DPT_TRIANGLEFAN 6u

typedef DWORD D3DTRANSFORMSTATETYPE;
#define D3DTS_VIEW 2u
#define D3DTS_PROJECTION 3u
#define D3DTS_WORLD 256u

typedef DWORD D3DRENDERSTATETYPE;
#define D3DRS_ZENABLE 7u
#define D3DRS_ZWRITEENABLE 14u
#define D3DRS_LASTPIXEL 16u
#define D3DRS_SRCBLEND 19u
#define D3DRS_DESTBLEND 20u
#define D3DRS_CULLMODE 22u
#define D3DRS_ALPHABLENDENABLE 27u
#define D3DRS_TEXTUREFACTOR 60u
#define D3DRS_LIGHTING 137u
#define D3DRS_MAX 256u  // states at or above this are refused

typedef DWORD D3DTEXTURESTAGESTATETYPE;
#define D3DTSS_COLOROP 1u
#define D3DTSS_COLORARG1 2u
#define D3DTSS_COLORARG2 3u
#define D3DTSS_ALPHAOP 4u
#define D3DTSS_ALPHAARG1 5u
#define D3DTSS_ALPHAARG2 6u
#define D3DTSS_ADDRESSU 13u
#define D3DTSS_ADDRESSV 14u
#define D3DTSS_MAGFILTER 16u
#define D3DTSS_MINFILTER 17u
#define D3DTSS_MAX 32u  // stage states at or above this are refused
#define D3DTADDRESS_WRAP 1u
#define D3DTADDRESS_CLAMP 3u
#define D3D_MAX_STAGES 8u

#define D3DTOP_DISABLE 1u
#define D3DTOP_SELECTARG1 2u
#define D3DTOP_SELECTARG2 3u
#define D3DTOP_MODULATE 4u

#define D3DTA_DIFFUSE 0u
#define D3DTA_CURRENT 1u
#define D3DTA_TEXTURE 2u
#define D3DTA_TFACTOR 3u

#define D3DBLEND_ZERO 1u
#define D3DBLEND_ONE 2u
#define D3DBLEND_SRCCOLOR 3u
#define D3DBLEND_INVSRCCOLOR 4u
#define D3DBLEND_SRCALPHA 5u
#define D3DBLEND_INVSRCALPHA 6u

#define D3DTEXF_NONE 0u
#define D3DTEXF_POINT 1u
#define D3DTEXF_LINEAR 2u

#define D3DCULL_NONE 1u
#define D3DCULL_CW 2u
#define D3DCULL_CCW 3u

#define D3DCLEAR_TARGET 1u
#define D3DLOCK_NOSYSLOCK 0x800u
#define D3DSWAPEFFECT_DISCARD 1u

#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x10000u
#define D3DCREATE_PUREDEVICE 0x10u
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x20u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x40u

// Vertex formats: pre-transformed position, then a diffuse colour or one
// pair of texture coordinates.
#define D3DFVF_XYZRHW 0x004u
#define D3DFVF_DIFFUSE 0x040u
#define D3DFVF_TEX1 0x100u

// ---- Structures ------------------------------------------------------------
struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// The device capabilities the module reads, with room for the rest.
struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    DWORD Reserved[32];
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    DWORD MultiSampleType;
    DWORD SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

struct D3DMATRIX {
    float m[4][4];
};

struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

// Opaque region record of Present's dirty region (always null here).
struct RGNDATA;

// ---- Interfaces ------------------------------------------------------------
class IDirect3DDevice8;
class IDirect3DTexture8;

class IDirect3D8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice8** device) = 0;

protected:
    ~IDirect3D8() = default;
};

class IDirect3DDevice8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    // Bytes of texture memory not yet taken by textures of this adapter.
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) = 0;
    virtual HRESULT SetVertexShader(DWORD fvf) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) = 0;
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) = 0;

protected:
    ~IDirect3DDevice8() = default;
};

class IDirect3DTexture8 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;

protected:
    ~IDirect3DTexture8() = default;
};

// Makes the Direct3D object; null for any SDK version other than 220.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);

// The extension library's left-handed orthographic projection.
D3DMATRIX* D3DXMatrixOrthoLH(D3DMATRIX* out, float width, float height, float zNear, float zFar);
