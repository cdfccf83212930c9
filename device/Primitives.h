// The untextured primitives: drawn in screen pixels with the blend state in
// force, neither transformed nor clipped.
#pragma once
#include "platform/Direct3D8.h"

// The vertex of every primitive (vertex format 0x44, 20 bytes).
struct ColorVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
static_assert(sizeof(ColorVertex) == 20);

// Polygons have at most this many points.
constexpr int kMaxPolygonPoints = 10;
extern ColorVertex g_OutlineVertices[kMaxPolygonPoints + 1];
extern ColorVertex g_FanVertices[kMaxPolygonPoints];

HRESULT DrawPoint(int x, int y, D3DCOLOR color);
HRESULT DrawLine(int x1, int y1, int x2, int y2, D3DCOLOR color);
HRESULT DrawPolygon(int count, const float* points, const D3DCOLOR& color);
HRESULT FillPolygon(int count, const float* points, D3DCOLOR color);
HRESULT FillRect(int x, int y, int width, int height, D3DCOLOR color);
HRESULT DrawRect(int x, int y, int width, int height, D3DCOLOR color);
