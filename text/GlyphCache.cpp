// Glyph caches: page tiles, cell lists and glyph upload.
#include "text/GlyphCache.h"

#include <cstring>
#include <new>

#include <display/ImageBuffer.h>

#include "texture/HandleTable.h"
#include "texture/TextureTile.h"

CGlyphCache g_GlyphCaches[3];

namespace {
constexpr int kPageSize = 512;
}

CGlyphCache::~CGlyphCache() {
    delete[] m_pCells;
    delete[] m_pIndex;
    m_pHead = nullptr;
}

HRESULT CGlyphCache::Init(int pageSize, int cellSize) {
    if (m_hTile != 0 && m_pHead != nullptr) {
        return S_OK;
    }
    if (m_hTile == 0) {
        m_hTile = g_TileTable.CreateTile(pageSize, pageSize, IMAGEFORMAT_A4R4G4B4);
        if (m_pHead != nullptr) {
            EmptyCells();  // a new page: nothing the cells named is on it
            return S_OK;
        }
    }
    if (cellSize < 1 || pageSize < cellSize) {
        return E_FAIL;
    }
    m_nCellSize = cellSize;
    m_nPageSize = pageSize;
    // Cells lie kGutter texels apart and from the page's edges: a linear
    // sample at a glyph's edge reads that gutter, which stays transparent.
    const int perSide = (pageSize - kGutter) / (cellSize + kGutter);
    m_nCellCount = perSide * perSide;
    m_pCells = new (std::nothrow) GlyphCell[static_cast<size_t>(m_nCellCount) + 1];
    m_pIndex = new (std::nothrow) GlyphCell*[INDEX_MASK + 1];
    if (m_pCells == nullptr || m_pIndex == nullptr || m_nCellCount > static_cast<int>(INDEX_MASK / 2)) {
        delete[] m_pCells;
        delete[] m_pIndex;
        m_pCells = nullptr;
        m_pIndex = nullptr;
        m_nCellCount = 0;
        return E_FAIL;
    }
    m_nPerSide = perSide;
    m_pHead = &m_pCells[0];
    EmptyCells();
    return S_OK;
}

void CGlyphCache::IndexInsert(GlyphCell* cell) {
    uint32_t slot = Slot(cell->nKey);
    while (m_pIndex[slot] != nullptr) {
        slot = (slot + 1) & INDEX_MASK;
    }
    m_pIndex[slot] = cell;
}

void CGlyphCache::IndexErase(int key) {
    uint32_t slot = Slot(key);
    while (m_pIndex[slot] != nullptr && m_pIndex[slot]->nKey != key) {
        slot = (slot + 1) & INDEX_MASK;
    }
    if (m_pIndex[slot] == nullptr) {
        return;
    }
    // Linear probing: move later entries of the run back so every key stays
    // reachable from its home slot.
    uint32_t hole = slot;
    for (uint32_t next = (hole + 1) & INDEX_MASK; m_pIndex[next] != nullptr; next = (next + 1) & INDEX_MASK) {
        const uint32_t home = Slot(m_pIndex[next]->nKey);
        if (((next - home) & INDEX_MASK) >= ((next - hole) & INDEX_MASK)) {
            m_pIndex[hole] = m_pIndex[next];
            hole = next;
        }
    }
    m_pIndex[hole] = nullptr;
}

GlyphCell* CGlyphCache::LoadGlyph(CGlyphSource* source, int key) {
    GlyphCell* cell = m_pHead->pPrev;
    if (cell->nWidth != 0) {
        IndexErase(cell->nKey);
    }
    const GlyphBitmap* glyph = source->GetGlyph(key & 0xFFFF);
    if (!UploadGlyph(m_hTile, cell->nX, cell->nY, 0xFFFF, glyph)) {
        // Not cached: the cell stays free and least recently used, and
        // the next draw of this glyph tries again.
        cell->nKey = 0;
        cell->nWidth = 0;
        cell->nHeight = 0;
        return nullptr;
    }
    cell->nWidth = glyph->nWidth;
    cell->nHeight = glyph->nHeight;
    cell->nKey = key;
    IndexInsert(cell);
    MoveToFront(cell);
    return cell;
}

