// One texture tile: a block of at most g_MaxTextureWidth x g_MaxTextureHeight
// pixels in one power-of-two texture, with the texture coordinates of the
// block's corners.
#pragma once
#include <display/ImageBuffer.h>
#include "platform/Direct3D8.h"

struct DestCorners;

// The smallest power of two not below n: 1 for n <= 1 (sizes above 2^30 give 2^30).
int NextPow2(int n);

// The texture format a tile of ImageFormat `format` gets on this adapter,
// with the fallback of 16-bit formats to A8R8G8B8: the Direct3D format and
// the ImageFormat the texture really has. False when the adapter has none.
bool ChooseTileFormat(int format, D3DFORMAT* d3dFormat, int* tileFormat);

// Bytes per pixel of an ImageFormat code: 4 for A8R8G8B8, 2 for every other code.
inline int FormatBytesPerPixel(int format) { return format == IMAGEFORMAT_A8R8G8B8 ? 4 : 2; }

struct TexCoord {
    float u;
    float v;
};

class CTextureTile {
public:
    CTextureTile() = default;
    // Releases nothing: the texture goes only through Release.
    virtual ~CTextureTile() = default;
    CTextureTile(const CTextureTile&) = delete;
    CTextureTile& operator=(const CTextureTile&) = delete;

    // Stores the block size and chooses the texture format (with the fallback
    // to A8R8G8B8); true when the power-of-two texture fits the size limits.
    bool SetupFormat(int width, int height, int format);
    // Creates the managed texture; false without a device or on failure.
    // CreateTexture's answer goes to `result` when it is given.
    bool AllocTexture(HRESULT* result = nullptr);
    // Corner coordinates from the block size and the texture size.
    void CalcTexCoords();
    // Releases the texture once created; nothing otherwise.
    void Release();
    void SetPosition(float x, float y) {
        m_fX = x;
        m_fY = y;
    }

    // Copies the buffer's pixels from (srcX, srcY) on into the texture
    // rectangle (x, y, width, height). One lock on exactly the rectangle
    // written, which takes in one padding column (row) beyond a block that
    // is narrower (shorter) than its texture when the rectangle reaches the
    // block's edge: it repeats the edge. Rows are copied when the buffer's
    // format is the texture's, and widened when the texture fell back to
    // A8R8G8B8 for the buffer's 16-bit format; other formats copy nothing.
    // Both rectangles are clipped, so nothing outside the texture is written
    // and nothing outside the buffer is read. False when there is no texture
    // (or no buffer) or the lock fails.
    bool Upload(int x, int y, int width, int height, const ImageBuffer* buffer, int srcX, int srcY);

    // Draws the block as a sprite: placed about the sprite origin, scaled and
    // rotated as the flags ask, moved to (x, y), blended and tinted by the
    // flags and colour, cut to the clip rectangle when clipping is on.
    void Draw(int x, int y, int flags, D3DCOLOR color);

    // Draws the texel rectangle (sx, sy, sw, sh) of the whole texture stretched
    // onto the screen rectangle (dx, dy, dw, dh), tinted by the colour.
    void DrawRegion(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, D3DCOLOR color);
    // The same for a run of regions in one colour (the glyphs of a string):
    // BeginRegions applies the draw mode, the texture and the vertex format
    // once (false without a device), DrawNextRegion draws each region with
    // them, as DrawRegion would.
    bool BeginRegions(D3DCOLOR color);
    void DrawNextRegion(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh);
    // The same onto any four destination corners, with the half-pixel offset.
    void DrawRegionQuad(const DestCorners& dest, float sx, float sy, float sw, float sh);

    D3DFORMAT m_d3dFormat = D3DFMT_UNKNOWN;
    IDirect3DTexture8* m_pTexture = nullptr;
    int m_nWidth = 0;       // block size in pixels
    int m_nHeight = 0;
    int m_nTexWidth = 0;    // power-of-two texture size
    int m_nTexHeight = 0;
    float m_fX = 0.0f;      // block's top-left corner within its image
    float m_fY = 0.0f;
    int m_nFormat = 0;      // ImageFormat the texture really has
    int m_nImageFormat = 0; // ImageFormat asked for (16-bit where the texture fell back to A8R8G8B8)
    bool m_bCreated = false;
    // Corner coordinates in strip order: bottom-left, top-left, bottom-right, top-right.
    TexCoord m_uv[4] = {};
};
