// The four font files the build makes: every mapped code has ink, and no
// glyph lost visible ink at the edges of its cell. Each stored glyph is
// matched against a whole rendering of its source glyph on a canvas much
// larger than the cell, so ink that a placement pushed out of the cell shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "text/FontBitmapFile.h"
#include "text/FontTable.h"
#include "tools/fontc/CodeMap.h"
#include "tools/fontc/FontSource.h"

namespace {

// A font to check: the stem of its file names, the side of its square cell in pixels, and the bits
// of ink stored for a pixel.
struct BuiltFont {
    const char* name;
    int size;
    int bits;
};
constexpr BuiltFont kFonts[] = {{"GBK12", 12, 1}, {"GBK16", 16, 1}, {"GBK12Y", 12, 4}, {"GBK16Y", 16, 4}};

std::string FontPath(const BuiltFont& font, const char* suffix) {
    return std::string(DISPLAY_BINARY_DIR) + "/res/" + font.name + suffix;
}

// The file's cell of a code: its ink values, `width` columns.
std::vector<uint8_t> StoredCell(CFontBitmapFile& file, int size, unsigned code, int width) {
    // The whole square cell is read, then the left `width` columns of each row are kept: an ASCII
    // code at size 12 reads 144 values and returns 72.
    int x = 0, y = 0;
    CellOrigin(g_RangeGBK, size, code, &x, &y);
    std::vector<uint8_t> cell(static_cast<size_t>(size) * static_cast<size_t>(size));
    file.ReadCell(x, y, size, cell.data());
    std::vector<uint8_t> out;
    for (int r = 0; r < size; ++r) {
        out.insert(out.end(), cell.begin() + r * size, cell.begin() + r * size + width);
    }
    return out;
}

// Brings a coverage of 0 to 255 to the file's scale. One bit is set from 128 up; four bits round
// to the nearest of 16 levels, so 128 gives 8, while 8 gives 0 and 9 gives 1. Matches compares for
// equality, so this rounding has to agree with the stored values.
int Quantise(int coverage, int bits) {
    return bits == 1 ? (coverage >= 128 ? 1 : 0) : (coverage * 15 + 127) / 255;
}

class FontLibrary {
public:
    FontLibrary() { FT_Init_FreeType(&m_library); }
    ~FontLibrary() { FT_Done_FreeType(m_library); }
    FT_Library Get() const { return m_library; }

private:
    FT_Library m_library = nullptr;
};

// A source of the report rendered plainly (no fitting) at a given size.
struct Renderer {
    FontLibrary& library;
    int cellSize;
    // Keyed by recipe and size, as in "recipe@11", and owns the sources; the pointers At returns
    // stay good as long as the renderer.
    std::map<std::string, std::unique_ptr<FontSource>> open;

    // A size of 0 asks for the source's own: the recipe's pixel size if it sets one, otherwise the
    // cell's. Null means that the recipe did not parse or the source did not open at that size.
    FontSource* At(const std::string& recipe, int pixels) {
        const std::string key = recipe + "@" + std::to_string(pixels);
        auto found = open.find(key);
        if (found != open.end()) {
            return found->second.get();
        }
        SourceSettings settings;
        std::string error;
        std::unique_ptr<FontSource> source;
        if (SourceSettings::Parse(recipe, settings, error)) {
            const int plain = settings.pixelSize > 0 ? settings.pixelSize : cellSize;
            settings.fit = false;
            settings.pixelSize = pixels == 0 ? plain : pixels;
            // A source in Strike mode is opened at its own size alone; a request for another
            // leaves it null, and the caller goes on to the next size.
            if (pixels == 0 || settings.mode != RenderMode::Strike) {
                source = FontSource::Open(library.Get(), settings, cellSize, error);
            }
        }
        // A null result is stored too, so a recipe that fails is not tried again for each glyph
        // that uses it.
        return (open[key] = std::move(source)).get();
    }
};

// Whether the canvas, moved by (dx, dy), holds exactly the stored cell; if
// so, `lost` counts its visible ink that lies outside the cell.
bool Matches(const GlyphCanvas& canvas, const std::vector<uint8_t>& stored, int bits, int dx, int dy,
             int* lost) {
    // The cell is compared by looking back: with dx = 1, stored column 0 must equal canvas column
    // -1. The count then looks forward: canvas column w - 1 lands on column w, outside the cell,
    // and is lost if its ink is visible. `lost` is left alone when the cell does not match.
    const int w = canvas.Width(), h = canvas.Height(), m = canvas.Margin();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (Quantise(canvas.At(x - dx, y - dy), bits) != stored[static_cast<size_t>(y * w + x)]) {
                return false;
            }
        }
    }
    *lost = 0;
    // The margin is scanned as well, because ink drawn there is lost unless the shift brings it
    // into the cell.
    for (int y = -m; y < h + m; ++y) {
        for (int x = -m; x < w + m; ++x) {
            const int cx = x + dx, cy = y + dy;
            const bool inside = cx >= 0 && cy >= 0 && cx < w && cy < h;
            *lost += !inside && canvas.At(x, y) >= kVisibleInk ? 1 : 0;
        }
    }
    return true;
}

