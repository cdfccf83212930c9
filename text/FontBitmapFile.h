// CFontBitmapFile: one open font bitmap file, read pixel by pixel or a cell
// at a time. The file is a BMP whose rows are stored bottom-up without
// padding (stride = width * bits / 8); a pixel's index is its ink: 0/1 in a
// 1-bit file, coverage 0-15 in a 4-bit file. Nothing is read outside the file.
// The file is read at offsets, never mapped, so one that is changed, cut short
// or replaced while open cannot fault the host: bytes it no longer holds make
// the read fail, and its caller counts the glyph as missing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/os/OsFile.h"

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
    bool IsOpen() const { return m_file.IsOpen(); }

    // Pixel (x, y), y from the top: 0/1 (1-bit) or 0-15 (4-bit); 0 outside
    // the image, past the end of the file or when it cannot be read. One
    // byte read.
    int GetPixel(int x, int y);

    // Reads the size x size pixels whose top-left pixel is (x0, y0) into
    // `out` (one byte per pixel, rows top first). A cell not wholly inside the
    // image reads as empty (all 0), and so do the parts of a cell past the end
    // the file had when it was opened. False, with `out` all 0, when bytes the
    // file held then can no longer be read (it has changed since).
    bool ReadCell(int x0, int y0, int size, uint8_t* out);

    // Number of reads from the file since it was opened (for tests): one per
    // cell, or one per row of a cell whose rows lie too far apart to be read
    // at once.
    long ReadCount() const { return m_nReadCount; }

    // Bytes one read of a cell may span: a cell is read at once when its
    // rows, with the rest of the grid between them, fit.
    static constexpr int kCellSpanBytes = 32 * 1024;

    int m_nColorCount = 0;  // 2 or 16
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nStride = 0;      // bytes per row
    int m_nDataOffset = 0;

private:
    // Reads `count` bytes at pixel-data offset `offset`; bytes past the end
    // the file had when opened read as 0. False (and `out` all 0) when the
    // file no longer holds bytes it held then.
    bool ReadBytes(int64_t offset, int count, uint8_t* out);

    COsFile m_file;
    int m_nBits = 0;
    int64_t m_nDataSize = 0;  // bytes of pixel data the file held when opened
    long m_nReadCount = 0;
    // Room for one read of a cell's rows and the grid between them; null
    // (rows read one by one) when it could not be had.
    std::unique_ptr<uint8_t[]> m_span;
};
