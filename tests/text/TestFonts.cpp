#include "TestFonts.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

TestFontFile::TestFontFile(int cellSize, int bitsPerPixel, const CodeRange* codeRange, int w, int h)
    : size(cellSize), bits(bitsPerPixel), range(codeRange) {
    const int unit = 32 / bits;
    width = w > 0 ? w : (TrailCount(*range) * size + unit - 1) / unit * unit;
    height = h > 0 ? h : GridRows(*range) * size;
    ink.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}

void TestFontFile::InkCell(unsigned code, int x, int y, int w, int h, int value) {
    int x0 = 0, y0 = 0;
    CellOrigin(*range, size, code, &x0, &y0);
    for (int i = y; i < y + h; ++i) {
        for (int j = x; j < x + w; ++j) {
            Set(x0 + j, y0 + i, value);
        }
    }
}

int TestFontFile::PatternValue(unsigned code, int i, int j) const {
    const unsigned v = (code * 7u + static_cast<unsigned>(i) * 3u + static_cast<unsigned>(j) * 5u) % 11u;
    return bits == 1 ? (v < 5 ? 1 : 0) : static_cast<int>((v + code) % 16u);
}

void TestFontFile::PatternCell(unsigned code) {
    int x0 = 0, y0 = 0;
    CellOrigin(*range, size, code, &x0, &y0);
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            Set(x0 + j, y0 + i, PatternValue(code, i, j));
        }
    }
}

std::vector<uint8_t> TestFontFile::Bytes() const {
    const int colours = 1 << bits;
    const int offset = 14 + 40 + 4 * colours;
    const int stride = width * bits / 8;
    std::vector<uint8_t> out(static_cast<size_t>(offset) + static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    auto put32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            out[static_cast<size_t>(at + k)] = static_cast<uint8_t>(v >> (8 * k));
        }
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, static_cast<uint32_t>(offset));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = static_cast<uint8_t>(bits);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &out[static_cast<size_t>(offset) + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride)];
        for (int x = 0; x < width; ++x) {
            const int v = ink[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            if (bits == 1) {
                if (v != 0) {
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            } else {
                row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v);
            }
        }
    }
    return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void TestFontFile::Write(const std::string& path, size_t truncateTo) const {
    std::vector<uint8_t> bytes = Bytes();
    if (truncateTo > 0 && truncateTo < bytes.size()) {
        bytes.resize(truncateTo);
    }
    WriteBytes(path, bytes);
}

TempDir::TempDir() {
    // A new folder under the system's temporary folder, named so that tests
    // running at once (several processes) never share one.
    static std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "display-text-" + std::to_string(random());
        std::error_code error;
        if (std::filesystem::create_directory(base / name, error)) {
            path = (base / name).string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempDir::~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
}
