// Handle tables: integer handles that the host and the glyph cache hold,
// mapped to the records behind them. Entry 0 is reserved (taken, null), so 0
// never names a record; a freed handle is given out again as soon as it is
// the lowest free one.
#pragma once
#include <cstddef>
#include <new>
#include <vector>
#include <display/ImageBuffer.h>
#include <display/Types.h>

class CTextureImage;
class CTextureTile;

template <class Record>
struct HandleEntry {
    Record* pObject = nullptr;  // null in entry 0 and in every free entry
    bool bInUse = false;        // entry 0 is always taken
};

// The design both tables share. The table owns the records in its entries.
template <class Record>
class CHandleTable {
public:
    CHandleTable() { m_entries.push_back(HandleEntry<Record>{nullptr, true}); }
    // Frees the records still held (at module unload). Record destructors
    // release no device object, so no device call is made here.
    virtual ~CHandleTable() {
        for (HandleEntry<Record>& entry : m_entries) {
            delete entry.pObject;
        }
    }
    CHandleTable(const CHandleTable&) = delete;
    CHandleTable& operator=(const CHandleTable&) = delete;

    // Any handle that names no entry (below 1, or past the end) folds to entry 0.
    Record* Lookup(int handle) const {
        if (handle < 1 || static_cast<size_t>(handle) >= m_entries.size()) {
            handle = 0;
        }
        return m_entries[static_cast<size_t>(handle)].pObject;
    }

    // Stores the record in the lowest free entry (appending one when none is
    // free) and returns its handle; 0 when the array cannot grow.
    int Take(Record* record) {
        // Every entry below the hint is taken, so the scan starts there and
        // filling a large table stays linear.
        size_t index = m_firstFree;
        while (index < m_entries.size() && m_entries[index].bInUse) {
            ++index;
        }
        if (index == m_entries.size()) {
            try {
                m_entries.push_back(HandleEntry<Record>{});
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
        m_entries[index] = HandleEntry<Record>{record, true};
        m_firstFree = index + 1;
        return static_cast<int>(index);
    }

    // The record of a taken entry other than 0, or null (free, 0, negative, past the end).
    Record* Taken(int handle) const {
        if (handle < 1 || static_cast<size_t>(handle) >= m_entries.size() ||
            !m_entries[static_cast<size_t>(handle)].bInUse) {
            return nullptr;
        }
        return m_entries[static_cast<size_t>(handle)].pObject;
    }

    // Marks a taken entry free again; the caller has destroyed its record.
    void Clear(int handle) {
        m_entries[static_cast<size_t>(handle)] = HandleEntry<Record>{};
        if (static_cast<size_t>(handle) < m_firstFree) {
            m_firstFree = static_cast<size_t>(handle);
        }
    }

    int EntryCount() const { return static_cast<int>(m_entries.size()); }

protected:
    std::vector<HandleEntry<Record>> m_entries;
    size_t m_firstFree = 1;  // no free entry lies below it
};

// Image handles of the display's image operations.
class CImageTable : public CHandleTable<CTextureImage> {
public:
    // A new image of that size, split into tiles; its handle, or 0 when it
    // cannot be made whole: no screen, a size below 1 or too large to split,
    // a format with no texture, a tile whose texture is refused, or no
    // memory. A refused image leaves nothing behind, and the log hook says
    // why (each reason once until the screen is opened again).
    int NewImage(int width, int height, int format);
    // A new image of the buffer's size and format with the whole buffer
    // uploaded; 0 for a null buffer or an image NewImage refuses.
    int NewImageFromBuffer(const ImageBuffer* buffer);
    CTextureImage* GetImage(int handle) const { return Lookup(handle); }
    // Frees the image's tiles and record; unknown or free handles do nothing.
    void FreeImage(int handle);
    // Frees every taken image (closing the screen); the next image gets handle 1.
    void FreeAllImages();
    // Reports each reason for refusing an image again (a screen was opened).
    void ReportRefusalsAgain() { m_refusalsReported = 0; }

private:
    // Refuses the image: says why through the log hook (once per reason) and answers 0.
    int Refuse(int reason, int width, int height, int format, const char* why);
    unsigned m_refusalsReported = 0;  // a bit per reason already reported
};

// Tile handles: the blocks of images and the glyph-cache pages of the fonts.
class CTileTable : public CHandleTable<CTextureTile> {
public:
    // A tile of that block size and image format with its texture; 0 on failure
    // (no entry stays taken then). CreateTexture's answer goes to
    // `textureResult` when it is given and the device was asked.
    int CreateTile(int width, int height, int format, HRESULT* textureResult = nullptr);
    CTextureTile* GetTile(int handle) const { return Lookup(handle); }
    void SetTilePosition(int handle, float x, float y);
    // Releases the tile's texture and frees its record and entry.
    void FreeTile(int handle);
};

extern CImageTable g_ImageTable;
extern CTileTable g_TileTable;
