// The display object's text operations: strings by pixel size, wrapping,
// measuring, aligned boxes, marked-up boxes, text colours and font family.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "device/DeviceState.h"
#include "device/ModuleLog.h"
#include "display/CDisplayDXD3D8.h"
#include "text/GlyphCache.h"
#include "text/TextLayout.h"

namespace {

// The colour index or family a markup code addresses, if any.
bool ValidColorIndex(int index) { return index >= 0 && index <= 9; }
bool ValidFamily(int family) { return family == 0 || family == 1; }

// What the DrawString calls of a box answered: a box none of whose text
// could be drawn (no screen, no font open for it) answers 0, as one with
// nothing to draw does.
struct TextOutcome {
    bool tried = false;
    bool drawn = false;
    void Add(int answer) {
        tried = true;
        drawn = drawn || answer == 0;
    }
    bool NothingCouldBeDrawn() const { return tried && !drawn; }
};

// Scratch for the runs of marked-up text handed to DrawString; keeps its capacity.
std::string g_MarkupRun;

// Applies code i of the markup table: a colour code picks the text colour
// marked-up text is drawn in; a font code changes the display's font family.
// Codes that address no colour or family are skipped.
void ApplyMarkupCode(int i) {
    const int code = g_MarkupCode[static_cast<size_t>(i)];
    const int kind = code >> 8;
    const int value = code & 0xFF;
    if (kind == 0) {
        if (ValidColorIndex(value)) {
            g_ColorIndex = value;
        }
    } else if (kind == 1) {
        if (g_Display != nullptr && ValidFamily(value)) {
            g_Display->SetFontFamily(value);
        }
    }
}

}  // namespace

void CDisplayDXD3D8::OpenFonts() {
    m_smallFonts[0].Open(0, 512, &g_FontTable[0]);
    m_largeFonts[0].Open(0, 512, &g_FontTable[1]);
    m_smallFonts[1].Open(1, 512, &g_FontTable[3]);
    m_largeFonts[1].Open(1, 512, &g_FontTable[4]);
    m_bFontsOpened = true;
    m_bToldNoScreen = false;
    for (auto& told : m_bToldFontClosed) {
        told[0] = told[1] = false;
    }
}

bool CDisplayDXD3D8::CanDrawText(int size, int family) {
    if (!m_bFontsOpened || g_Device == nullptr) {
        if (!m_bToldNoScreen) {
            m_bToldNoScreen = true;
            ModuleLog("text not drawn: there is no screen (CreateScreen has not opened one, or CloseScreen "
                      "closed it)");
        }
        return false;
    }
    if (FontFor(size, family).IsOpen()) {
        return true;
    }
    bool& told = m_bToldFontClosed[size < 16 ? 0 : 1][family];
    if (!told) {
        told = true;
        // The font table's row of that font, its name with the separator used here.
        std::string name = g_FontTable[(size < 16 ? 0 : 1) + 3 * family].pszFileName;
        std::replace(name.begin(), name.end(), '\\', '/');
        ModuleLog("text not drawn: the %d-pixel font of family %d (%s) is not open", size < 16 ? 12 : 16, family,
                  name.c_str());
    }
    return false;
}

void CDisplayDXD3D8::ReleaseFontPages() { ReleaseGlyphPages(); }

int CDisplayDXD3D8::DrawString(int x, int y, const char* text, D3DCOLOR color, int size) {
    if (!CanDrawText(size, m_nFontFamily)) {
        return 1;
    }
    if (size < 16) {
        return m_smallFonts[m_nFontFamily].RenderText(static_cast<float>(x), static_cast<float>(y), text, color,
                                                      static_cast<float>(size) * 0.083333336f);
    }
    return m_largeFonts[m_nFontFamily].RenderText(static_cast<float>(x), static_cast<float>(y), text, color,
                                                  static_cast<float>(size) * 0.0625f);
}

int CDisplayDXD3D8::WrapText(const char* text, int width, int size, int spacing) {
    return WrapLines(text, width, size, spacing);
}

int CDisplayDXD3D8::MeasureText(const char* text, int size, int spacing, int* width, int* height) {
    // Sizes the wrap refuses (below 2, pitch not positive) measure as nothing.
    bool wrapped = false;
    const int blockHeight = WrapLines(text, 9999, size, spacing, &wrapped);
    int longest = 0;
    for (int i = 0; wrapped && i < g_TextLines.Count(); ++i) {
        longest = g_TextLines.Length(i) > longest ? g_TextLines.Length(i) : longest;
    }
    const int measured = SatInt(static_cast<long long>(longest) * size / 2);
    if (height != nullptr) {
        *height = blockHeight;
    }
    if (width != nullptr) {
        *width = measured;
    }
    return measured;
}

