// One image of any size as a grid of texture tiles.
#pragma once
#include <display/ImageBuffer.h>
#include <display/Types.h>
#include <vector>

class CTextureImage {
public:
    // Splits the image into blocks of at most g_MaxTextureWidth x
    // g_MaxTextureHeight and creates a tile for each. Before any device has
    // set the limits, or for a negative size, the image gets no blocks.
    void BuildTiles(int width, int height, int format);
    // Frees every tile of the image and empties the grid.
    void ReleaseTiles();
    // Spreads the image rectangle (x, y, width, height) over the tiles it
    // touches, reading the buffer from (srcX, srcY) on.
    void Upload(int x, int y, int width, int height, const ImageBuffer* buffer, int srcX, int srcY);
    // Draws every tile with the same arguments; each tile knows its place.
    void Draw(int x, int y, int flags, D3DCOLOR color);

    std::vector<int> m_tiles;  // tile handles, row-major; 0 for a block whose tile failed
    int m_nWidth = 0;          // as requested
    int m_nHeight = 0;
    int m_nTilesAcross = 0;
    int m_nTilesDown = 0;
};
