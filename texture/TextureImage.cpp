// An image as a grid of tiles: building, freeing and drawing the grid.
#include "texture/TextureImage.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "device/DeviceState.h"
#include "texture/HandleTable.h"
#include "texture/TextureTile.h"

bool CTextureImage::BuildTiles(int width, int height, int format, HRESULT* textureResult) {
    m_nWidth = width;
    m_nHeight = height;
    m_nTilesAcross = 0;
    m_nTilesDown = 0;
    m_tiles.clear();
    const int maxW = g_MaxTextureWidth;
    const int maxH = g_MaxTextureHeight;
    // No device has set the limits yet, or a size the split is not defined for:
    // the image keeps its size and has no blocks.
    if (maxW <= 0 || maxH <= 0 || width < 0 || height < 0) {
        return false;
    }
    const int across = static_cast<int>((int64_t{maxW} + width - 1) / maxW);
    const int down = static_cast<int>((int64_t{maxH} + height - 1) / maxH);
    const size_t blocks = static_cast<size_t>(across) * static_cast<size_t>(down);
    if (blocks > kMaxTiles) {
        return false;
    }
    try {
        m_tiles.reserve(blocks);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_nTilesAcross = across;
    m_nTilesDown = down;
    for (size_t index = 0; index < blocks; ++index) {
        const int row = static_cast<int>(index / static_cast<size_t>(across));
        const int column = static_cast<int>(index % static_cast<size_t>(across));
        const int blockWidth = static_cast<int>(std::min<int64_t>(maxW, int64_t{width} - int64_t{column} * maxW));
        const int blockHeight = static_cast<int>(std::min<int64_t>(maxH, int64_t{height} - int64_t{row} * maxH));
        const int handle = g_TileTable.CreateTile(blockWidth, blockHeight, format, textureResult);
        if (handle == 0) {
            return false;  // out of texture memory (or a format with no texture): ask no more
        }
        m_tiles.push_back(handle);  // reserved: cannot fail
        g_TileTable.SetTilePosition(handle, static_cast<float>(int64_t{column} * maxW),
                                    static_cast<float>(int64_t{row} * maxH));
    }
    return true;
}

void CTextureImage::ReleaseTiles() {
    for (const int handle : m_tiles) {
        g_TileTable.FreeTile(handle);
    }
    m_tiles.clear();
    m_nTilesAcross = 0;
    m_nTilesDown = 0;
}

void CTextureImage::Draw(int x, int y, int flags, D3DCOLOR color) {
    for (const int handle : m_tiles) {
        CTextureTile* tile = g_TileTable.GetTile(handle);
        if (tile != nullptr) {
            tile->Draw(x, y, flags, color);
        }
    }
}
