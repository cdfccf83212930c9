// Small font bitmap files that the text tests write themselves: a glyph grid
// in the layout the reader expects, with distinctive ink in chosen cells.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "text/FontTable.h"

struct TestFontFile {
    int size = 16;
    int bits = 1;
    const CodeRange* range = &g_RangeGBK;
    int width = 0;   // pixels; 0: the whole grid, rounded up to whole 32-bit rows
    int height = 0;  // pixels; 0: the whole grid
    std::vector<uint8_t> ink;  // one value per pixel, rows top first

    TestFontFile(int cellSize, int bitsPerPixel, const CodeRange* codeRange = &g_RangeGBK, int w = 0, int h = 0);

    void Set(int x, int y, int value) { ink[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = static_cast<uint8_t>(value); }
    // Fills the rectangle (x, y, w, h) of a code's cell with `value`.
    void InkCell(unsigned code, int x, int y, int w, int h, int value);
    // A pattern unique to the code: pixel (j, i) of the cell gets
    // PatternValue(code, i, j).
    void PatternCell(unsigned code);
    int PatternValue(unsigned code, int i, int j) const;

    // The file's bytes: 62-byte header (+ 16-colour palette for 4 bits),
    // rows bottom-up without padding. `truncateTo` > 0 cuts the file short.
    std::vector<uint8_t> Bytes() const;
    void Write(const std::string& path, size_t truncateTo = 0) const;
};

// A temporary folder removed with its contents at destruction.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string File(const std::string& name) const { return path + "/" + name; }
};

// Writes raw bytes to a file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
