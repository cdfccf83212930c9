// Point, line, polygon outline, filled polygon, filled and outlined rectangle.
#include "device/Primitives.h"

#include "device/DeviceState.h"

ColorVertex g_OutlineVertices[kMaxPolygonPoints + 1];
ColorVertex g_FanVertices[kMaxPolygonPoints];

namespace {

inline ColorVertex MakeVertex(float x, float y, D3DCOLOR color) { return ColorVertex{x, y, 1.0f, 1.0f, color}; }

// Integer sums are formed in 64 bits and converted once, so extreme host
// values cannot overflow.
inline float Sum(int a, int b) { return static_cast<float>(static_cast<int64_t>(a) + b); }

// Unbinds any texture, sets the vertex format and draws. Every primitive
// answers E_FAIL without a device or outside BeginScreen ... EndScreen.
HRESULT Submit(D3DPRIMITIVETYPE type, UINT count, const ColorVertex* vertices) {
    if (g_CurTexture != nullptr) {
        g_Device->SetTexture(0, nullptr);
        g_CurTexture = nullptr;
    }
    SetVertexFormat(FVF_COLORVERTEX);
    return g_Device->DrawPrimitiveUP(type, count, vertices, sizeof(ColorVertex));
}

}  // namespace

HRESULT DrawPoint(int x, int y, D3DCOLOR color) {
    if (!InFrame()) {
        return E_FAIL;
    }
    const ColorVertex vertex = MakeVertex(static_cast<float>(x), static_cast<float>(y), color);
    return Submit(D3DPT_POINTLIST, 1, &vertex);
}

HRESULT DrawLine(int x1, int y1, int x2, int y2, D3DCOLOR color) {
    if (!InFrame()) {
        return E_FAIL;
    }
    const ColorVertex vertices[2] = {
        MakeVertex(static_cast<float>(x1), static_cast<float>(y1), color),
        MakeVertex(static_cast<float>(x2), static_cast<float>(y2), color),
    };
    return Submit(D3DPT_LINELIST, 1, vertices);
}

HRESULT DrawPolygon(int count, const float* points, const D3DCOLOR& color) {
    if (!InFrame()) {
        return E_FAIL;
    }
    // The outline array holds at most 10 points and the closing vertex.
    if (count < 1 || count > kMaxPolygonPoints || points == nullptr) {
        return E_INVALIDARG;
    }
    for (int i = 0; i < count; ++i) {
        g_OutlineVertices[i] = MakeVertex(points[2 * i], points[2 * i + 1], color);
    }
    g_OutlineVertices[count] = MakeVertex(points[0], points[1], color);
    return Submit(D3DPT_LINESTRIP, static_cast<UINT>(count), g_OutlineVertices);
}

HRESULT FillPolygon(int count, const float* points, D3DCOLOR color) {
    if (!InFrame()) {
        return E_FAIL;
    }
    // The fan array holds at most 10 points.
    if (count < 1 || count > kMaxPolygonPoints || points == nullptr) {
        return E_INVALIDARG;
    }
    for (int i = 0; i < count; ++i) {
        g_FanVertices[i] = MakeVertex(points[2 * i], points[2 * i + 1], color);
    }
    // Fewer than 3 points give a count below 1, which the device refuses.
    return Submit(D3DPT_TRIANGLEFAN, static_cast<UINT>(count - 2), g_FanVertices);
}

HRESULT FillRect(int x, int y, int width, int height, D3DCOLOR color) {
    if (!InFrame()) {
        return E_FAIL;
    }
    const float left = static_cast<float>(x);
    const float top = static_cast<float>(y);
    const float right = Sum(x, width);
    const float bottom = Sum(y, height);
    const ColorVertex vertices[4] = {
        MakeVertex(left, bottom, color),
        MakeVertex(left, top, color),
        MakeVertex(right, bottom, color),
        MakeVertex(right, top, color),
    };
    return Submit(D3DPT_TRIANGLESTRIP, 2, vertices);
}

HRESULT DrawRect(int x, int y, int width, int height, D3DCOLOR color) {
    if (!InFrame()) {
        return E_FAIL;
    }
    const float left = static_cast<float>(x);
    const float top = static_cast<float>(y);
    const float right = Sum(x, width);
    const float bottom = Sum(y, height);
    const ColorVertex vertices[5] = {
        MakeVertex(left, bottom, color),
        MakeVertex(left, top, color),
        MakeVertex(right, top, color),
        MakeVertex(right, bottom, color),
        MakeVertex(left, bottom, color),
    };
    return Submit(D3DPT_LINESTRIP, 4, vertices);
}
