// Font drawing: CBitmapFont draws a byte string of single-byte characters and
// double-byte GB2312/GBK characters at a position, in a colour and at a scale,
// from a font file's glyphs held in the glyph cache of its pixel size.
#pragma once
#include <display/Types.h>

#include "text/FontTable.h"
#include "text/GlyphCache.h"
#include "text/GlyphSource.h"

// The characters a string is laid out in at most: longer strings are drawn in
// runs of this many, each run looking all its glyphs up before drawing.
inline constexpr int MAX_GLYPHS = 256;

struct GlyphVertex {
    float x, y, z, u, v;  // u, v: fractions of the cache page
};
// Corners: top-left, top-right, bottom-right, bottom-left.
struct GlyphQuad {
    GlyphVertex corner[4];
};

// Per-call buffers, overwritten by every run any font lays out.
extern int g_GlyphCount;
extern int g_GlyphCodes[MAX_GLYPHS + 2];
extern GlyphCell* g_GlyphCells[MAX_GLYPHS];
extern GlyphQuad g_GlyphQuads[MAX_GLYPHS];

// Decodes up to MAX_GLYPHS characters of `text` into `codes` (then a 0): a
// byte below 0x81 is a code of its own; a byte from 0x81 is a lead byte
// forming lead * 256 + trail with the next; a lead byte before the end of the
// text becomes '#'. Sets g_GlyphCount and returns the count; `rest` (if
// given) receives where decoding stopped (the terminating zero unless the
// text had more characters).
int DecodeText(const char* text, int* codes, const char** rest = nullptr);

class CFontFace {
public:
    // Opens the source; 0 when open (the cache of its size is chosen then),
    // else 1 with the face reset.
    int Open(int family, int textureSize, const FontDescriptor* descriptor);

    // Lays out the first run of `text` (at most MAX_GLYPHS characters) with
    // its top-left corner at (x, y): looks every glyph up, then fills the quad
    // buffers. Returns the text after the run; `penOut` receives the pen
    // position after it.
    const char* LayoutText(float x, float y, const char* text, float scale, float* penOut = nullptr);

    int m_nFamily = -1;
    CGlyphCache* m_pCache = nullptr;
    CGlyphSource m_source;
    FontDescriptor m_descriptor{};
    int m_nCacheWidth = 0;
    int m_nCacheHeight = 0;
};

class CBitmapFont {
public:
    // 0 when the font file opened (family and texture size taken), else 1.
    int Open(int family, int textureSize, const FontDescriptor* descriptor);

    // Draws the string with its top-left corner at (x, y). 1 when the font is
    // not open (nothing drawn), else 0 (also when everything is clipped away).
    int RenderText(float x, float y, const char* text, D3DCOLOR color, float scale);

    bool IsOpen() const { return m_nFamily >= 0 && m_nTextureSize >= 1; }

    int m_nFamily = -1;
    int m_nTextureSize = 0;
    CFontFace m_face;
};