void CGlyphCache::EmptyCells() {
    if (m_pHead == nullptr) {
        return;
    }
    // Linked as a new cache links them, so that the cells fill in the same
    // order on every page: each cell goes to the front, so cell (0, 0) ends
    // up least recently used.
    *m_pHead = GlyphCell{0, 0, 0, 0, 0, m_pHead, m_pHead};
    const int step = m_nCellSize + kGutter;
    for (int r = 0; r < m_nPerSide; ++r) {
        for (int c = 0; c < m_nPerSide; ++c) {
            GlyphCell* cell = &m_pCells[1 + r * m_nPerSide + c];
            *cell = GlyphCell{0, kGutter + c * step, kGutter + r * step, 0, 0, m_pHead->pNext, m_pHead};
            m_pHead->pNext->pPrev = cell;
            m_pHead->pNext = cell;
        }
    }
    std::memset(m_pIndex, 0, sizeof(GlyphCell*) * (INDEX_MASK + 1));
}

void CGlyphCache::ReleasePage() {
    if (m_hTile != 0) {
        g_TileTable.FreeTile(m_hTile);
        m_hTile = 0;
    }
    EmptyCells();
}

CGlyphCache* SelectGlyphCache(int size, int* width, int* height) {
    *width = kPageSize;
    *height = kPageSize;
    CGlyphCache* cache = nullptr;
    switch (size) {
        case 12: cache = &g_GlyphCaches[0]; break;
        case 16: cache = &g_GlyphCaches[1]; break;
        case 24: cache = &g_GlyphCaches[2]; break;
        default: return nullptr;
    }
    cache->Init(kPageSize, size);
    return cache;
}

void ReleaseGlyphPages() {
    for (CGlyphCache& cache : g_GlyphCaches) {
        cache.ReleasePage();
    }
}

bool UploadGlyph(int tile, int x, int y, int ink, const GlyphBitmap* glyph) {
    CTextureTile* page = g_TileTable.GetTile(tile);
    if (page == nullptr) {
        return true;
    }
    // The page holds A4R4G4B4 texels, or A8R8G8B8 where the adapter has no
    // 16-bit format: the glyph is built in whichever the page has, the same
    // colours either way (a 4-bit value v is 8-bit v * 17).
    const bool wide = page->m_nFormat == IMAGEFORMAT_A8R8G8B8;
    // The glyph goes up framed by its gutter of transparent texels, so the
    // gutter holds what an empty texel of the glyph holds, whatever the page
    // held before.
    const int g = CGlyphCache::kGutter;
    ImageBuffer* buffer = CreateImage(glyph->nWidth + 2 * g, glyph->nHeight + 2 * g,
                                      wide ? IMAGEFORMAT_A8R8G8B8 : IMAGEFORMAT_A4R4G4B4);
    if (buffer == nullptr) {
        return false;
    }
    uint8_t* row = ImageBufferPixels(buffer) + g * buffer->nPitch + g * (wide ? 4 : 2);
    const uint8_t* pixels = glyph->pPixels;
    const uint16_t inkPixel = static_cast<uint16_t>(ink & 0xFFFF);
    for (int i = 0; i < glyph->nHeight; ++i, row += buffer->nPitch) {
        for (int j = 0; j < glyph->nWidth; ++j) {
            const int v = pixels[i * glyph->nWidth + j];
            uint16_t pixel = 0;
            if (v != 0) {
                pixel = glyph->nColorCount == 2 ? inkPixel : static_cast<uint16_t>((v << 12) | 0x0FFF);
            }
            if (wide) {
                uint32_t wider = 0;
                for (int shift = 0; shift < 16; shift += 4) {
                    wider |= ((pixel >> shift) & 0xFu) * 0x11u << (shift * 2);
                }
                reinterpret_cast<uint32_t*>(row)[j] = wider;
            } else {
                reinterpret_cast<uint16_t*>(row)[j] = pixel;
            }
        }
    }
    const bool written = page->Upload(x - g, y - g, buffer->nWidth, buffer->nHeight, buffer, 0, 0);
    DestroyImage(&buffer);
    return written;
}
