// String decoding, layout and drawing through the glyph caches.
#include "text/BitmapFont.h"

#include <cmath>

#include "device/DeviceState.h"
#include "texture/HandleTable.h"
#include "texture/TextureTile.h"

namespace {

// Truncation toward zero, with positions far off any screen held in int range.
int Trunc(float value) {
    constexpr float kLimit = 1073741824.0f;  // 2^30
    return static_cast<int>(value < -kLimit ? -kLimit : value > kLimit ? kLimit : value);
}

}  // namespace

int g_GlyphCount = 0;
int g_GlyphCodes[MAX_GLYPHS + 2];
GlyphCell* g_GlyphCells[MAX_GLYPHS];
GlyphQuad g_GlyphQuads[MAX_GLYPHS];

int DecodeText(const char* text, int* codes, const char** rest) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int count = 0;
    while (*p != 0 && count < MAX_GLYPHS) {
        const unsigned lead = *p++;
        if (lead < 0x81) {
            codes[count++] = static_cast<int>(lead);
        } else if (*p == 0) {
            codes[count++] = '#';  // a lead byte with no trail byte
        } else {
            codes[count++] = static_cast<int>(lead << 8 | *p++);
        }
    }
    codes[count] = 0;
    g_GlyphCount = count;
    if (rest != nullptr) {
        *rest = reinterpret_cast<const char*>(p);
    }
    return count;
}

int CFontFace::Open(int family, int textureSize, const FontDescriptor* descriptor) {
    (void)textureSize;
    if (descriptor == nullptr || m_source.Open(*descriptor) != 0) {
        m_descriptor = FontDescriptor{};
        m_nFamily = -1;
        return 1;
    }
    m_nFamily = family;
    m_descriptor = *descriptor;
    m_pCache = SelectGlyphCache(descriptor->nPixelSize, &m_nCacheWidth, &m_nCacheHeight);
    return 0;
}

const char* CFontFace::LayoutText(float x, float y, const char* text, float scale, float* penOut) {
    const int pixelSize = m_descriptor.nPixelSize;
    const float e = static_cast<float>(pixelSize) * scale;
    const int n = Trunc(std::floor(e + 0.5f));  // held in int range for any size
    int side = n;
    if (pixelSize == 12 && (n == 12 || n == 13 || n == 14)) {
        // A 12-pixel font asked for 13 or 14 pixels draws unscaled, one pixel lower.
        side = 12;
        if (n != 12) {
            y += 1.0f;
        }
    }
    // A page or cells the cache could not have when the font was opened (no
    // memory then) are tried for again while there is a device.
    if (g_Device != nullptr && m_pCache != nullptr && (m_pCache->m_hTile == 0 || m_pCache->m_pHead == nullptr)) {
        m_pCache = SelectGlyphCache(pixelSize, &m_nCacheWidth, &m_nCacheHeight);
    }
    const char* rest = text;
    const int count = DecodeText(text, g_GlyphCodes, &rest);
    // Every glyph of the run is in the cache before any quad is built.
    CGlyphCache* const cache = m_pCache;
    for (int i = 0; i < count; ++i) {
        g_GlyphCells[i] = cache != nullptr ? cache->LookupGlyph(&m_source, g_GlyphCodes[i], m_nFamily) : nullptr;
    }
    const float cacheWidth = static_cast<float>(m_nCacheWidth);
    const float cacheHeight = static_cast<float>(m_nCacheHeight);
    const float sideF = static_cast<float>(side);
    float pen = x;
    for (int i = 0; i < count; ++i) {
        const GlyphCell* cell = g_GlyphCells[i];
        float uL = 0.0f, vT = 0.0f, uR = 0.0f, vB = 0.0f;
        if (cell != nullptr) {
            uL = static_cast<float>(cell->nX) / cacheWidth;
            vT = static_cast<float>(cell->nY) / cacheHeight;
            uR = uL + static_cast<float>(cell->nWidth) / cacheWidth;
            vB = vT + static_cast<float>(cell->nHeight) / cacheHeight;
        }
        GlyphQuad& quad = g_GlyphQuads[i];
        quad.corner[0] = {pen, y, 0.0f, uL, vT};
        quad.corner[1] = {pen + sideF, y, 0.0f, uR, vT};
        quad.corner[2] = {pen + sideF, y + sideF, 0.0f, uR, vB};
        quad.corner[3] = {pen, y + sideF, 0.0f, uL, vB};
        pen += g_GlyphCodes[i] > 0xFF ? e : e * 0.5f;
    }
    if (penOut != nullptr) {
        *penOut = pen;
    }
    return rest;
}

int CBitmapFont::Open(int family, int textureSize, const FontDescriptor* descriptor) {
    if (m_face.Open(family, textureSize, descriptor) != 0) {
        m_nFamily = -1;
        m_nTextureSize = 0;
        return 1;
    }
    m_nTextureSize = textureSize;
    m_nFamily = family;
    return 0;
}

int CBitmapFont::RenderText(float x, float y, const char* text, D3DCOLOR color, float scale) {
    if (!IsOpen()) {
        return 1;
    }
    if (text == nullptr) {
        return 0;
    }
    const float texSize = static_cast<float>(m_nTextureSize);
    float pen = x;
    do {
        text = m_face.LayoutText(pen, y, text, scale, &pen);
        CGlyphCache* cache = m_face.m_pCache;
        CTextureTile* page = cache != nullptr ? g_TileTable.GetTile(cache->m_hTile) : nullptr;
        if (page == nullptr) {
            continue;  // no page (no device): nothing can be drawn
        }
        if (g_GlyphCount == 0) {
            continue;
        }
        // Corners to whole pixels (rounded up) and texels of the page. Every
        // quad of a run spans the same rows: those are worked out once.
        const float top = std::ceil(g_GlyphQuads[0].corner[0].y) + 0.5f;
        const float bottom = std::ceil(g_GlyphQuads[0].corner[2].y) + 0.5f;
        const int dy = Trunc(top), dh = Trunc(bottom - top);
        // The draw mode, page and vertex format are applied once per run,
        // when its first glyph is drawn.
        bool begun = false;
        for (int i = 0; i < g_GlyphCount; ++i) {
            if (g_GlyphCells[i] == nullptr) {
                continue;
            }
            const GlyphQuad& quad = g_GlyphQuads[i];
            const float left = std::ceil(quad.corner[0].x) + 0.5f;
            const float right = std::ceil(quad.corner[2].x) + 0.5f;
            const float u0 = texSize * quad.corner[0].u;
            const float v0 = texSize * quad.corner[0].v;
            const float u1 = texSize * quad.corner[2].u;
            const float v1 = texSize * quad.corner[2].v;
            const int dw = Trunc(right - left);
            const int sw = Trunc(u1 - u0), sh = Trunc(v1 - v0);
            // Scaled and filtered linearly, the samples at the glyph's edges
            // read the cell's transparent gutter (GlyphCache.h).
            if (!begun) {
                if (!page->BeginRegions(color)) {
                    break;  // no device
                }
                begun = true;
            }
            page->DrawNextRegion(Trunc(left), dy, dw, dh, Trunc(u0), Trunc(v0), sw, sh);
        }
    } while (*text != '\0');
    return 0;
}
