// What every textured draw ends in: the pre-transformed quad records, the
// draw mode (blend factors and a tint colour) with its cache, and
// DrawScreenQuad, which cuts a quad to the clip rectangle when clipping is on.
#pragma once
#include <display/IDisplay.h>
#include "platform/Direct3D8.h"

// One pre-transformed textured vertex (vertex format 0x104), 24 bytes.
struct ScreenVertex {
    float x;
    float y;
    float z;
    float rhw;
    float u;
    float v;
};
static_assert(sizeof(ScreenVertex) == 24);

// Four vertices in strip order: [0] bottom-left, [1] top-left,
// [2] bottom-right, [3] top-right; drawn as a strip of two triangles.
struct ScreenQuad {
    ScreenVertex v[4];
    ScreenVertex& operator[](int i) { return v[i]; }
    const ScreenVertex& operator[](int i) const { return v[i]; }
};
static_assert(sizeof(ScreenQuad) == 96);

struct CornerPoint {
    float x;
    float y;
};

// Destination of a region draw: top-left, top-right, bottom-right, bottom-left.
struct DestCorners {
    CornerPoint topLeft;
    CornerPoint topRight;
    CornerPoint bottomRight;
    CornerPoint bottomLeft;
};

// Mode key of the applied draw mode (flags without DRAWFLAG_TRANSFORM_MASK)
// and the colour last applied. Valid while g_DrawModeValid is set.
extern int g_CurDrawFlags;
extern D3DCOLOR g_CurDrawColor;

// Applies the blend factors for the flags and the tint colour, sending only
// what differs from the cache: nothing on a repeat, only the colour states
// when just the colour changed. Does nothing without a device.
void SetDrawMode(int flags, D3DCOLOR color);
// Sends the texture factor and the stage-0 colour and alpha operations for
// the colour: white selects the texels, other colours modulate them.
void SetDrawColor(D3DCOLOR color);
// Draws the quad (texture bound, vertex format 0x104 set) as a two-triangle
// strip. With clipping on, an unrotated quad is cut to the visible whole
// pixels of the clip rectangle; a rotated one is drawn whole when its
// bounding box meets the clip rectangle, else not at all.
void DrawScreenQuad(const ScreenQuad& quad, bool rotated);
