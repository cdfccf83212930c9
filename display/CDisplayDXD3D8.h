// The display object: the one implementation of IDisplay. Each operation
// answers from its own members or forwards to the device holder, the draw
// state and primitives, the image table or the text code.
#pragma once
#include <display/IDisplay.h>
#include "device/CRenderDevice.h"
// Fonts
#include "text/BitmapFont.h"

class CDisplayDXD3D8 : public IDisplay {
public:
    CDisplayDXD3D8();
    virtual ~CDisplayDXD3D8();

    int IsScreenFlagged() override;
    unsigned short GetScreenWidth() override;
    unsigned short GetScreenHeight() override;
    HRESULT CreateScreen(HWND window, int sizeCode) override;
    HRESULT CreateScreenFlagged(HWND window, int sizeCode) override;
    HRESULT Reserved5() override;
    HRESULT CloseScreen() override;
    HRESULT Reserved7() override;
    HRESULT ClearScreen(D3DCOLOR color) override;
    HRESULT BeginScreen() override;
    HRESULT EndScreen() override;
    int CreateImageFromBuffer(const ImageBuffer* buffer) override;
    int CreateBlankImage(int width, int height, int format) override;
    void UpdateImage(int image, int x, int y, const ImageBuffer* buffer) override;
    void ReleaseImage(int image) override;
    int GetImageWidth(int image) override;
    int GetImageHeight(int image) override;
    void DrawImage(int x, int y, int image, DWORD flags, D3DCOLOR color) override;
    void SetOrigin(float x, float y) override;
    void SetScale(float x, float y) override;
    void SetRotation(float degrees) override;
    HRESULT Reserved21(int a, int b, int c, int d) override;
    HRESULT Reserved22(int a, int b, int c, int d) override;
    bool SetLinearFilter(bool linear) override;
    void SetClipRect(int x, int y, int width, int height) override;
    void GetClipRect(int* x, int* y, int* width, int* height) override;
    bool EnableClip(bool enable) override;
    bool IsClipEnabled() override;
    void Reserved28(int a) override;
    HRESULT DrawPoint(int x, int y, D3DCOLOR color) override;
    HRESULT DrawLine(int x1, int y1, int x2, int y2, D3DCOLOR color) override;
    HRESULT DrawPolygon(int count, const float* points, const D3DCOLOR& color) override;
    HRESULT FillPolygon(int count, const float* points, D3DCOLOR color) override;
    HRESULT FillRect(int x, int y, int width, int height, D3DCOLOR color) override;
    HRESULT DrawRect(int x, int y, int width, int height, D3DCOLOR color) override;
    int DrawString(int x, int y, const char* text, D3DCOLOR color, int size) override;
    int DrawTextBox(int x, int y, int width, int height, const char* text, int size, int spacing,
                    D3DCOLOR color, int flags) override;
    int DrawMarkupBox(int x, int y, int width, int height, const char* text, int size, int spacing,
                      int flags) override;
    D3DCOLOR SetTextColor(int index, D3DCOLOR color) override;
    int SetFontFamily(int family) override;
    void ParseMarkup(const char* source, char* plain) override;
    int MeasureText(const char* text, int size, int spacing, int* width, int* height) override;
    int WrapText(const char* text, int width, int size, int spacing) override;
    D3DCOLOR GetTextColor(int index) override;
    void Reserved44(int a, int b, int c) override;
    HRESULT Reserved45(int a, int b, int c, int d) override;
    HRESULT Reserved46(int a, int b, int c) override;

    // Members in the order of construction.
    CBitmapFont m_smallFonts[2];  // 12-pixel fonts; index = font family
    CBitmapFont m_largeFonts[2];  // 16-pixel fonts; index = font family
    CRenderDevice m_device;
    D3DCOLOR m_dwTextColor[10];
    int m_nFontFamily;

private:
    HRESULT OpenScreen(HWND window, int sizeCode, bool screenFlag);
    // Defined with the image operations: frees every image (CloseScreen).
    void ReleaseAllImages();
    // Defined with the text operations: opens the four fonts (CreateScreen)
    // and frees the glyph pages that belong to the device (CloseScreen).
    void OpenFonts();
    void ReleaseFontPages();
    // Defined with the text operations: the font text of `size` is drawn in
    // for a family, and whether text in it can be drawn now. The log hook
    // hears why not (no screen, the font not open) once per cause until the
    // screen is opened again.
    CBitmapFont& FontFor(int size, int family) { return size < 16 ? m_smallFonts[family] : m_largeFonts[family]; }
    bool CanDrawText(int size, int family);

    bool m_bFontsOpened = false;          // a screen was opened (the fonts with it)
    bool m_bToldNoScreen = false;         // reported since the last screen opening
    bool m_bToldFontClosed[2][2] = {};    // [12 or 16 pixels][family]: reported
};

// The display object made last; null before the first and after destruction.
extern CDisplayDXD3D8* g_Display;
