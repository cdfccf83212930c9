// The display object's text operations.
// Placeholder until text lands: answers as for a font that is not open.
#include "display/CDisplayDXD3D8.h"

void CDisplayDXD3D8::OpenFonts() {}
void CDisplayDXD3D8::ReleaseFontPages() {}
int CDisplayDXD3D8::DrawString(int, int, const char*, D3DCOLOR, int) { return 1; }
int CDisplayDXD3D8::DrawTextBox(int, int, int, int, const char*, int, int, D3DCOLOR, int) { return 0; }
int CDisplayDXD3D8::DrawMarkupBox(int, int, int, int, const char*, int, int, int) { return 0; }
D3DCOLOR CDisplayDXD3D8::SetTextColor(int index, D3DCOLOR color) {
    if (index < 0 || index > 9) {
        return 0;
    }
    const D3DCOLOR previous = m_dwTextColor[index];
    m_dwTextColor[index] = color;
    return previous;
}
int CDisplayDXD3D8::SetFontFamily(int family) {
    const int previous = m_nFontFamily;
    if (family == 0 || family == 1) {
        m_nFontFamily = family;
    }
    return previous;
}
void CDisplayDXD3D8::ParseMarkup(const char* source, char* plain) {
    if (plain != nullptr) {
        plain[0] = '\0';
    }
    (void)source;
}
int CDisplayDXD3D8::MeasureText(const char*, int, int, int* width, int* height) {
    if (width != nullptr) {
        *width = 0;
    }
    if (height != nullptr) {
        *height = 0;
    }
    return 0;
}
int CDisplayDXD3D8::WrapText(const char*, int, int, int) { return 0; }
D3DCOLOR CDisplayDXD3D8::GetTextColor(int index) {
    if (index < 0 || index > 9) {
        return 0;
    }
    return m_dwTextColor[index];
}
