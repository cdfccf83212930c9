// Glyph caches: three process-wide 512 x 512 pages (for 12-, 16- and 24-pixel
// glyphs), each divided into square cells kept in a most-recently-used list.
// The cells are framed by a transparent gutter one texel wide (shared between
// neighbours and along the page's edges), so a glyph drawn scaled with linear
// filtering reads transparent texels beyond its edge, never a neighbour's ink.
// A cell's key is the character code OR (family << 16), so both families of a
// size share the page without seeing each other's glyphs.
#pragma once
#include <cstdint>
#include <display/Types.h>

#include "text/GlyphSource.h"

struct GlyphCell {
    int nKey;      // code | family << 16; 0 in a cell never filled
    int nX;        // top-left pixel of the cell in the page
    int nY;
    int nWidth;    // size of the glyph stored (the pixel size)
    int nHeight;
    GlyphCell* pNext;  // towards less recently used
    GlyphCell* pPrev;
};

class CGlyphCache {
public:
    CGlyphCache() = default;
    ~CGlyphCache();
    CGlyphCache(const CGlyphCache&) = delete;
    CGlyphCache& operator=(const CGlyphCache&) = delete;

    // Texels between cells, and between the page's edges and the cells.
    static constexpr int kGutter = 1;

    // Creates the page tile (A4R4G4B4) and the cells: (pageSize - kGutter) /
    // (cellSize + kGutter) per side, the first at (kGutter, kGutter), linked
    // so that the empty cells are used left to right, top to bottom (39 x 39,
    // 30 x 30 and 20 x 20 cells of 12, 16 and 24 pixels on a 512 page). Once
    // the cells exist, only a missing page is created again (with
    // the cells emptied, since nothing of theirs is on the new page). 0, or
    // E_FAIL when the cells cannot be allocated.
    HRESULT Init(int pageSize, int cellSize);

    // The cell holding the glyph, read from the source and uploaded to the page
    // on a miss (into the least recently used cell); now first in the list.
    // Null when the cache has no cells, or when the glyph could not be
    // uploaded: it is then not cached, and the next lookup tries again.
    // A hit, the usual case, is handled here inline.
    GlyphCell* LookupGlyph(CGlyphSource* source, int code, int family) {
        if (m_pHead == nullptr) {
            return nullptr;
        }
        const int key = code | (family << 16);
        GlyphCell* cell = IndexFind(key);
        if (cell == nullptr) {
            return LoadGlyph(source, key);
        }
        MoveToFront(cell);
        return cell;
    }

    // Frees the page (its device is going away) and empties every cell, the
    // cells filling again in the order of a new cache; the next Init creates
    // the page anew.
    void ReleasePage();

    int m_hTile = 0;         // page tile handle; 0 while there is no page
    int m_nCellSize = 0;
    int m_nPageSize = 0;
    GlyphCell* m_pHead = nullptr;  // sentinel of the cell list

private:
    // Index from key to filled cell, so a lookup need not walk the list. The
    // list alone decides which cell is replaced; the index only finds cells.
    static constexpr int INDEX_BITS = 12;  // 4096 slots for at most 1521 cells
    static constexpr uint32_t INDEX_MASK = (1u << INDEX_BITS) - 1;
    static uint32_t Slot(int key) { return (static_cast<uint32_t>(key) * 2654435761u) >> (32 - INDEX_BITS); }
    GlyphCell* IndexFind(int key) const {
        for (uint32_t slot = Slot(key);; slot = (slot + 1) & INDEX_MASK) {
            GlyphCell* cell = m_pIndex[slot];
            if (cell == nullptr || cell->nKey == key) {
                return cell;
            }
        }
    }
    // A miss: the least recently used cell takes the glyph (see LookupGlyph).
    GlyphCell* LoadGlyph(CGlyphSource* source, int key);
    void MoveToFront(GlyphCell* cell) {
        if (m_pHead->pNext != cell) {
            cell->pPrev->pNext = cell->pNext;
            cell->pNext->pPrev = cell->pPrev;
            cell->pNext = m_pHead->pNext;
            cell->pPrev = m_pHead;
            m_pHead->pNext->pPrev = cell;
            m_pHead->pNext = cell;
        }
    }
    void IndexInsert(GlyphCell* cell);
    void IndexErase(int key);
    void EmptyCells();

    GlyphCell* m_pCells = nullptr;  // one block: the sentinel, then the cells
    int m_nCellCount = 0;
    int m_nPerSide = 0;  // cells along each side of the page
    GlyphCell** m_pIndex = nullptr;  // INDEX_MASK + 1 slots, null when free
};

// The caches for 12, 16 and 24 pixels, in that order.
extern CGlyphCache g_GlyphCaches[3];

// The cache for a pixel size (12, 16 or 24), initialised on first use with a
// 512 x 512 page; null for other sizes. Both outputs are set to 512.
CGlyphCache* SelectGlyphCache(int size, int* width, int* height);

// Frees the pages of all three caches (the device is being released).
void ReleaseGlyphPages();

// Writes a glyph into the page tile at (x, y), with the gutter around it
// cleared to transparent, as white in A4R4G4B4 terms:
// 1-bit ink takes `ink`, 4-bit coverage v becomes alpha v. A page that fell
// back to A8R8G8B8 gets the same colours widened. False when the page is there
// and the glyph could not be written on it (no memory for the glyph's buffer,
// a refused lock); with no page (no device) there is nothing to write.
bool UploadGlyph(int tile, int x, int y, int ink, const GlyphBitmap* glyph);
