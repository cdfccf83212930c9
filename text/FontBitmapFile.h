// CFontBitmapFile: one open font bitmap file, read pixel by pixel or a cell
// row at a time. The file is a BMP whose rows are stored bottom-up without
// padding (stride = width * bits / 8); a pixel's index is its ink: 0/1 in a
// 1-bit file, coverage 0-15 in a 4-bit file. Nothing is read outside the file.
// The file is mapped into memory read-only when it can be, so cells are
// converted straight from the mapping; otherwise its bytes are read through
// the stream. An open font file must not shrink while it is mapped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Whether Open maps font files (true unless a test turns it off to exercise
// the reading path).
extern bool g_bMapFontFiles;

class CFontBitmapFile {
public:
    CFontBitmapFile() = default;
    ~CFontBitmapFile() { Close(); }
    CFontBitmapFile(const CFontBitmapFile&) = delete;
    CFontBitmapFile& operator=(const CFontBitmapFile&) = delete;

    // Closes any open file and opens `path` (a font table name, see
    // OpenResource). 0 when open; 1 when the file cannot be opened or is not a
    // font bitmap this reader understands (shorter than its 62-byte header,
    // width or height below 1, bits per pixel other than 1 or 4).
    int Open(const char* path);
    void Close();
    bool IsOpen() const { return m_pStream != nullptr; }
    // Whether the open file's bytes come from a mapping rather than reads.
    bool IsMapped() const { return m_pMap != nullptr; }

    // Pixel (x, y), y from the top: 0/1 (1-bit) or 0-15 (4-bit); 0 outside
    // the image or past the end of the file. One byte read.
    int GetPixel(int x, int y);

    // Reads the size x size pixels whose top-left pixel is (x0, y0) into
    // `out` (one byte per pixel, rows top first), one read per row. A cell
    // not wholly inside the image reads as empty (all 0).
    void ReadCell(int x0, int y0, int size, uint8_t* out);

    // Number of reads from the file since it was opened, one per byte run
    // asked for (for tests).
    long ReadCount() const { return m_nReadCount; }

    int m_nColorCount = 0;  // 2 or 16
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nStride = 0;      // bytes per row
    int m_nDataOffset = 0;
    FILE* m_pStream = nullptr;

private:
    // Reads `count` bytes at pixel-data offset `offset`; bytes past the end of
    // the file read as 0.
    void ReadBytes(int64_t offset, int count, uint8_t* out);

    int m_nBits = 0;
    int64_t m_nDataSize = 0;  // bytes of pixel data the file really holds
    long m_nReadCount = 0;
    const uint8_t* m_pMap = nullptr;  // the whole file, or null when read
    size_t m_nMapSize = 0;
};
