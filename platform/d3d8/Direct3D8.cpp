// The Direct3D object and the default adapter it describes.
#include "platform/d3d8/Direct3D8.h"

#include <cstring>
#include <new>

#include "platform/d3d8/Controls.h"
#include "platform/d3d8/Device.h"

using d3d8internal::Record;
using d3d8internal::Recording;
using d3d8internal::RecordSimple;
using d3d8internal::ShouldFail;
using d3d8test::Call;
using d3d8test::Fault;
using d3d8test::Op;

// Returns null for another SDK version, an injected fault or a failed allocation, and all three
// are recorded as D3DERR_NOTAVAILABLE. On success the object starts with one reference, which
// belongs to the caller.
IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    IDirect3D8* d3d = nullptr;
    if (sdkVersion == D3D_SDK_VERSION && !ShouldFail(Fault::Direct3DCreate8)) {
        d3d = new (std::nothrow) Direct3D8();
    }
    if (Recording()) {
        Call call{};
        call.op = Op::Direct3DCreate8;
        call.arg[0] = sdkVersion;
        call.result = d3d != nullptr ? D3D_OK : D3DERR_NOTAVAILABLE;
        call.object = d3d;
        Record(std::move(call));
    }
    return d3d;
}

// Paired with the count in the destructor, so the two balance once each object has been released.
Direct3D8::Direct3D8() {
    d3d8internal::CountCreated(d3d8internal::Kind::Direct3D);
}

Direct3D8::~Direct3D8() {
    d3d8internal::CountDestroyed(d3d8internal::Kind::Direct3D);
}

ULONG Direct3D8::AddRef() {
    return ++m_refs;
}

ULONG Direct3D8::Release() {
    // Kept in a local because the object may be gone by the time the value is returned.
    const ULONG left = --m_refs;
    // Recorded before the delete, with the remaining count carried in the result field.
    RecordSimple(Op::D3DRelease, {}, static_cast<HRESULT>(left));
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT Direct3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    HRESULT result = D3D_OK;
    // An injected fault takes precedence over the argument checks, here and in the other adapter
    // calls that can fail on request. On either failure `mode` is left untouched.
    if (ShouldFail(Fault::GetAdapterDisplayMode)) {
        result = D3DERR_NOTAVAILABLE;
    } else if (adapter != 0 || mode == nullptr) {
        result = D3DERR_INVALIDCALL;
    } else {
        mode->Width = kDesktopWidth;
        mode->Height = kDesktopHeight;
        mode->RefreshRate = 60;
        mode->Format = D3DFMT_X8R8G8B8;
    }
    RecordSimple(Op::GetAdapterDisplayMode, {adapter}, result);
    return result;
}

// The caller must pass a valid pointer; GetDeviceCaps checks it first.
void Direct3D8::FillCaps(D3DCAPS8* caps) {
    const d3d8test::AdapterProfile& profile = d3d8internal::Profile();
    // Clears the whole structure first, so a capability not set below reads as 0 rather than as
    // leftover memory.
    std::memset(caps, 0, sizeof(*caps));
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = 0;
    caps->DevCaps = profile.hwTransform ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
    caps->MaxTextureWidth = profile.maxTextureWidth;
    caps->MaxTextureHeight = profile.maxTextureHeight;
    caps->MaxTextureRepeat = 8192;
    caps->MaxTextureAspectRatio = 0;  // any aspect ratio
    caps->MaxVertexW = 1.0e10f;
}

// The answer follows the current profile at each call. A format outside these three is refused,
// X8R8G8B8 included, although that is the display format.
bool Direct3D8::AcceptsTextureFormat(D3DFORMAT format) {
    const d3d8test::AdapterProfile& profile = d3d8internal::Profile();
    switch (format) {
        case D3DFMT_A1R5G5B5:
            return profile.acceptA1R5G5B5;
        case D3DFMT_A4R4G4B4:
            return profile.acceptA4R4G4B4;
        case D3DFMT_A8R8G8B8:
            return profile.acceptA8R8G8B8;
        default:
            return false;
    }
}

HRESULT Direct3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    HRESULT result = D3D_OK;
    if (ShouldFail(Fault::AdapterGetDeviceCaps)) {
        result = D3DERR_NOTAVAILABLE;
    } else if (adapter != 0 || type != D3DDEVTYPE_HAL || caps == nullptr) {
        result = D3DERR_INVALIDCALL;
    } else {
        FillCaps(caps);
    }
    RecordSimple(Op::AdapterGetDeviceCaps, {adapter, type}, result);
    return result;
}

HRESULT Direct3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                     DWORD usage, D3DRESOURCETYPE resourceType,
                                     D3DFORMAT checkFormat) {
    // Starts from the refusal, so a combination not explicitly accepted is unavailable. A wrong
    // adapter or device type is an invalid call instead. For example, a nonzero usage on adapter 0
    // gives D3DERR_NOTAVAILABLE even for an accepted format.
    HRESULT result = D3DERR_NOTAVAILABLE;
    if (adapter != 0 || type != D3DDEVTYPE_HAL) {
        result = D3DERR_INVALIDCALL;
    } else if (adapterFormat == D3DFMT_X8R8G8B8 && usage == 0 && resourceType == D3DRTYPE_TEXTURE &&
               AcceptsTextureFormat(checkFormat)) {
        result = D3D_OK;
    }
    RecordSimple(Op::CheckDeviceFormat,
                 {adapter, type, adapterFormat, usage, resourceType, checkFormat}, result);
    return result;
}

// The new device takes its own reference on this object, so the caller may release the Direct3D
// object first. The device's initial reference goes to the caller through `device`.
HRESULT Direct3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                IDirect3DDevice8** device) {
    HRESULT result = D3D_OK;
    Device* created = nullptr;
    if (ShouldFail(Fault::CreateDevice)) {
        result = D3DERR_NOTAVAILABLE;
    } else if (adapter != 0 || type != D3DDEVTYPE_HAL || parameters == nullptr ||
               device == nullptr || parameters->BackBufferWidth == 0 ||
               parameters->BackBufferHeight == 0 ||
               (focusWindow == nullptr && parameters->hDeviceWindow == nullptr) ||
               !Device::ValidSize(*parameters)) {
        result = D3DERR_INVALIDCALL;
    } else {
        // The constructor reports missing memory by throwing. The exception is turned into a
        // result code here, so that it does not leave through the interface.
        try {
            created = new Device(this, focusWindow, behaviorFlags, *parameters);
            *device = created;
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        }
    }
    // On failure the caller's pointer is cleared, so it never keeps an old value. `device` itself
    // may be the null argument that caused the failure.
    if (result != D3D_OK && device != nullptr) {
        *device = nullptr;
    }
    if (Recording()) {
        Call call{};
        call.op = Op::CreateDevice;
        call.arg[0] = adapter;
        call.arg[1] = type;
        call.arg[2] = behaviorFlags;
        call.result = result;
        // Still null when creation failed, as the assignment is skipped if the constructor throws.
        call.object = created;
        call.window = focusWindow;
        // Invalid calls are recorded as well, so the parameters may be missing here.
        if (parameters != nullptr) {
            call.params = *parameters;
        }
        Record(std::move(call));
    }
    return result;
}
