// One source font of the compiler: a face FreeType can open, how to render it
// and where its baseline sits in a cell.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

// How a source's glyphs become pixels.
enum class RenderMode {
    Strike,  // the face's bitmap strike of the cell size, as it is
    Mono,    // outline rendered 1-bit
    Gray,    // outline rendered anti-aliased (8-bit coverage)
};

// A source as written on the command line:
//   PATH[,face=FAMILY NAME][,index=N][,render=strike|mono|gray][,hinting=on|off][,baseline=ROW]
struct SourceSettings {
    std::string path;
    std::string faceName;   // pick the face of a collection by family name
    int faceIndex = -1;     // or by index; -1: the first face (or the named one)
    RenderMode mode = RenderMode::Gray;
    bool hinting = true;
    int baseline = -1;      // cell row of the baseline; -1: the face's ascender

    // Parses one source argument; false with `error` set when it is malformed.
    static bool Parse(const std::string& text, SourceSettings& settings, std::string& error);
};

class FontSource {
public:
    ~FontSource();
    FontSource(const FontSource&) = delete;
    FontSource& operator=(const FontSource&) = delete;

    // Opens the face at the cell size; null with `error` set on failure.
    static std::unique_ptr<FontSource> Open(FT_Library library, const SourceSettings& settings, int cellSize,
                                            std::string& error);

    // Renders code point `cp` into the left `width` columns of a cell of
    // `cellSize` rows, as 8-bit coverage (row pitch `cellSize`). Returns false,
    // leaving the cell untouched, when the face has no glyph for it (or, for a
    // strike, no bitmap of it). Ink that falls outside is dropped and counted
    // in `clipped`.
    bool Render(uint32_t cp, int width, uint8_t* cell, long& clipped);

    const std::string& Name() const { return m_name; }

private:
    FontSource() = default;

    FT_Face m_face = nullptr;
    SourceSettings m_settings;
    int m_cellSize = 0;
    int m_baseline = 0;
    std::string m_name;
};
