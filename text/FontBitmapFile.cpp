// Reading font bitmap files at offsets.
#include "text/FontBitmapFile.h"

#include <cstring>
#include <new>

#include "device/ModuleLog.h"
#include "text/ResourcePath.h"

namespace {

constexpr int kHeaderSize = 62;

uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Each byte of a 1-bit row as its eight pixels, 0 or 1, most significant bit first.
struct BitBytes {
    uint8_t pixels[256][8];
    constexpr BitBytes() : pixels{} {
        for (int b = 0; b < 256; ++b) {
            for (int k = 0; k < 8; ++k) {
                pixels[b][k] = static_cast<uint8_t>((b >> (7 - k)) & 1);
            }
        }
    }
};
constexpr BitBytes kBitBytes;

}  // namespace

int CFontBitmapFile::Open(const char* path) {
    Close();
    if (!OpenResource(path, m_file)) {
        if (ModuleLogEnabled()) {
            ModuleLog("font file not found: %s", ResourceSearchDescription(path).c_str());
        }
        return 1;
    }
    uint8_t header[kHeaderSize] = {};
    const int64_t fileSize = m_file.ReadAt(0, header, kHeaderSize) == kHeaderSize ? m_file.Size() : -1;
    const int32_t width = static_cast<int32_t>(U32At(header + 18));
    const int32_t height = static_cast<int32_t>(U32At(header + 22));
    const int bits = header[28] | header[29] << 8;
    const uint32_t dataOffset = U32At(header + 10);
    if (fileSize < kHeaderSize || width < 1 || height < 1 || (bits != 1 && bits != 4) || dataOffset > 0x7FFFFFFF) {
        m_file.Close();
        if (fileSize < kHeaderSize) {
            ModuleLog("font file %s has a bad header: the file is shorter than %d bytes", path, kHeaderSize);
        } else {
            ModuleLog("font file %s has a bad header: %d x %d pixels, %d bits per pixel, data at %u "
                      "(a font has 1 or 4 bits per pixel and a size of at least 1 x 1)",
                      path, width, height, bits, dataOffset);
        }
        return 1;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_nBits = bits;
    m_nStride = static_cast<int>(static_cast<int64_t>(width) * bits / 8);
    m_nColorCount = 1 << bits;
    m_nDataOffset = static_cast<int>(dataOffset);
    m_nDataSize = fileSize - static_cast<int64_t>(dataOffset);
    m_nReadCount = 0;
    if (!m_span) {
        // Without it every row is read on its own: slower, the same pixels.
        m_span.reset(new (std::nothrow) uint8_t[kCellSpanBytes]);
    }
    return 0;
}

void CFontBitmapFile::Close() {
    m_file.Close();
}

bool CFontBitmapFile::ReadBytes(int64_t offset, int count, uint8_t* out) {
    std::memset(out, 0, static_cast<size_t>(count));
    if (!m_file.IsOpen() || offset >= m_nDataSize || offset < 0) {
        return m_file.IsOpen();
    }
    const int64_t available = m_nDataSize - offset;
    const int wanted = static_cast<int>(available < count ? available : count);
    ++m_nReadCount;
    if (m_file.ReadAt(m_nDataOffset + offset, out, wanted) != wanted) {
        std::memset(out, 0, static_cast<size_t>(count));
        return false;
    }
    return true;
}

int CFontBitmapFile::GetPixel(int x, int y) {
    if (!m_file.IsOpen() || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) {
        return 0;
    }
    const int64_t row = static_cast<int64_t>(m_nHeight - y - 1) * m_nStride;
    uint8_t byte = 0;
    if (m_nColorCount == 2) {
        ReadBytes(row + x / 8, 1, &byte);
        return (byte & (0x80 >> (x % 8))) != 0 ? 1 : 0;
    }
    ReadBytes(row + x / 2, 1, &byte);
    return (x % 2) == 0 ? byte >> 4 : byte & 0x0F;
}

bool CFontBitmapFile::ReadCell(int x0, int y0, int size, uint8_t* out) {
    if (size > 0 && size <= 64) {
        std::memset(out, 0, static_cast<size_t>(size) * static_cast<size_t>(size));
    }
    if (!m_file.IsOpen() || size < 1 || size > 64 || x0 < 0 || y0 < 0 ||
        static_cast<int64_t>(x0) + size > m_nWidth || static_cast<int64_t>(y0) + size > m_nHeight) {
        return true;
    }
    // The bytes that hold columns x0 .. x0 + size - 1 of one row, and where
    // column x0 starts within the first of them (in pixels).
    const int firstByte = static_cast<int>(static_cast<int64_t>(x0) * m_nBits / 8);
    const int lastByte = static_cast<int>((static_cast<int64_t>(x0) + size - 1) * m_nBits / 8);
    const int count = lastByte - firstByte + 1;
    const int phase = m_nBits == 1 ? x0 % 8 : x0 % 2;
    // Rows are stored bottom-up: the cell's bottom row comes first in the
    // file, and row i lies (size - 1 - i) strides after it.
    const int64_t bottom = static_cast<int64_t>(m_nHeight - (y0 + size - 1) - 1) * m_nStride + firstByte;
    const int64_t span = static_cast<int64_t>(size - 1) * m_nStride + count;
    const bool atOnce = m_span && span <= kCellSpanBytes;
    if (atOnce && !ReadBytes(bottom, static_cast<int>(span), m_span.get())) {
        return false;
    }
    uint8_t buffer[64 / 2 + 2];
    for (int i = 0; i < size; ++i) {
        const int64_t rowOffset = static_cast<int64_t>(size - 1 - i) * m_nStride;
        const uint8_t* row = buffer;
        if (atOnce) {
            row = m_span.get() + rowOffset;
        } else if (!ReadBytes(bottom + rowOffset, count, buffer)) {
            std::memset(out, 0, static_cast<size_t>(size) * static_cast<size_t>(size));
            return false;
        }
        uint8_t* line = out + i * size;
        if (m_nBits == 1 && phase + size <= 64) {
            // The row's bits gathered most significant first, column x0 at
            // the top, then widened eight at a time.
            uint64_t bits = 0;
            for (int k = 0; k < count; ++k) {
                bits |= static_cast<uint64_t>(row[k]) << (56 - 8 * k);
            }
            bits <<= phase;
            uint8_t widened[64];
            for (int j = 0; j < size; j += 8, bits <<= 8) {
                std::memcpy(widened + j, kBitBytes.pixels[bits >> 56], 8);
            }
            std::memcpy(line, widened, static_cast<size_t>(size));
        } else if (m_nBits == 1) {
            for (int j = 0; j < size; ++j) {
                const int bit = phase + j;
                line[j] = static_cast<uint8_t>((row[bit >> 3] >> (7 - (bit & 7))) & 1);
            }
        } else {
            for (int j = 0; j < size; ++j) {
                const int nibble = phase + j;
                const uint8_t byte = row[nibble >> 1];
                line[j] = static_cast<uint8_t>((nibble & 1) != 0 ? byte & 0x0F : byte >> 4);
            }
        }
    }
    return true;
}
