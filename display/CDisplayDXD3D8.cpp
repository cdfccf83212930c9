// The display object: screen, frame, draw state and primitives. The image
// operations live in DisplayImages.cpp, the text operations in DisplayText.cpp.
#include "display/CDisplayDXD3D8.h"

#include "device/DeviceState.h"
#include "device/DrawState.h"
#include "device/Primitives.h"
#include "texture/HandleTable.h"

CDisplayDXD3D8* g_Display = nullptr;

namespace {
// Back-buffer side for a size code: the three presets, else a square of n.
void ScreenSizeForCode(int sizeCode, int& width, int& height) {
    switch (sizeCode) {
        case SCREEN_640x480: width = 640; height = 480; break;
        case SCREEN_800x600: width = 800; height = 600; break;
        case SCREEN_1024x768: width = 1024; height = 768; break;
        default: width = sizeCode; height = sizeCode; break;
    }
}
}  // namespace

CDisplayDXD3D8::CDisplayDXD3D8() : m_device(), m_nFontFamily(0) {
    for (D3DCOLOR& color : m_dwTextColor) {
        color = 0xFFFFFFFFu;
    }
}

// Members close their fonts; the device is released by CloseScreen, not here.
CDisplayDXD3D8::~CDisplayDXD3D8() = default;

int CDisplayDXD3D8::IsScreenFlagged() { return m_device.m_bScreenFlag ? 1 : 0; }
// No size is reported without a screen behind it (before CreateScreen, after CloseScreen).
unsigned short CDisplayDXD3D8::GetScreenWidth() {
    return g_Device != nullptr ? static_cast<unsigned short>(g_ScreenWidth & 0xFFFF) : 0;
}
unsigned short CDisplayDXD3D8::GetScreenHeight() {
    return g_Device != nullptr ? static_cast<unsigned short>(g_ScreenHeight & 0xFFFF) : 0;
}

HRESULT CDisplayDXD3D8::OpenScreen(HWND window, int sizeCode, bool screenFlag) {
    int width = 0;
    int height = 0;
    ScreenSizeForCode(sizeCode, width, height);
    // A screen opened over a working one gets a new device, made before the
    // old one goes: a refused call leaves the working screen, its images and
    // glyph pages as they were. Textures cannot move between devices, so
    // once the new device is in place the old device's images and glyph
    // pages go with it, as at CloseScreen (the fonts make new pages below).
    const bool replacing = g_Device != nullptr;
    const HRESULT result = m_device.SetMode(window, width, height, screenFlag);
    if (result >= 0) {
        if (replacing) {
            ReleaseAllImages();
            ReleaseFontPages();
        }
        g_ImageTable.ReportRefusalsAgain();
    }
    // The fonts are opened whatever the device set-up answered.
    OpenFonts();
    return result;
}

HRESULT CDisplayDXD3D8::CreateScreen(HWND window, int sizeCode) { return OpenScreen(window, sizeCode, false); }
HRESULT CDisplayDXD3D8::CreateScreenFlagged(HWND window, int sizeCode) { return OpenScreen(window, sizeCode, true); }

HRESULT CDisplayDXD3D8::Reserved5() { return E_NOTIMPL; }

HRESULT CDisplayDXD3D8::CloseScreen() {
    ReleaseAllImages();
    ReleaseFontPages();
    m_device.ReleaseDevice();
    return S_OK;
}

HRESULT CDisplayDXD3D8::Reserved7() { return E_NOTIMPL; }
HRESULT CDisplayDXD3D8::ClearScreen(D3DCOLOR color) { return m_device.ClearTarget(color); }
HRESULT CDisplayDXD3D8::BeginScreen() { return m_device.BeginFrame(); }
HRESULT CDisplayDXD3D8::EndScreen() { return m_device.EndFrame(); }

void CDisplayDXD3D8::SetOrigin(float x, float y) { ::SetOrigin(x, y); }
void CDisplayDXD3D8::SetScale(float x, float y) { ::SetScale(x, y); }
void CDisplayDXD3D8::SetRotation(float degrees) { ::SetRotation(degrees); }
HRESULT CDisplayDXD3D8::Reserved21(int, int, int, int) { return S_OK; }
HRESULT CDisplayDXD3D8::Reserved22(int, int, int, int) { return S_OK; }

bool CDisplayDXD3D8::SetLinearFilter(bool linear) {
    m_device.SetLinearFilter(linear);
    return true;
}

void CDisplayDXD3D8::SetClipRect(int x, int y, int width, int height) { ::SetClipRect(x, y, width, height); }
void CDisplayDXD3D8::GetClipRect(int* x, int* y, int* width, int* height) { ::GetClipRect(x, y, width, height); }
bool CDisplayDXD3D8::EnableClip(bool enable) { return ::EnableClip(enable); }
bool CDisplayDXD3D8::IsClipEnabled() { return ::IsClipEnabled(); }
void CDisplayDXD3D8::Reserved28(int) {}

HRESULT CDisplayDXD3D8::DrawPoint(int x, int y, D3DCOLOR color) { return ::DrawPoint(x, y, color); }
HRESULT CDisplayDXD3D8::DrawLine(int x1, int y1, int x2, int y2, D3DCOLOR color) {
    return ::DrawLine(x1, y1, x2, y2, color);
}
HRESULT CDisplayDXD3D8::DrawPolygon(int count, const float* points, const D3DCOLOR& color) {
    return ::DrawPolygon(count, points, color);
}
HRESULT CDisplayDXD3D8::FillPolygon(int count, const float* points, D3DCOLOR color) {
    return ::FillPolygon(count, points, color);
}
HRESULT CDisplayDXD3D8::FillRect(int x, int y, int width, int height, D3DCOLOR color) {
    return ::FillRect(x, y, width, height, color);
}
HRESULT CDisplayDXD3D8::DrawRect(int x, int y, int width, int height, D3DCOLOR color) {
    return ::DrawRect(x, y, width, height, color);
}

void CDisplayDXD3D8::Reserved44(int, int, int) {}
HRESULT CDisplayDXD3D8::Reserved45(int, int, int, int) { return S_OK; }
HRESULT CDisplayDXD3D8::Reserved46(int, int, int) { return S_OK; }