bool HasInk(const std::vector<uint8_t>& cell) {
    for (uint8_t v : cell) {
        if (v != 0) {
            return true;
        }
    }
    return false;
}

// GoogleTest finds this by argument lookup and prints the font's name in place of the structure's
// raw bytes.
void PrintTo(const BuiltFont& font, std::ostream* out) { *out << font.name; }

class BuiltFonts : public ::testing::TestWithParam<BuiltFont> {};

TEST_P(BuiltFonts, EveryMappedCodeHasInkExceptTheIdeographicSpace) {
    const BuiltFont& font = GetParam();
    CFontBitmapFile file;
    ASSERT_EQ(file.Open(FontPath(font, ".bmp").c_str()), 0);
    CodeMap map;
    std::string error;
    ASSERT_TRUE(map.Open(error)) << error;
    std::vector<std::string> blank;
    int mapped = 0;
    // Starts after the space, 0x20, which has no ink. ASCII glyphs fill the left half of a cell.
    for (unsigned code = 0x21; code <= 0x7E; ++code) {
        if (!HasInk(StoredCell(file, font.size, code, font.size / 2))) {
            blank.push_back(std::to_string(code));
        }
    }
    for (unsigned lead = g_RangeGBK.firstLead; lead <= g_RangeGBK.lastLead; ++lead) {
        for (unsigned trail = g_RangeGBK.firstTrail; trail <= g_RangeGBK.lastTrail; ++trail) {
            if (map.ToUnicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)) == 0) {
                continue;
            }
            ++mapped;
            const unsigned code = lead << 8 | trail;
            const bool ink = HasInk(StoredCell(file, font.size, code, font.size));
            // One comparison catches both errors: a code without ink that should have some, and
            // 0xA1A1 with ink when it should be blank. Either one goes into `blank`.
            if (ink == (code == 0xA1A1)) {
                char text[16];
                std::snprintf(text, sizeof text, "%X", code);
                blank.push_back(text);
            }
        }
    }
    // The exact count keeps the loop from passing because the map gave few codes or none.
    EXPECT_EQ(mapped, 21897);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(blank.empty()) << font.name << ": " << blank.size() << " blank, e.g. " << blank.front();
    std::ifstream missing(FontPath(font, ".missing.txt"));
    ASSERT_TRUE(missing.good());
    std::string line;
    // The list must exist but hold no line, so the very first read has to fail.
    EXPECT_FALSE(std::getline(missing, line)) << "missing: " << line;
}

