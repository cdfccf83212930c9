// Reading font bitmap files.
#include "text/FontBitmapFile.h"

#include <cstring>

#include "device/ModuleLog.h"
#include "text/ResourcePath.h"

namespace {

constexpr int kHeaderSize = 62;

uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int CFontBitmapFile::Open(const char* path) {
    Close();
    FILE* stream = OpenResource(path);
    if (stream == nullptr) {
        if (ModuleLogEnabled()) {
            ModuleLog("font file not found: %s", ResourceSearchDescription(path).c_str());
        }
        return 1;
    }
    uint8_t header[kHeaderSize] = {};
    long fileSize = -1;
    if (std::fread(header, 1, kHeaderSize, stream) == kHeaderSize && std::fseek(stream, 0, SEEK_END) == 0) {
        fileSize = std::ftell(stream);
    }
    const int32_t width = static_cast<int32_t>(U32At(header + 18));
    const int32_t height = static_cast<int32_t>(U32At(header + 22));
    const int bits = header[28] | header[29] << 8;
    const uint32_t dataOffset = U32At(header + 10);
    if (fileSize < kHeaderSize || width < 1 || height < 1 || (bits != 1 && bits != 4) || dataOffset > 0x7FFFFFFF) {
        std::fclose(stream);
        if (fileSize < kHeaderSize) {
            ModuleLog("font file %s has a bad header: the file is shorter than %d bytes", path, kHeaderSize);
        } else {
            ModuleLog("font file %s has a bad header: %d x %d pixels, %d bits per pixel, data at %u "
                      "(a font has 1 or 4 bits per pixel and a size of at least 1 x 1)",
                      path, width, height, bits, dataOffset);
        }
        return 1;
    }
    m_pStream = stream;
    m_nWidth = width;
    m_nHeight = height;
    m_nBits = bits;
    m_nStride = static_cast<int>(static_cast<int64_t>(width) * bits / 8);
    m_nColorCount = 1 << bits;
    m_nDataOffset = static_cast<int>(dataOffset);
    m_nDataSize = fileSize - static_cast<int64_t>(dataOffset);
    m_nReadCount = 0;
    return 0;
}

void CFontBitmapFile::Close() {
    if (m_pStream != nullptr) {
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
}

void CFontBitmapFile::ReadBytes(int64_t offset, int count, uint8_t* out) {
    std::memset(out, 0, static_cast<size_t>(count));
    if (m_pStream == nullptr || offset >= m_nDataSize || offset < 0) {
        return;
    }
    const int64_t available = m_nDataSize - offset;
    const size_t wanted = static_cast<size_t>(available < count ? available : count);
    ++m_nReadCount;
    if (std::fseek(m_pStream, static_cast<long>(m_nDataOffset + offset), SEEK_SET) == 0) {
        if (std::fread(out, 1, wanted, m_pStream) != wanted) {
            std::memset(out, 0, static_cast<size_t>(count));
        }
    }
}

int CFontBitmapFile::GetPixel(int x, int y) {
    if (m_pStream == nullptr || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) {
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

void CFontBitmapFile::ReadCell(int x0, int y0, int size, uint8_t* out) {
    std::memset(out, 0, static_cast<size_t>(size) * static_cast<size_t>(size));
    if (m_pStream == nullptr || size < 1 || size > 64 || x0 < 0 || y0 < 0 ||
        static_cast<int64_t>(x0) + size > m_nWidth || static_cast<int64_t>(y0) + size > m_nHeight) {
        return;
    }
    // The bytes that hold columns x0 .. x0 + size - 1 of one row.
    const int firstByte = static_cast<int>(static_cast<int64_t>(x0) * m_nBits / 8);
    const int lastByte = static_cast<int>((static_cast<int64_t>(x0) + size - 1) * m_nBits / 8);
    const int count = lastByte - firstByte + 1;
    uint8_t row[64 / 2 + 2];
    for (int i = 0; i < size; ++i) {
        const int64_t rowStart = static_cast<int64_t>(m_nHeight - (y0 + i) - 1) * m_nStride;
        ReadBytes(rowStart + firstByte, count, row);
        uint8_t* line = out + i * size;
        for (int j = 0; j < size; ++j) {
            const int x = x0 + j;
            if (m_nBits == 1) {
                line[j] = (row[x / 8 - firstByte] & (0x80 >> (x % 8))) != 0 ? 1 : 0;
            } else {
                const uint8_t byte = row[x / 2 - firstByte];
                line[j] = (x % 2) == 0 ? byte >> 4 : byte & 0x0F;
            }
        }
    }
}
