// Source fonts through FreeType: strikes as they are, outlines 1-bit or
// anti-aliased, placed on an explicit baseline.
#include "FontSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || parsed < -1000 || parsed > 1000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

bool SourceSettings::Parse(const std::string& text, SourceSettings& settings, std::string& error) {
    settings = SourceSettings{};
    settings.text = text;
    size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        const std::string part = text.substr(start, comma - start);
        start = comma + 1;
        if (first) {
            settings.path = part;
            first = false;
            if (part.empty()) {
                error = "source '" + text + "' has no file name";
                return false;
            }
            continue;
        }
        const size_t equals = part.find('=');
        if (equals == std::string::npos) {
            error = "source option '" + part + "' is not key=value";
            return false;
        }
        const std::string key = part.substr(0, equals);
        const std::string value = part.substr(equals + 1);
        if (key == "face") {
            settings.faceName = value;
        } else if (key == "index") {
            if (!ParseInt(value, settings.faceIndex) || settings.faceIndex < 0) {
                error = "face index '" + value + "' is not a number of 0 or more";
                return false;
            }
        } else if (key == "render") {
            if (value == "strike") {
                settings.mode = RenderMode::Strike;
            } else if (value == "mono") {
                settings.mode = RenderMode::Mono;
            } else if (value == "gray") {
                settings.mode = RenderMode::Gray;
            } else {
                error = "render mode '" + value + "' is not strike, mono or gray";
                return false;
            }
        } else if (key == "hinting") {
            if (value != "on" && value != "off") {
                error = "hinting '" + value + "' is not on or off";
                return false;
            }
            settings.hinting = value == "on";
        } else if (key == "fit") {
            if (value != "on" && value != "off") {
                error = "fit '" + value + "' is not on or off";
                return false;
            }
            settings.fit = value == "on";
        } else if (key == "size") {
            if (!ParseInt(value, settings.pixelSize) || settings.pixelSize < 1) {
                error = "size '" + value + "' is not a pixel size of 1 or more";
                return false;
            }
        } else if (key == "baseline") {
            if (!ParseInt(value, settings.baseline) || settings.baseline < 0) {
                error = "baseline '" + value + "' is not a row number of 0 or more";
                return false;
            }
        } else {
            error = "unknown source option '" + key + "' (face, index, render, hinting, baseline, size, fit)";
            return false;
        }
    }
    return true;
}

FontSource::~FontSource() {
    if (m_face != nullptr) {
        FT_Done_Face(m_face);
    }
}

