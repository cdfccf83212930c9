// Sprite drawing: one tile of an image placed about the sprite origin,
// scaled, rotated and moved to the draw point.
#include <cmath>
#include <utility>

#include "device/DeviceState.h"
#include "device/DrawState.h"
#include "texture/DrawMode.h"
#include "texture/TextureTile.h"

namespace {
// The quad being drawn: fixed storage, reused by every sprite draw.
ScreenQuad g_SpriteQuad;

constexpr float kDegreesToRadians = 0.017453292f;
}  // namespace

void CTextureTile::Draw(int x, int y, int flags, D3DCOLOR color) {
    if (g_Device == nullptr) {
        return;
    }
    SetDrawMode(flags, color);

    // The block relative to the origin, in image pixels.
    const float left = m_fX - g_OriginX;
    const float top = m_fY - g_OriginY;
    const float right = left + static_cast<float>(m_nWidth);
    const float bottom = top + static_cast<float>(m_nHeight);
    ScreenQuad& quad = g_SpriteQuad;
    quad[0] = ScreenVertex{left, bottom, 1.0f, 1.0f, m_uv[0].u, m_uv[0].v};
    quad[1] = ScreenVertex{left, top, 1.0f, 1.0f, m_uv[1].u, m_uv[1].v};
    quad[2] = ScreenVertex{right, bottom, 1.0f, 1.0f, m_uv[2].u, m_uv[2].v};
    quad[3] = ScreenVertex{right, top, 1.0f, 1.0f, m_uv[3].u, m_uv[3].v};

    if ((flags & DRAWFLAG_SCALE) != 0) {
        for (ScreenVertex& vertex : quad.v) {
            vertex.x *= g_ScaleX;
            vertex.y *= g_ScaleY;
        }
        // A mirrored quad is reordered so that its triangles stay clockwise
        // (the device culls the others) and [1], [2] stay the top-left and
        // bottom-right corners that clipping takes the box from. (A pixel
        // centre on a texel edge takes the texel on the quad's side of it, so
        // a mirrored block shows each texel once.)
        if (g_ScaleX < 0.0f) {
            std::swap(quad[0], quad[2]);
            std::swap(quad[1], quad[3]);
        }
        if (g_ScaleY < 0.0f) {
            std::swap(quad[0], quad[1]);
            std::swap(quad[2], quad[3]);
        }
    }

    const bool rotated = (flags & DRAWFLAG_ROTATE) != 0;
    if (rotated) {
        const float angle = g_Rotation * kDegreesToRadians;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        for (ScreenVertex& vertex : quad.v) {
            const float vx = vertex.x;
            const float vy = vertex.y;
            vertex.x = vx * c - vy * s;
            vertex.y = vy * c + vx * s;
        }
    }

    const float drawX = static_cast<float>(x);
    const float drawY = static_cast<float>(y);
    for (ScreenVertex& vertex : quad.v) {
        vertex.x += drawX;
        vertex.y += drawY;
    }

    BindTexture(m_pTexture);
    SetVertexFormat(FVF_SCREENVERTEX);
    DrawScreenQuad(quad, rotated);
}
