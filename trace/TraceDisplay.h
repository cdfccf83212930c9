// The display object a recording host gets: every operation of the
// interface, in its slot, forwarded to the real module's object and written
// to the trace with its arguments and result.
#pragma once
#include <display/IDisplay.h>

#include "trace/ModuleExports.h"

namespace trace {

class TraceDisplay final : public IDisplay {
public:
    TraceDisplay(IDisplay* real, const ModuleExports* module) : m_real(real), m_module(module) {}
    IDisplay* Real() const { return m_real; }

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
    int DrawTextBox(int x, int y, int width, int height, const char* text, int size, int spacing, D3DCOLOR color,
                    int flags) override;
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

private:
    HRESULT OpenScreen(int slot, HWND window, int sizeCode);

    IDisplay* m_real;
    const ModuleExports* m_module;
    HWND m_window = nullptr;  // the window of the last CreateScreen, whose frames are hashed
};

}  // namespace trace