// The report ties each glyph to the source it came from. The test renders that source again,
// searches for the size and shift that give the stored cell, and counts the visible ink the shift
// left outside.
TEST_P(BuiltFonts, NoGlyphLosesVisibleInkAtTheEdgesOfItsCell) {
    const BuiltFont& font = GetParam();
    CFontBitmapFile file;
    ASSERT_EQ(file.Open(FontPath(font, ".bmp").c_str()), 0);
    std::ifstream report(FontPath(font, ".report.txt"));
    ASSERT_TRUE(report.good());
    FontLibrary library;
    Renderer renderer{library, font.size, {}};
    // Filled from the report's source lines, which must come before the glyphs that name them; an
    // unknown key would give an empty recipe.
    std::map<std::string, std::string> sources;  // "ascii 0" -> recipe
    std::vector<std::string> cut, unmatched;
    int glyphs = 0;
    std::string line;
    GlyphCanvas canvas;
    while (std::getline(report, line)) {
        std::istringstream in(line);
        std::string what, kind, index;
        in >> what;
        if (what == "source") {
            in >> kind >> index;
            std::string recipe;
            // Skipping the blanks first lets the rest of the line, spaces included, be the recipe.
            std::getline(in >> std::ws, recipe);
            sources[kind + " " + index] = recipe;
            continue;
        }
        ASSERT_EQ(what, "glyph") << line;
        std::string codeText, cpText;
        in >> codeText >> cpText >> kind >> index;
        const unsigned code = static_cast<unsigned>(std::stoul(codeText, nullptr, 16));
        const uint32_t cp = static_cast<uint32_t>(std::stoul(cpText.substr(2), nullptr, 16));
        const int width = kind == "ascii" ? font.size / 2 : font.size;
        const std::vector<uint8_t> stored = StoredCell(file, font.size, code, width);
        // An empty cell has no shape to compare, so it is neither matched nor counted.
        if (!HasInk(stored)) {
            continue;  // the spaces
        }
        ++glyphs;
        const std::string& recipe = sources[kind + " " + index];
        // The plain rendering first, then smaller ones; at each, the stored
        // cell must be the whole rendering moved by some shift.
        bool matched = false;
        int lost = 0;
        std::vector<int> sizes = {0};  // 0: the source's own size
        // For a cell of 12 the sizes tried are the source's own, then 11 down to 6; for 16, its
        // own, then 15 down to 8.
        for (int pixels = font.size - 1; pixels >= font.size / 2; --pixels) {
            sizes.push_back(pixels);
        }
        for (int pixels : sizes) {
            FontSource* source = renderer.At(recipe, pixels);
            canvas.Reset(width, font.size, font.size);
            if (source == nullptr || !source->Render(cp, canvas)) {
                continue;
            }
            // Shifts are tried in square rings around zero: ring d holds those whose larger offset
            // is exactly d, so ring 1 has 8. The nearest match wins, and its lost ink is what gets
            // reported.
            for (int d = 0; d <= font.size && !matched; ++d) {
                for (int dy = -d; dy <= d && !matched; ++dy) {
                    for (int dx = -d; dx <= d && !matched; ++dx) {
                        if (std::max(std::abs(dx), std::abs(dy)) == d) {
                            matched = Matches(canvas, stored, font.bits, dx, dy, &lost);
                        }
                    }
                }
            }
            if (matched) {
                break;
            }
        }
        char text[48];
        std::snprintf(text, sizeof text, "%X U+%04X (%d px)", code, cp, lost);
        (matched ? cut : unmatched).push_back(text);
        // A matched glyph was put on the cut list whatever it lost; one that lost nothing comes
        // off again.
        if (matched && lost == 0) {
            cut.pop_back();
        }
    }
    // Guards against a report that is short or empty, which would leave both lists empty and pass.
    EXPECT_GT(glyphs, 21000);
    // Names at most 20 glyphs, to keep a failure readable; the messages give the full count beside
    // them.
    auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (size_t i = 0; i < v.size() && i < 20; ++i) {
            s += v[i] + "; ";
        }
        return s;
    };
    EXPECT_TRUE(cut.empty()) << font.name << ": " << cut.size() << " cut: " << list(cut);
    EXPECT_TRUE(unmatched.empty()) << font.name << ": " << unmatched.size()
                                   << " not a rendering of their source: " << list(unmatched);
}

// The font's name becomes the end of the test's name, where GoogleTest accepts letters, digits and
// underscores, so a new entry in kFonts must keep to these.
INSTANTIATE_TEST_SUITE_P(Fonts, BuiltFonts, ::testing::ValuesIn(kFonts),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
