// Region drawing: a texel rectangle of one tile stretched onto the screen
// (every glyph goes this way).
#include <cstdint>

#include "device/DeviceState.h"
#include "texture/DrawMode.h"
#include "texture/TextureTile.h"

namespace {
// The quad being drawn: fixed storage, reused by every region draw.
ScreenQuad g_RegionQuad;

// The quad of texels [sx, sx + sw) x [sy, sy + sh) of a texture of that size
// onto the destination corners. Pixel centres lie on whole coordinates: the
// half-pixel move puts texel edges on pixel edges.
void MakeRegionQuad(const DestCorners& dest, float sx, float sy, float sw, float sh, float texWidth,
                    float texHeight, ScreenQuad& quad) {
    const float uLeft = sx / texWidth;
    const float uRight = uLeft + sw / texWidth;
    const float vTop = sy / texHeight;
    const float vBottom = vTop + sh / texHeight;
    quad[0] = ScreenVertex{dest.bottomLeft.x - 0.5f, dest.bottomLeft.y - 0.5f, 1.0f, 1.0f, uLeft, vBottom};
    quad[1] = ScreenVertex{dest.topLeft.x - 0.5f, dest.topLeft.y - 0.5f, 1.0f, 1.0f, uLeft, vTop};
    quad[2] = ScreenVertex{dest.bottomRight.x - 0.5f, dest.bottomRight.y - 0.5f, 1.0f, 1.0f, uRight, vBottom};
    quad[3] = ScreenVertex{dest.topRight.x - 0.5f, dest.topRight.y - 0.5f, 1.0f, 1.0f, uRight, vTop};
}
}  // namespace

void CTextureTile::DrawRegion(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                              D3DCOLOR color) {
    if (BeginRegions(color)) {
        DrawNextRegion(dx, dy, dw, dh, sx, sy, sw, sh);
    }
}

bool CTextureTile::BeginRegions(D3DCOLOR color) {
    if (g_Device == nullptr) {
        return false;
    }
    SetDrawMode(0, color);
    BindTexture(m_pTexture);
    SetVertexFormat(FVF_SCREENVERTEX);
    return true;
}

void CTextureTile::DrawNextRegion(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
    const float left = static_cast<float>(dx);
    const float top = static_cast<float>(dy);
    const float right = static_cast<float>(int64_t{dx} + dw);
    const float bottom = static_cast<float>(int64_t{dy} + dh);
    const DestCorners dest{{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    MakeRegionQuad(dest, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sw),
                   static_cast<float>(sh), static_cast<float>(m_nTexWidth), static_cast<float>(m_nTexHeight),
                   g_RegionQuad);
    DrawScreenQuad(g_RegionQuad, false);
}

void CTextureTile::DrawRegionQuad(const DestCorners& dest, float sx, float sy, float sw, float sh) {
    if (g_Device == nullptr) {
        return;
    }
    MakeRegionQuad(dest, sx, sy, sw, sh, static_cast<float>(m_nTexWidth), static_cast<float>(m_nTexHeight),
                   g_RegionQuad);
    BindTexture(m_pTexture);
    SetVertexFormat(FVF_SCREENVERTEX);
    DrawScreenQuad(g_RegionQuad, false);
}