std::unique_ptr<FontSource> FontSource::Open(FT_Library library, const SourceSettings& settings, int cellSize,
                                             std::string& error) {
    std::unique_ptr<FontSource> source(new FontSource);
    source->m_settings = settings;
    source->m_cellSize = cellSize;

    // Find the face: by index, by family name among the collection's faces, or the first.
    FT_Face probe = nullptr;
    if (FT_New_Face(library, settings.path.c_str(), -1, &probe) != 0) {
        error = settings.path + ": FreeType cannot open it";
        return nullptr;
    }
    const long faceCount = probe->num_faces;
    FT_Done_Face(probe);
    long wanted = settings.faceIndex >= 0 ? settings.faceIndex : 0;
    if (wanted >= faceCount) {
        error = settings.path + ": has " + std::to_string(faceCount) + " faces, no index " + std::to_string(wanted);
        return nullptr;
    }
    if (!settings.faceName.empty() && settings.faceIndex < 0) {
        wanted = -1;
        for (long i = 0; i < faceCount && wanted < 0; ++i) {
            FT_Face face = nullptr;
            if (FT_New_Face(library, settings.path.c_str(), i, &face) == 0) {
                if (face->family_name != nullptr && settings.faceName == face->family_name &&
                    (face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC)) == 0) {
                    wanted = i;
                }
                FT_Done_Face(face);
            }
        }
        if (wanted < 0) {
            error = settings.path + ": no face of the family '" + settings.faceName + "'";
            return nullptr;
        }
    }
    if (FT_New_Face(library, settings.path.c_str(), wanted, &source->m_face) != 0) {
        error = settings.path + ": FreeType cannot open face " + std::to_string(wanted);
        return nullptr;
    }
    FT_Face face = source->m_face;
    source->m_name = settings.path.substr(settings.path.find_last_of('/') + 1);
    if (face->family_name != nullptr) {
        source->m_name += std::string(" (") + face->family_name + ")";
    }

    if (settings.mode == RenderMode::Strike) {
        int strike = -1;
        std::string sizes;
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            const int ppem = static_cast<int>((face->available_sizes[i].y_ppem + 32) >> 6);
            sizes += " " + std::to_string(ppem);
            if (ppem == cellSize) {
                strike = i;
            }
        }
        if (strike < 0) {
            error = settings.path + ": no bitmap strike of " + std::to_string(cellSize) + " pixels (has:" +
                    (sizes.empty() ? std::string(" none") : sizes) + ")";
            return nullptr;
        }
        if (FT_Select_Size(face, strike) != 0) {
            error = settings.path + ": cannot select its " + std::to_string(cellSize) + "-pixel strike";
            return nullptr;
        }
    } else {
        if (!FT_IS_SCALABLE(face)) {
            error = settings.path + ": has no outlines to render (use render=strike)";
            return nullptr;
        }
        source->m_pixelSize = settings.pixelSize > 0 ? settings.pixelSize : cellSize;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(source->m_pixelSize)) != 0) {
            error = settings.path + ": cannot be set to " + std::to_string(source->m_pixelSize) + " pixels";
            return nullptr;
        }
    }
    source->m_baseline =
        settings.baseline >= 0 ? settings.baseline : static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    return source;
}

bool FontSource::Render(uint32_t cp, GlyphCanvas& canvas) {
    const FT_UInt index = FT_Get_Char_Index(m_face, cp);
    if (index == 0) {
        return false;
    }
    int advance = 0;
    if (!RenderGlyph(index, 0, 0, canvas, advance)) {
        return false;
    }
    if (!m_settings.fit || canvas.InkOutside(kVisibleInk) == 0) {
        return true;
    }
    if (m_settings.mode == RenderMode::Strike) {
        return false;  // a strike has one size only
    }
    // Moved into the cell where its visible ink fits; otherwise smaller
    // sizes, centred on the advance, until it does; then back to the
    // source's own size.
    bool fits = PlaceInside(index, 0, canvas);
    for (int pixels = m_pixelSize - 1; pixels >= m_pixelSize / 2 && !fits; --pixels) {
        if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(pixels)) != 0) {
            break;
        }
        int smaller = 0;
        canvas.Reset(canvas.Width(), canvas.Height(), canvas.Margin());
        fits = RenderGlyph(index, 0, 0, canvas, smaller) && PlaceInside(index, (advance - smaller) / 2, canvas);
    }
    FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(m_pixelSize));
    if (!fits) {
        canvas.Reset(canvas.Width(), canvas.Height(), canvas.Margin());
    }
    return fits;
}

bool FontSource::PlaceInside(FT_UInt index, int shiftX, GlyphCanvas& canvas) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!canvas.InkBox(kVisibleInk, x0, y0, x1, y1) || x1 - x0 > canvas.Width() ||
        y1 - y0 > canvas.Height()) {
        return false;
    }
    const int dx = shiftX + std::max(0, -(x0 + shiftX)) - std::max(0, x1 + shiftX - canvas.Width());
    const int dy = std::max(0, -y0) - std::max(0, y1 - canvas.Height());
    int advance = 0;
    canvas.Reset(canvas.Width(), canvas.Height(), canvas.Margin());
    return RenderGlyph(index, dx, dy, canvas, advance) && canvas.InkOutside(kVisibleInk) == 0;
}

