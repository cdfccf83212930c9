// Test builds only (never in the shipped DLL): the frame each Present shows.
// Under Wine the back buffer cannot be locked (the presentation parameters do
// not make it lockable) and the front buffer and window reads are black or a
// frame late, so just before each Present the back buffer is copied into a
// system-memory surface (GetBackBuffer, CreateImageSurface, CopyRects) and
// read from there. The device's Present slot is replaced to do it; the hook
// is installed by DisplayTestCaptureFrames once a screen is open.
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/DeviceState.h"

namespace {

using PresentFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice8*, const RECT*, const RECT*, HWND, const RGNDATA*);
constexpr int kPresentSlot = 15;  // IUnknown (3), then TestCooperativeLevel ... Reset, Present

PresentFn g_OriginalPresent = nullptr;
std::vector<uint32_t> g_Frame;
int g_FrameWidth = 0;
int g_FrameHeight = 0;
unsigned g_FrameCount = 0;

void CaptureBackBuffer(IDirect3DDevice8* device) {
    IDirect3DSurface8* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) {
        return;
    }
    D3DSURFACE_DESC desc{};
    IDirect3DSurface8* copy = nullptr;
    if (SUCCEEDED(back->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy)) &&
        SUCCEEDED(device->CopyRects(back, nullptr, 0, copy, nullptr))) {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            g_FrameWidth = static_cast<int>(desc.Width);
            g_FrameHeight = static_cast<int>(desc.Height);
            g_Frame.resize(static_cast<size_t>(g_FrameWidth) * g_FrameHeight);
            for (int y = 0; y < g_FrameHeight; ++y) {
                std::memcpy(&g_Frame[static_cast<size_t>(y) * g_FrameWidth],
                            static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                            static_cast<size_t>(g_FrameWidth) * 4);
            }
            ++g_FrameCount;
            copy->UnlockRect();
        }
    }
    if (copy != nullptr) {
        copy->Release();
    }
    back->Release();
}

HRESULT STDMETHODCALLTYPE CapturingPresent(IDirect3DDevice8* device, const RECT* source, const RECT* dest,
                                           HWND window, const RGNDATA* dirty) {
    CaptureBackBuffer(device);
    return g_OriginalPresent(device, source, dest, window, dirty);
}

}  // namespace

// Installs the capture on the open screen's device (every device of the
// process shares its dispatch table, so once is enough); false without one.
extern "C" int DisplayTestCaptureFrames() {
    if (g_Device == nullptr) {
        return 0;
    }
    void** slots = *reinterpret_cast<void***>(g_Device);
    if (slots[kPresentSlot] == reinterpret_cast<void*>(&CapturingPresent)) {
        return 1;
    }
    DWORD old = 0;
    if (!VirtualProtect(&slots[kPresentSlot], sizeof(void*), PAGE_READWRITE, &old)) {
        return 0;
    }
    g_OriginalPresent = reinterpret_cast<PresentFn>(slots[kPresentSlot]);
    slots[kPresentSlot] = reinterpret_cast<void*>(&CapturingPresent);
    VirtualProtect(&slots[kPresentSlot], sizeof(void*), old, &old);
    return 1;
}

// The last frame presented (X8R8G8B8, top row first, width * 4 bytes a row);
// null before the first. `count` is how many frames have been captured.
extern "C" const uint32_t* DisplayTestFrame(int* width, int* height, unsigned* count) {
    *width = g_FrameWidth;
    *height = g_FrameHeight;
    *count = g_FrameCount;
    return g_Frame.empty() ? nullptr : g_Frame.data();
}
