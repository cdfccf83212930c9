// One source font of the compiler: a face FreeType can open, how to render it
// and where its baseline sits in a cell.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

// How a source's glyphs become pixels.
enum class RenderMode {
    Strike,  // the face's bitmap strike of the cell size, as it is
    Mono,    // outline rendered 1-bit
    Gray,    // outline rendered anti-aliased (8-bit coverage)
};

// Coverage from which a pixel shows as ink in the built files: a 1-bit file
// keeps it, a 4-bit file stores it as 8 of 15 or more.
constexpr int kVisibleInk = 128;

// A cell with a margin on every side, as 8-bit coverage: a glyph is rendered
// into it whole, so ink that falls outside the cell is kept and can be
// measured rather than silently lost.
class GlyphCanvas {
public:
    // An empty canvas for a cell of `width` x `height` with `margin` pixels around.
    void Reset(int width, int height, int margin);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Margin() const { return m_margin; }
    // Coverage at cell coordinates (x, y); 0 beyond the margin.
    int At(int x, int y) const;
    void Put(int x, int y, int value);
    // Pixels of at least `threshold` inside the cell, and outside it (those
    // that fell beyond the margin included).
    int InkInside(int threshold) const;
    // The box [x0, x1) x [y0, y1) of the pixels of at least `threshold`, in
    // cell coordinates; false when there are none or some lie past the margin.
    bool InkBox(int threshold, int& x0, int& y0, int& x1, int& y1) const;
    int InkOutside(int threshold) const;
    // The cell alone, rows top first, pitch `width`.
    void CopyCell(std::vector<uint8_t>& cell) const;

private:
    int m_width = 0, m_height = 0, m_margin = 0, m_pitch = 0;
    std::vector<uint8_t> m_coverage;
    std::vector<uint8_t> m_beyond;  // per threshold bucket: ink past the margin (coverage values)
};

// A source as written on the command line:
//   PATH[,face=FAMILY NAME][,index=N][,render=strike|mono|gray][,hinting=on|off][,baseline=ROW][,size=PX]
//       [,fit=on|off]
struct SourceSettings {
    std::string text;       // as written
    std::string path;
    std::string faceName;   // pick the face of a collection by family name
    int faceIndex = -1;     // or by index; -1: the first face (or the named one)
    RenderMode mode = RenderMode::Gray;
    bool hinting = true;
    int baseline = -1;      // cell row of the baseline; -1: the face's ascender
    int pixelSize = 0;      // outlines rendered at this many pixels per em; 0: the cell size
    // A glyph whose visible ink would fall outside the cell is moved the
    // least that brings that ink inside, or where it is larger than the cell,
    // drawn at the largest smaller size at which it fits, centred on its
    // advance; a strike's glyph that would not fit is left to the next source.
    bool fit = false;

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

    // Renders code point `cp` placed in the canvas's cell (pen at its left
    // edge, on the source's baseline) as 8-bit coverage. Returns false,
    // leaving the canvas untouched, when the face has no glyph for it (or, for
    // a strike, no bitmap of it, or with `fit`, no size at which it fits).
    bool Render(uint32_t cp, GlyphCanvas& canvas);

    const std::string& Name() const { return m_name; }

private:
    FontSource() = default;
    // Loads and renders glyph `index` at the current size into the canvas,
    // moved right and down by the shifts; its advance in pixels in `advance`.
    bool RenderGlyph(FT_UInt index, int shiftX, int shiftY, GlyphCanvas& canvas, int& advance);
    // Renders the glyph in the canvas again, `shiftX` columns right and moved
    // the least that brings its visible ink inside the cell; false when that
    // ink is larger than the cell.
    bool PlaceInside(FT_UInt index, int shiftX, GlyphCanvas& canvas);

    FT_Face m_face = nullptr;
    SourceSettings m_settings;
    int m_cellSize = 0;
    int m_pixelSize = 0;  // outlines' pixels per em
    int m_baseline = 0;
    std::string m_name;
};
