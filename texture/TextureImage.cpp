// An image as a grid of tiles: building, freeing and drawing the grid.
#include "texture/TextureImage.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "device/DeviceState.h"
#include "texture/HandleTable.h"
#include "texture/TextureTile.h"

void CTextureImage::BuildTiles(int width, int height, int format) {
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
        return;
    }
    const int across = static_cast<int>((int64_t{maxW} + width - 1) / maxW);
    const int down = static_cast<int>((int64_t{maxH} + height - 1) / maxH);
    try {
        m_tiles.assign(static_cast<size_t>(across) * static_cast<size_t>(down), 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_nTilesAcross = across;
    m_nTilesDown = down;
    for (int row = 0; row < down; ++row) {
        for (int column = 0; column < across; ++column) {
            const int blockWidth = static_cast<int>(std::min<int64_t>(maxW, int64_t{width} - int64_t{column} * maxW));
            const int blockHeight = static_cast<int>(std::min<int64_t>(maxH, int64_t{height} - int64_t{row} * maxH));
            const int handle = g_TileTable.CreateTile(blockWidth, blockHeight, format);
            m_tiles[static_cast<size_t>(row) * static_cast<size_t>(across) + static_cast<size_t>(column)] = handle;
            g_TileTable.SetTilePosition(handle, static_cast<float>(column * maxW), static_cast<float>(row * maxH));
        }
    }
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
