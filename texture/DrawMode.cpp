// The draw mode and its cache, and the clipped quad draw.
#include "texture/DrawMode.h"

#include "device/DeviceState.h"
#include "device/DrawState.h"

#include <cstdint>

int g_CurDrawFlags = 0;
D3DCOLOR g_CurDrawColor = 0;

namespace {
// The cut form of the quad being drawn: fixed storage, reused by every draw.
ScreenQuad g_ClippedQuad;

constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFFu;
constexpr D3DCOLOR kAlphaMask = 0xFF000000u;

// Truncation toward zero, held to the int range (NaN gives 0) so that wild
// host coordinates cannot overflow the conversion.
int32_t TruncToInt(float value) {
    if (!(value > -2147483648.0f)) {
        return value != value ? 0 : INT32_MIN;
    }
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}
}  // namespace

void SetDrawColor(D3DCOLOR color) {
    if (g_Device == nullptr) {
        return;
    }
    g_Device->SetRenderState(D3DRS_TEXTUREFACTOR, color);
    if (color == kOpaqueWhite) {
        g_Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        g_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    } else {
        g_Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        g_Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        g_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    }
    if ((color & kAlphaMask) == kAlphaMask) {
        g_Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        g_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    } else {
        g_Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        g_Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        g_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }
    g_CurDrawColor = color;
}

void SetDrawMode(int flags, D3DCOLOR color) {
    if (g_Device == nullptr) {
        return;
    }
    const int key = flags & ~DRAWFLAG_TRANSFORM_MASK;
    if (g_DrawModeValid && key == g_CurDrawFlags) {
        if (color != g_CurDrawColor) {
            SetDrawColor(color);
        }
        return;
    }
    g_DrawModeValid = true;
    g_CurDrawFlags = key;
    SetDrawColor(color);
    DWORD source = D3DBLEND_SRCALPHA;
    DWORD dest = D3DBLEND_INVSRCALPHA;
    if ((key & DRAWFLAG_ADDITIVE) != 0) {
        dest = D3DBLEND_ONE;
    } else if ((key & DRAWFLAG_OPAQUE) != 0) {
        source = D3DBLEND_ONE;
        dest = D3DBLEND_ZERO;
    }
    g_Device->SetRenderState(D3DRS_SRCBLEND, source);
    g_Device->SetRenderState(D3DRS_DESTBLEND, dest);
}

void DrawScreenQuad(const ScreenQuad& quad, bool rotated) {
    if (g_Device == nullptr) {
        return;
    }
    if (!g_ClipEnabled) {
        g_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quad, sizeof(ScreenVertex));
        return;
    }

    // Bounding box in whole pixels; differences are taken in float, then truncated.
    PixelRect box;
    if (rotated) {
        float minX = quad[0].x, maxX = quad[0].x, minY = quad[0].y, maxY = quad[0].y;
        for (int i = 1; i < 4; ++i) {
            minX = quad[i].x < minX ? quad[i].x : minX;
            maxX = quad[i].x > maxX ? quad[i].x : maxX;
            minY = quad[i].y < minY ? quad[i].y : minY;
            maxY = quad[i].y > maxY ? quad[i].y : maxY;
        }
        box = PixelRect{TruncToInt(minX), TruncToInt(minY), TruncToInt(maxX - minX),
                        TruncToInt(maxY - minY)};
    } else {
        box = PixelRect{TruncToInt(quad[1].x), TruncToInt(quad[1].y),
                        TruncToInt(quad[2].x - quad[1].x), TruncToInt(quad[2].y - quad[1].y)};
    }

    PixelRect visible;
    g_ClipRect.Intersect(visible, box);
    if (visible.width == 0 || visible.height == 0) {
        return;
    }
    if (rotated || visible.Equals(box)) {
        g_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quad, sizeof(ScreenVertex));
        return;
    }

    // Cut to the visible rectangle; the texture coordinates continue those of
    // the whole quad, so the visible part neither moves nor stretches.
    const float left = static_cast<float>(visible.x);
    const float top = static_cast<float>(visible.y);
    const float right = static_cast<float>(int64_t{visible.x} + visible.width);
    const float bottom = static_cast<float>(int64_t{visible.y} + visible.height);
    const ScreenVertex& tl = quad[1];
    const ScreenVertex& br = quad[2];
    const float spanX = br.x - tl.x;
    const float spanY = br.y - tl.y;
    const float uLeft = ((br.x - left) * tl.u + (left - tl.x) * br.u) / spanX;
    const float uRight = ((br.x - right) * tl.u + (right - tl.x) * br.u) / spanX;
    const float vTop = ((br.y - top) * tl.v + (top - tl.y) * br.v) / spanY;
    const float vBottom = ((br.y - bottom) * tl.v + (bottom - tl.y) * br.v) / spanY;
    g_ClippedQuad[0] = ScreenVertex{left, bottom, 1.0f, 1.0f, uLeft, vBottom};
    g_ClippedQuad[1] = ScreenVertex{left, top, 1.0f, 1.0f, uLeft, vTop};
    g_ClippedQuad[2] = ScreenVertex{right, bottom, 1.0f, 1.0f, uRight, vBottom};
    g_ClippedQuad[3] = ScreenVertex{right, top, 1.0f, 1.0f, uRight, vTop};
    g_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &g_ClippedQuad, sizeof(ScreenVertex));
}
