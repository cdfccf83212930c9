// Pixel upload: rows of an ImageBuffer copied into tile textures, raw between
// equal formats (widened where a 16-bit image fell back to A8R8G8B8), one lock
// per tile on exactly the rectangle written.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "device/DeviceState.h"
#include "texture/HandleTable.h"
#include "texture/TextureImage.h"
#include "texture/TextureTile.h"

namespace {

// A 16-bit texel as A8R8G8B8, each channel widened by bit replication as the
// device widens it when it samples a 16-bit texture, so a fallback tile shows
// exactly what a 16-bit one would.
uint32_t Widen16(uint16_t v, int format) {
    if (format == IMAGEFORMAT_A4R4G4B4) {
        const uint32_t a = (v >> 12) & 15u, r = (v >> 8) & 15u, g = (v >> 4) & 15u, b = v & 15u;
        return (a * 17u) << 24 | (r * 17u) << 16 | (g * 17u) << 8 | b * 17u;
    }
    const uint32_t r = (v >> 10) & 31u, g = (v >> 5) & 31u, b = v & 31u;
    const uint32_t a = (v & 0x8000u) != 0 ? 255u : 0u;
    return a << 24 | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
}

// Rows of an image wider than a tile lie further apart than a row copy
// reaches, so each copy starts a fresh stretch that the hardware prefetcher,
// which stops at page ends, picks up late: the source rows this far ahead
// are asked for while a row is copied.
constexpr int64_t kRowsAhead = 2;
inline void PrefetchRow(const uint8_t* row, size_t bytes) {
    for (size_t at = 0; at < bytes; at += 64) {
        __builtin_prefetch(row + at);
    }
}

}  // namespace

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

    // Samples at a block's right or bottom edge may read one texel beyond it:
    // in a texture larger than its block, that texel repeats the block's edge
    // texel, so nothing drawn for the block shows what lies outside it. The
    // lock takes in those padding texels next to what is written.
    const int64_t bw = m_nWidth, bh = m_nHeight;
    const bool padX = bw < m_nTexWidth && left < bw && right >= bw;
    const bool padY = bh < m_nTexHeight && top < bh && bottom >= bh;
    const RECT rect{static_cast<LONG>(left), static_cast<LONG>(top),
                    static_cast<LONG>(padX ? std::max(right, bw + 1) : right),
                    static_cast<LONG>(padY ? std::max(bottom, bh + 1) : bottom)};
    D3DLOCKED_RECT locked{};
    if (m_pTexture->LockRect(0, &locked, &rect, D3DLOCK_NOSYSLOCK) < 0) {
        return false;
    }
    uint8_t* const base = static_cast<uint8_t*>(locked.pBits);
    if (buffer->nFormat == m_nFormat) {
        const size_t rowBytes = static_cast<size_t>(right - left) * static_cast<size_t>(bytesPerPixel);
        const uint8_t* source = ImageBufferPixelsConst(buffer) + sourceTop * buffer->nPitch +
                                sourceLeft * bytesPerPixel;
        uint8_t* dest = base;
        const ptrdiff_t ahead = static_cast<ptrdiff_t>(kRowsAhead) * buffer->nPitch;
        for (int64_t row = top; row < bottom; ++row) {
            if (row + kRowsAhead < bottom) {
                PrefetchRow(source + ahead, rowBytes);
            }
            std::memcpy(dest, source, rowBytes);
            source += buffer->nPitch;
            dest += locked.Pitch;
        }
    } else if (m_nFormat == IMAGEFORMAT_A8R8G8B8 && buffer->nFormat == m_nImageFormat) {
        const int64_t columns = right - left;
        const uint8_t* source = ImageBufferPixelsConst(buffer) + sourceTop * buffer->nPitch + sourceLeft * 2;
        uint8_t* dest = base;
        for (int64_t row = top; row < bottom; ++row) {
            for (int64_t column = 0; column < columns; ++column) {
                uint16_t v = 0;
                std::memcpy(&v, source + 2 * column, 2);
                const uint32_t texel = Widen16(v, m_nImageFormat);
                std::memcpy(dest + 4 * column, &texel, 4);
            }
            source += buffer->nPitch;
            dest += locked.Pitch;
        }
    }
    const size_t texel = static_cast<size_t>(FormatBytesPerPixel(m_nFormat));
    if (padX) {
        const size_t edge = static_cast<size_t>(bw - 1 - left) * texel;
        uint8_t* row = base;
        for (int64_t r = top; r < std::min(bottom, bh); ++r, row += locked.Pitch) {
            std::memcpy(row + edge + texel, row + edge, texel);
        }
    }
    if (padY) {
        uint8_t* edge = base + static_cast<ptrdiff_t>(bh - 1 - top) * locked.Pitch;
        std::memcpy(edge + locked.Pitch, edge, static_cast<size_t>(rect.right - rect.left) * texel);
    }
    m_pTexture->UnlockRect(0);
    return true;
}

bool CTextureImage::Upload(int x, int y, int width, int height, const ImageBuffer* buffer, int srcX,
                           int srcY) {
    const int64_t maxW = g_MaxTextureWidth;
    const int64_t maxH = g_MaxTextureHeight;
    const int64_t right = int64_t{x} + width;
    const int64_t bottom = int64_t{y} + height;
    bool whole = true;
    // Only the blocks the image holds are visited, however large its grid.
    for (size_t index = 0; index < m_tiles.size(); ++index) {
        const int64_t row = static_cast<int64_t>(index / static_cast<size_t>(m_nTilesAcross));
        const int64_t column = static_cast<int64_t>(index % static_cast<size_t>(m_nTilesAcross));
        CTextureTile* tile = g_TileTable.GetTile(m_tiles[index]);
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
        const bool written =
            tile->Upload(static_cast<int>(left - areaLeft), static_cast<int>(top - areaTop),
                         static_cast<int>(clippedRight - left), static_cast<int>(clippedBottom - top), buffer,
                         static_cast<int>(srcX + (left - x)), static_cast<int>(srcY + (top - y)));
        whole = whole && written;
    }
    return whole;
}
