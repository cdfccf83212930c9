// Pixel upload: rows of an ImageBuffer copied into tile textures, raw and
// only between equal formats, one lock per tile on exactly the rectangle written.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "device/DeviceState.h"
#include "texture/HandleTable.h"
#include "texture/TextureImage.h"
#include "texture/TextureTile.h"

bool CTextureTile::Upload(int x, int y, int width, int height, const ImageBuffer* buffer, int srcX,
                          int srcY) {
    if (m_pTexture == nullptr || buffer == nullptr) {
        return false;
    }
    const int bytesPerPixel = FormatBytesPerPixel(buffer->nFormat);
    // Columns and rows the buffer really holds.
    const int64_t bufferColumns = std::min<int64_t>(buffer->nWidth, buffer->nPitch / bytesPerPixel);
    const int64_t bufferRows = buffer->nHeight;

    // Clip the destination to the texture and the source to the buffer
    // together, so each stays aligned with the other.
    int64_t left = x, top = y, right = int64_t{x} + width, bottom = int64_t{y} + height;
    int64_t sourceLeft = srcX, sourceTop = srcY;
    const int64_t shiftLeft = std::max<int64_t>({0, -left, -sourceLeft});
    const int64_t shiftTop = std::max<int64_t>({0, -top, -sourceTop});
    left += shiftLeft;
    sourceLeft += shiftLeft;
    top += shiftTop;
    sourceTop += shiftTop;
    right = std::min({right, int64_t{m_nTexWidth}, left + (bufferColumns - sourceLeft)});
    bottom = std::min({bottom, int64_t{m_nTexHeight}, top + (bufferRows - sourceTop)});
    if (left >= right || top >= bottom) {
        return true;  // nothing of the rectangle lies inside both
    }

    const RECT rect{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                    static_cast<LONG>(bottom)};
    D3DLOCKED_RECT locked{};
    if (m_pTexture->LockRect(0, &locked, &rect, D3DLOCK_NOSYSLOCK) < 0) {
        return false;
    }
    if (buffer->nFormat == m_nFormat) {
        const size_t rowBytes = static_cast<size_t>(right - left) * static_cast<size_t>(bytesPerPixel);
        const uint8_t* source = ImageBufferPixelsConst(buffer) + sourceTop * buffer->nPitch +
                                sourceLeft * bytesPerPixel;
        uint8_t* dest = static_cast<uint8_t*>(locked.pBits);
        for (int64_t row = top; row < bottom; ++row) {
            std::memcpy(dest, source, rowBytes);
            source += buffer->nPitch;
            dest += locked.Pitch;
        }
    }
    m_pTexture->UnlockRect(0);
    return true;
}

void CTextureImage::Upload(int x, int y, int width, int height, const ImageBuffer* buffer, int srcX,
                           int srcY) {
    const int64_t maxW = g_MaxTextureWidth;
    const int64_t maxH = g_MaxTextureHeight;
    const int64_t right = int64_t{x} + width;
    const int64_t bottom = int64_t{y} + height;
    for (int row = 0; row < m_nTilesDown; ++row) {
        for (int column = 0; column < m_nTilesAcross; ++column) {
            CTextureTile* tile =
                g_TileTable.GetTile(m_tiles[static_cast<size_t>(row) * static_cast<size_t>(m_nTilesAcross) +
                                            static_cast<size_t>(column)]);
            if (tile == nullptr) {
                continue;
            }
            // The tile's texture area in image coordinates.
            const int64_t areaLeft = column * maxW;
            const int64_t areaTop = row * maxH;
            const int64_t left = std::max<int64_t>(x, areaLeft);
            const int64_t top = std::max<int64_t>(y, areaTop);
            const int64_t clippedRight = std::min<int64_t>(right, areaLeft + tile->m_nTexWidth);
            const int64_t clippedBottom = std::min<int64_t>(bottom, areaTop + tile->m_nTexHeight);
            if (left >= clippedRight || top >= clippedBottom) {
                continue;
            }
            tile->Upload(static_cast<int>(left - areaLeft), static_cast<int>(top - areaTop),
                         static_cast<int>(clippedRight - left), static_cast<int>(clippedBottom - top), buffer,
                         static_cast<int>(srcX + (left - x)), static_cast<int>(srcY + (top - y)));
        }
    }
}