int CDisplayDXD3D8::DrawTextBox(int x, int y, int width, int height, const char* text, int size, int spacing,
                                D3DCOLOR color, int flags) {
    if (WrapLines(text, width, size, spacing) == 0) {
        return 0;
    }
    const BlockGeometry block(width, height, size, spacing, flags);
    TextOutcome outcome;
    for (int i = 0; i < block.count; ++i) {
        if (block.Visible(i)) {
            outcome.Add(DrawString(SatAdd(x, block.HorizontalOffset(i)), SatAdd(y, block.RowOffset(i)),
                                   g_TextLines.Line(i), color, size));
        }
    }
    if (outcome.NothingCouldBeDrawn()) {
        return 0;
    }
    return block.BlockHeight();
}

void CDisplayDXD3D8::ParseMarkup(const char* source, char* plain) {
    if (plain == nullptr) {
        return;
    }
    ParseMarkupText(source, plain);
}

int CDisplayDXD3D8::DrawMarkupBox(int x, int y, int width, int height, const char* text, int size, int spacing,
                                  int flags) {
    const size_t sourceLength = text != nullptr ? std::strlen(text) : 0;
    try {
        g_MarkupText.resize(sourceLength + 1);
        // A run never holds more than the plain text: it grows no further below.
        g_MarkupRun.reserve(sourceLength + 1);
    } catch (const std::bad_alloc&) {
        return 0;  // no memory for the text: nothing is drawn
    }
    const int plain = ParseMarkupText(text, g_MarkupText.data());
    if (plain < 0) {
        return 0;
    }
    g_MarkupText.resize(static_cast<size_t>(plain));
    if (WrapLines(g_MarkupText.c_str(), width, size, spacing) == 0) {
        return 0;
    }
    const int saved = m_nFontFamily;
    const BlockGeometry block(width, height, size, spacing, flags);
    const int half = size / 2;
    const size_t plainLength = g_MarkupText.size();
    size_t pos = 0;  // position in the plain text
    int ci = 0;      // next markup code
    TextOutcome outcome;
    for (int i = 0; i < block.count; ++i) {
        const bool visible = block.Visible(i);
        const int left = SatAdd(x, block.HorizontalOffset(i));
        const int top = SatAdd(y, block.RowOffset(i));
        const int lineLength = g_TextLines.Length(i);
        int drawn = 0;  // bytes of this line already drawn
        g_MarkupRun.clear();
        while (drawn + static_cast<int>(g_MarkupRun.size()) < lineLength) {
            if (static_cast<int>(pos) == g_MarkupPos[static_cast<size_t>(ci)]) {
                // A code stands here: draw what is pending in the colour so far, then apply it.
                if (visible) {
                    outcome.Add(DrawString(SatAdd(left, SatMul(half, drawn)), top, g_MarkupRun.c_str(),
                                           m_dwTextColor[g_ColorIndex], size));
                }
                drawn += static_cast<int>(g_MarkupRun.size());
                g_MarkupRun.clear();
                ApplyMarkupCode(ci);
                ++ci;
            } else if (pos >= plainLength) {
                break;
            } else if (g_MarkupText[pos] == '\n') {
                ++pos;
            } else {
                g_MarkupRun.push_back(g_MarkupText[pos]);
                ++pos;
            }
        }
        if (visible) {
            outcome.Add(DrawString(SatAdd(left, SatMul(half, drawn)), top, g_MarkupRun.c_str(),
                                   m_dwTextColor[g_ColorIndex], size));
        }
    }
    m_nFontFamily = saved;
    return outcome.NothingCouldBeDrawn() ? 0 : block.BlockHeight();
}

D3DCOLOR CDisplayDXD3D8::SetTextColor(int index, D3DCOLOR color) {
    if (!ValidColorIndex(index)) {
        return 0;
    }
    const D3DCOLOR previous = m_dwTextColor[index];
    m_dwTextColor[index] = color;
    return previous;
}

D3DCOLOR CDisplayDXD3D8::GetTextColor(int index) { return ValidColorIndex(index) ? m_dwTextColor[index] : 0; }

int CDisplayDXD3D8::SetFontFamily(int family) {
    const int previous = m_nFontFamily;
    if (ValidFamily(family)) {
        m_nFontFamily = family;
    }
    return previous;
}
