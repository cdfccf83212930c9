// Glyph extraction and the per-code glyph store.
#include "text/GlyphSource.h"

#include <cstring>
#include <new>

#include "device/ModuleLog.h"

int CGlyphSource::Open(const FontDescriptor& descriptor) {
    Close();
    m_descriptor = descriptor;
    if (descriptor.pszFileName == nullptr || descriptor.pRange == nullptr || descriptor.nPixelSize < 1 ||
        descriptor.nPixelSize > MAX_CELL) {
        return 1;
    }
    return m_file.Open(descriptor.pszFileName);
}

void CGlyphSource::Close() {
    m_file.Close();
    if (m_bitmaps) {
        for (int code = 0; code < CODE_COUNT; ++code) {
            m_bitmaps[code].reset();
        }
    }
}

bool CGlyphSource::ExtractGlyph(int code, uint8_t* buffer) {
    int x0 = 0;
    int y0 = 0;
    const int size = m_descriptor.nPixelSize;
    CellOrigin(*m_descriptor.pRange, size, static_cast<unsigned>(code), &x0, &y0);
    if (m_file.ReadCell(x0, y0, size, buffer)) {
        return true;
    }
    ModuleLog("font file %s: glyph %04X could not be read (the file has changed since it was opened); "
              "it is drawn as missing",
              m_descriptor.pszFileName, static_cast<unsigned>(code));
    return false;
}

const GlyphBitmap* CGlyphSource::GetGlyph(int code) {
    code &= 0xFFFF;
    m_glyph = GlyphBitmap{};
    m_glyph.nColorCount = m_file.m_nColorCount;
    const int size =
        m_descriptor.nPixelSize >= 1 && m_descriptor.nPixelSize <= MAX_CELL ? m_descriptor.nPixelSize : 0;
    const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(size);
    if (m_file.IsOpen() && size > 0) {
        if (!m_bitmaps) {
            m_bitmaps.reset(new (std::nothrow) std::unique_ptr<uint8_t[]>[CODE_COUNT]);
        }
        if (m_bitmaps && m_bitmaps[code]) {
            std::memcpy(m_pixels, m_bitmaps[code].get(), bytes);
        } else {
            // A glyph that could not be read is not kept: it is read again
            // next time, when the file may be whole again. Without memory
            // the glyph is likewise read again.
            if (ExtractGlyph(code, m_pixels) && m_bitmaps) {
                m_bitmaps[code].reset(new (std::nothrow) uint8_t[bytes]);
                if (m_bitmaps[code]) {
                    std::memcpy(m_bitmaps[code].get(), m_pixels, bytes);
                }
            }
        }
    } else {
        std::memset(m_pixels, 0, sizeof m_pixels);
    }
    m_glyph.nCode = code;
    m_glyph.pPixels = m_pixels;
    m_glyph.nWidth = size;
    m_glyph.nHeight = size;
    return &m_glyph;
}
