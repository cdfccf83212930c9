// One image of any size as a grid of texture tiles.
#pragma once
#include <cstddef>
#include <display/ImageBuffer.h>
#include <display/Types.h>
#include <vector>

class CTextureImage {
public:
    // Splits the image into blocks of at most g_MaxTextureWidth x
    // g_MaxTextureHeight and creates a tile for each; true when every block
    // has its tile. The first refusal ends the split (CreateTexture's answer
    // goes to `textureResult`). Before any device has set the limits, for a
    // negative size or past kMaxTiles, no block is made and the answer is false.
    bool BuildTiles(int width, int height, int format, HRESULT* textureResult = nullptr);
    // Frees every tile of the image and empties the grid.
    void ReleaseTiles();
    // Spreads the image rectangle (x, y, width, height) over the tiles it
    // touches, reading the buffer from (srcX, srcY) on.
    // False when a tile that the rectangle reaches could not be written.
    bool Upload(int x, int y, int width, int height, const ImageBuffer* buffer, int srcX, int srcY);
    // Draws every tile with the same arguments; each tile knows its place.
    void Draw(int x, int y, int flags, D3DCOLOR color);

    // The most blocks an image is split into: a 16384 x 16384 image (the
    // largest screen) in 512 x 512 blocks, which is also what the default
    // texture memory holds. A larger image is refused, so that no image,
    // whatever its size, costs more than this many tiles or much time.
    static constexpr size_t kMaxTiles = 1024;

    // Tile handles, row-major, across x down of them in an image that was
    // made (an image is made whole or not at all).
    std::vector<int> m_tiles;
    int m_nWidth = 0;          // as requested
    int m_nHeight = 0;
    int m_nTilesAcross = 0;
    int m_nTilesDown = 0;
};
