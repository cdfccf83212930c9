// The font table: the ten font bitmap files the module knows, and the glyph
// grid shared by the font reader and the font compiler (display-fontc).
//
// A font bitmap file holds one square cell per character code: the single-byte
// codes first, `TrailCount` cells to a grid row, then one grid row per lead
// byte of the double-byte range.
#pragma once
#include <cstdint>

// A double-byte code range: the lead and trail bytes a file's grid follows.
struct CodeRange {
    uint8_t firstLead;
    uint8_t lastLead;
    uint8_t firstTrail;
    uint8_t lastTrail;
};

inline constexpr CodeRange g_RangeGB2312{0xA1, 0xFE, 0xA1, 0xFE};
// GBK counts its trail bytes as one run 0x40-0xFE (0x7F included).
inline constexpr CodeRange g_RangeGBK{0x81, 0xFE, 0x40, 0xFE};

// One row of the font table.
struct FontDescriptor {
    const char* pszFileName;  // relative path, backslash separator
    int nPixelSize;           // cell side: 12, 16 or 24
    const CodeRange* pRange;
};

inline constexpr int FONT_TABLE_SIZE = 10;
extern const FontDescriptor g_FontTable[FONT_TABLE_SIZE];

// Grid columns: the number of trail bytes (94 for GB2312, 191 for GBK).
constexpr int TrailCount(const CodeRange& range) { return range.lastTrail - range.firstTrail + 1; }

// Grid row of the first lead byte: the single-byte rows, then one empty row.
constexpr int FirstLeadRow(const CodeRange& range) { return 256 / TrailCount(range) + 2; }

// Grid rows in all (129 for GBK, 98 for GB2312).
constexpr int GridRows(const CodeRange& range) {
    return FirstLeadRow(range) + (range.lastLead - range.firstLead + 1);
}

// Top-left pixel of a code's cell. Codes up to 0xFF are single-byte; the
// others are lead * 256 + trail. Positions follow the formulas unchecked: a
// trail or lead byte outside the range gives a cell outside the grid.
constexpr void CellOrigin(const CodeRange& range, int size, unsigned code, int* x, int* y) {
    const unsigned columns = static_cast<unsigned>(TrailCount(range));
    if (code <= 0xFF) {
        *x = static_cast<int>(code % columns) * size;
        *y = static_cast<int>(code / columns) * size;
    } else {
        const int lead = static_cast<int>(code >> 8);
        const int trail = static_cast<int>(code & 0xFF);
        *x = (trail - range.firstTrail) * size;
        *y = ((lead - range.firstLead) + FirstLeadRow(range)) * size;
    }
}
