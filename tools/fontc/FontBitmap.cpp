// Building and writing a font bitmap file.
#include "FontBitmap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void PutU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
    PutU16(at, value & 0xFFFF);
    PutU16(at + 2, value >> 16);
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

FontBitmap::FontBitmap(int width, int height, int bits)
    : m_width(width), m_height(height), m_bits(bits), m_stride(width * bits / 8),
      m_pixels(static_cast<size_t>(m_stride) * static_cast<size_t>(height)) {}

int FontBitmap::PaddedWidth(int pixels, int bits) {
    const int unit = 32 / bits;
    return (pixels + unit - 1) / unit * unit;
}

void FontBitmap::PutCell(int x0, int y0, int size, const uint8_t* coverage) {
    for (int i = 0; i < size; ++i) {
        uint8_t* row = &m_pixels[static_cast<size_t>(y0 + i) * static_cast<size_t>(m_stride)];
        for (int j = 0; j < size; ++j) {
            const int v = coverage[i * size + j];
            const int x = x0 + j;
            if (m_bits == 1) {
                if (v >= 128) {
                    row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                }
            } else {
                const int ink = (v * 15 + 127) / 255;
                row[x >> 1] |= static_cast<uint8_t>((x & 1) != 0 ? ink : ink << 4);
            }
        }
    }
}

bool FontBitmap::Write(const std::string& path, std::string& error) const {
    const uint32_t colours = 1u << m_bits;
    const uint32_t dataOffset = 14 + 40 + 4 * colours;
    const uint32_t dataSize = static_cast<uint32_t>(m_pixels.size());
    std::vector<uint8_t> header(dataOffset, 0);
    header[0] = 'B';
    header[1] = 'M';
    PutU32(&header[2], dataOffset + dataSize);
    PutU32(&header[10], dataOffset);
    PutU32(&header[14], 40);
    PutU32(&header[18], static_cast<uint32_t>(m_width));
    PutU32(&header[22], static_cast<uint32_t>(m_height));  // positive: rows bottom-up
    PutU16(&header[26], 1);
    PutU16(&header[28], static_cast<uint32_t>(m_bits));
    PutU32(&header[34], dataSize);
    PutU32(&header[38], 2835);  // 72 dpi
    PutU32(&header[42], 2835);
    PutU32(&header[46], colours);
    for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t grey = static_cast<uint8_t>(i * 255 / (colours - 1));
        uint8_t* entry = &header[54 + 4 * i];
        entry[0] = entry[1] = entry[2] = grey;
    }

    const std::string temporary = path + ".tmp";
    {
        std::unique_ptr<FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
        if (!file) {
            error = temporary + ": " + std::strerror(errno);
            return false;
        }
        bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
        for (int row = m_height - 1; ok && row >= 0; --row) {
            const uint8_t* data = &m_pixels[static_cast<size_t>(row) * static_cast<size_t>(m_stride)];
            ok = std::fwrite(data, 1, static_cast<size_t>(m_stride), file.get()) == static_cast<size_t>(m_stride);
        }
        if (!ok || std::fflush(file.get()) != 0) {
            error = temporary + ": write failed: " + std::strerror(errno);
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
