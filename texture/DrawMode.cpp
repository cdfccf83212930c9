// The draw mode and its cache, and the clipped quad draw.
#include "texture/DrawMode.h"

#include "device/DeviceState.h"
#include "device/DrawState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

int g_CurDrawFlags = 0;
D3DCOLOR g_CurDrawColor = 0;

namespace {
// The cut form of the quad being drawn: fixed storage, reused by every draw.
ScreenQuad g_ClippedQuad;
// A quad with its texture coordinates moved (see DrawTexturedStrip).
ScreenQuad g_ShiftedQuad;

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

// A coordinate as the device places it: the nearest 1/256 pixel, halves away
// from zero.
double SnapToDevice(float value) {
    const double scaled = static_cast<double>(value) * 256.0;
    return (scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5)) / 256.0;
}
// Sends a textured quad as a two-triangle strip. Where the platform asks for
// it (kTexelSampleShift, see platform/Direct3D8.h), the texture coordinates
// are first moved so that every pixel samples the texture as if at
// (x + e, y + e): by (du/dx + du/dy) * e in u and the same in v, with the
// gradients of the quad's own corners. Positions, and so coverage, stay.
HRESULT DrawTexturedStrip(const ScreenQuad& quad) {
    if constexpr (kTexelSampleShift == 0.0f) {
        return g_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quad, sizeof(ScreenVertex));
    } else {
        // Top-left corner, and the edges from it to top-right and bottom-left.
        const ScreenVertex& o = quad[1];
        const double dx1 = quad[3].x - o.x, dy1 = quad[3].y - o.y;
        const double dx2 = quad[0].x - o.x, dy2 = quad[0].y - o.y;
        const double det = dx1 * dy2 - dx2 * dy1;
        if (det == 0.0) {
            return g_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quad, sizeof(ScreenVertex));
        }
        auto shift = [&](double d1, double d2) {
            const double perX = (d1 * dy2 - d2 * dy1) / det;
            const double perY = (dx1 * d2 - dx2 * d1) / det;
            return (perX + perY) * kTexelSampleShift;
        };
        const double du = shift(quad[3].u - o.u, quad[0].u - o.u);
        const double dv = shift(quad[3].v - o.v, quad[0].v - o.v);
        for (int i = 0; i < 4; ++i) {
            g_ShiftedQuad[i] = quad[i];
            g_ShiftedQuad[i].u = static_cast<float>(quad[i].u + du);
            g_ShiftedQuad[i].v = static_cast<float>(quad[i].v + dv);
        }
        return g_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &g_ShiftedQuad, sizeof(ScreenVertex));
    }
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
    // Nothing is drawn outside BeginScreen ... EndScreen (every sprite and glyph comes here).
    if (!InFrame()) {
        return;
    }
    if (!g_ClipEnabled) {
        DrawTexturedStrip(quad);
        return;
    }

    if (rotated) {
        // Drawn whole when its bounding box in whole pixels (differences
        // taken in float, then truncated) meets the clip rectangle.
        PixelRect box;
        float minX = quad[0].x, maxX = quad[0].x, minY = quad[0].y, maxY = quad[0].y;
        for (int i = 1; i < 4; ++i) {
            minX = quad[i].x < minX ? quad[i].x : minX;
            maxX = quad[i].x > maxX ? quad[i].x : maxX;
            minY = quad[i].y < minY ? quad[i].y : minY;
            maxY = quad[i].y > maxY ? quad[i].y : maxY;
        }
        box = PixelRect{TruncToInt(minX), TruncToInt(minY), TruncToInt(maxX - minX),
                        TruncToInt(maxY - minY)};

        PixelRect visible;
        g_ClipRect.Intersect(visible, box);
        if (visible.width != 0 && visible.height != 0) {
            DrawTexturedStrip(quad);
        }
        return;
    }

    // The quad covers the pixel centres in [left, right) x [top, bottom) of
    // its corners as the device places them (on the 1/256 grid). Cut at the
    // clip rectangle's whole-pixel edges, it covers exactly those of them
    // inside the clip rectangle, and the cut corners take the texture
    // coordinates of the whole quad there, so the visible part neither moves
    // nor stretches.
    const ScreenVertex& tl = quad[1];
    const ScreenVertex& br = quad[2];
    const double left = SnapToDevice(tl.x), right = SnapToDevice(br.x);
    const double top = SnapToDevice(tl.y), bottom = SnapToDevice(br.y);
    const double clipLeft = g_ClipRect.x, clipTop = g_ClipRect.y;
    const double clipRight = clipLeft + g_ClipRect.width, clipBottom = clipTop + g_ClipRect.height;
    const double cutLeft = std::max(left, clipLeft), cutRight = std::min(right, clipRight);
    const double cutTop = std::max(top, clipTop), cutBottom = std::min(bottom, clipBottom);
    // No pixel centre inside both: nothing to draw.
    if (!(std::ceil(cutLeft) < std::ceil(cutRight) && std::ceil(cutTop) < std::ceil(cutBottom))) {
        return;
    }
    if (cutLeft == left && cutRight == right && cutTop == top && cutBottom == bottom) {
        DrawTexturedStrip(quad);
        return;
    }
    // An edge left as it is keeps its vertex value, so the device places it as before.
    auto edge = [](double cut, double whole, float original) {
        return cut == whole ? original : static_cast<float>(cut);
    };
    auto along = [](double at, double from, double to, float a, float b) {
        return to == from ? a : static_cast<float>(a + (at - from) * (static_cast<double>(b) - a) / (to - from));
    };
    const float x0 = edge(cutLeft, left, tl.x), x1 = edge(cutRight, right, br.x);
    const float y0 = edge(cutTop, top, tl.y), y1 = edge(cutBottom, bottom, br.y);
    const float uLeft = along(cutLeft, left, right, tl.u, br.u);
    const float uRight = along(cutRight, left, right, tl.u, br.u);
    const float vTop = along(cutTop, top, bottom, tl.v, br.v);
    const float vBottom = along(cutBottom, top, bottom, tl.v, br.v);
    g_ClippedQuad[0] = ScreenVertex{x0, y1, 1.0f, 1.0f, uLeft, vBottom};
    g_ClippedQuad[1] = ScreenVertex{x0, y0, 1.0f, 1.0f, uLeft, vTop};
    g_ClippedQuad[2] = ScreenVertex{x1, y1, 1.0f, 1.0f, uRight, vBottom};
    g_ClippedQuad[3] = ScreenVertex{x1, y0, 1.0f, 1.0f, uRight, vTop};
    DrawTexturedStrip(g_ClippedQuad);
}
