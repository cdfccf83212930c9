// CGlyphSource: the glyphs of one font file. A glyph's cell is read from the
// file once per opening and kept in memory until the source is closed or
// reopened; GetGlyph then costs one index and a copy.
#pragma once
#include <cstdint>
#include <memory>

#include "text/FontBitmapFile.h"
#include "text/FontTable.h"

// One glyph as handed to the glyph cache: pixel bytes one per pixel, rows top
// first, width x height of them; 0/1 when the colour count is 2, else 0-15.
struct GlyphBitmap {
    int nCode;
    int nColorCount;
    const uint8_t* pPixels;
    int nWidth;
    int nHeight;
};

class CGlyphSource {
public:
    static constexpr int MAX_CELL = 32;  // largest pixel size a source takes
    static constexpr int CODE_COUNT = 65536;

    CGlyphSource() = default;
    ~CGlyphSource() { Close(); }
    CGlyphSource(const CGlyphSource&) = delete;
    CGlyphSource& operator=(const CGlyphSource&) = delete;

    // Forgets the glyphs of an earlier opening, copies the descriptor and
    // opens its file. 0 when open, 1 when not (also for a descriptor with no
    // name, no code range or a pixel size outside 1-32).
    int Open(const FontDescriptor& descriptor);
    void Close();

    // The glyph of a 16-bit code, read from the file the first time it is
    // asked for. The record and its pixels stay valid until the next call.
    const GlyphBitmap* GetGlyph(int code);

    // Reads the code's cell out of the file into `buffer` (size x size bytes).
    // False, with the cell empty and the log hook told, when the file no
    // longer holds it (it has changed since it was opened).
    bool ExtractGlyph(int code, uint8_t* buffer);

    const FontDescriptor& Descriptor() const { return m_descriptor; }
    CFontBitmapFile& File() { return m_file; }

private:
    FontDescriptor m_descriptor{};
    CFontBitmapFile m_file;
    GlyphBitmap m_glyph{};
    uint8_t m_pixels[MAX_CELL * MAX_CELL] = {};
    // One owned block of size x size bytes per code read so far; made at the
    // first opening.
    std::unique_ptr<std::unique_ptr<uint8_t[]>[]> m_bitmaps;
};