bool FontSource::RenderGlyph(FT_UInt index, int shiftX, int shiftY, GlyphCanvas& canvas, int& advance) {
    FT_Int32 flags = FT_LOAD_DEFAULT;
    FT_Render_Mode renderMode = FT_RENDER_MODE_NORMAL;
    switch (m_settings.mode) {
        case RenderMode::Strike:
            break;
        case RenderMode::Mono:
            flags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO;
            renderMode = FT_RENDER_MODE_MONO;
            break;
        case RenderMode::Gray:
            flags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL;
            break;
    }
    if (!m_settings.hinting) {
        flags |= FT_LOAD_NO_HINTING;
    }
    if (FT_Load_Glyph(m_face, index, flags) != 0) {
        return false;
    }
    FT_GlyphSlot slot = m_face->glyph;
    advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (m_settings.mode == RenderMode::Strike) {
        // A strike without this glyph would make FreeType scale an outline: let the next source have it.
        if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
            return false;
        }
    } else if (FT_Render_Glyph(slot, renderMode) != 0) {
        return false;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return false;
    }
    const int left = slot->bitmap_left + shiftX;
    const int top = m_baseline - slot->bitmap_top + shiftY;
    const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    const int maxGray = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const uint8_t* row = bitmap.buffer + static_cast<size_t>(r) * static_cast<size_t>(pitch);
        for (unsigned c = 0; c < bitmap.width; ++c) {
            int value = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                value = (row[c >> 3] & (0x80 >> (c & 7))) != 0 ? 255 : 0;
            } else {
                value = row[c] * 255 / maxGray;
            }
            if (value != 0) {
                canvas.Put(left + static_cast<int>(c), top + static_cast<int>(r), value);
            }
        }
    }
    return true;
}

void GlyphCanvas::Reset(int width, int height, int margin) {
    m_width = width;
    m_height = height;
    m_margin = margin;
    m_pitch = width + 2 * margin;
    m_coverage.assign(static_cast<size_t>(m_pitch) * static_cast<size_t>(height + 2 * margin), 0);
    m_beyond.clear();
}

int GlyphCanvas::At(int x, int y) const {
    const int cx = x + m_margin, cy = y + m_margin;
    if (cx < 0 || cy < 0 || cx >= m_pitch || cy >= m_height + 2 * m_margin) {
        return 0;
    }
    return m_coverage[static_cast<size_t>(cy) * static_cast<size_t>(m_pitch) + static_cast<size_t>(cx)];
}

void GlyphCanvas::Put(int x, int y, int value) {
    const int cx = x + m_margin, cy = y + m_margin;
    if (cx < 0 || cy < 0 || cx >= m_pitch || cy >= m_height + 2 * m_margin) {
        m_beyond.push_back(static_cast<uint8_t>(value));
        return;
    }
    m_coverage[static_cast<size_t>(cy) * static_cast<size_t>(m_pitch) + static_cast<size_t>(cx)] =
        static_cast<uint8_t>(value);
}

bool GlyphCanvas::InkBox(int threshold, int& x0, int& y0, int& x1, int& y1) const {
    bool any = false;
    for (int y = -m_margin; y < m_height + m_margin; ++y) {
        for (int x = -m_margin; x < m_width + m_margin; ++x) {
            if (At(x, y) >= threshold) {
                x0 = any ? std::min(x0, x) : x;
                y0 = any ? std::min(y0, y) : y;
                x1 = any ? std::max(x1, x + 1) : x + 1;
                y1 = any ? std::max(y1, y + 1) : y + 1;
                any = true;
            }
        }
    }
    for (uint8_t value : m_beyond) {
        if (value >= threshold) {
            return false;  // somewhere past the margin: too far to place
        }
    }
    return any;
}

int GlyphCanvas::InkInside(int threshold) const {
    int n = 0;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            n += At(x, y) >= threshold ? 1 : 0;
        }
    }
    return n;
}

int GlyphCanvas::InkOutside(int threshold) const {
    int n = 0;
    for (int y = -m_margin; y < m_height + m_margin; ++y) {
        for (int x = -m_margin; x < m_width + m_margin; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < m_width && y < m_height;
            n += !inside && At(x, y) >= threshold ? 1 : 0;
        }
    }
    for (uint8_t value : m_beyond) {
        n += value >= threshold ? 1 : 0;
    }
    return n;
}

void GlyphCanvas::CopyCell(std::vector<uint8_t>& cell) const {
    cell.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            cell[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(At(x, y));
        }
    }
}
