// The tile table: tile handles of image blocks and glyph-cache pages.
#include "texture/HandleTable.h"
#include "texture/TextureTile.h"

CTileTable g_TileTable;

int CTileTable::CreateTile(int width, int height, int format, HRESULT* textureResult) {
    CTextureTile* tile = new (std::nothrow) CTextureTile;
    if (tile == nullptr) {
        return 0;
    }
    const int handle = Take(tile);
    if (handle == 0) {
        delete tile;
        return 0;
    }
    if (!tile->SetupFormat(width, height, format) || !tile->AllocTexture(textureResult)) {
        delete tile;
        Clear(handle);
        return 0;
    }
    tile->CalcTexCoords();
    tile->m_bCreated = true;
    return handle;
}

void CTileTable::SetTilePosition(int handle, float x, float y) {
    CTextureTile* tile = GetTile(handle);
    if (tile != nullptr) {
        tile->SetPosition(x, y);
    }
}

void CTileTable::FreeTile(int handle) {
    CTextureTile* tile = Taken(handle);
    if (tile == nullptr) {
        return;
    }
    tile->Release();
    delete tile;
    Clear(handle);
}
