// The font bitmap file being built: a 1- or 4-bit BMP whose rows are not
// padded (the width is chosen so that no padding is needed), bottom-up, with
// a black-to-white palette. A pixel's index is its ink: 0/1 or 0-15.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class FontBitmap {
public:
    // width * bits must be a multiple of 32 (whole 4-byte rows).
    FontBitmap(int width, int height, int bits);

    // Writes a cell of 8-bit coverage (size x size, pitch size) at (x0, y0):
    // 1-bit ink where coverage >= 128; 4-bit ink (v * 15 + 127) / 255.
    void PutCell(int x0, int y0, int size, const uint8_t* coverage);

    // Writes the file; false with `error` set on failure.
    bool Write(const std::string& path, std::string& error) const;

    // The smallest width of at least `pixels` whose rows fill whole 32-bit words.
    static int PaddedWidth(int pixels, int bits);

private:
    int m_width;
    int m_height;
    int m_bits;
    int m_stride;
    std::vector<uint8_t> m_pixels;  // rows top first
};
