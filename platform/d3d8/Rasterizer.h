// Turns pre-transformed primitives into pixels: triangles (top-left fill rule,
// pixel centres at integer coordinates), the span fast path for axis-aligned
// rectangles, lines without their last pixel, and points.
#pragma once
#include <cstdint>

#include "platform/d3d8/PixelPipeline.h"
#include "platform/d3d8/Spans.h"

// Everything a draw needs, validated once per DrawPrimitiveUP.
struct DrawSetup {
    uint32_t* target = nullptr;
    int width = 0, height = 0, pitch = 0;  // pitch in pixels
    pixel::Sampler sampler;
    pixel::Stage stage;
    pixel::Blend blend;
    bool readsTexture = false;
    DWORD cullMode = D3DCULL_CCW;
    bool reference = false;  // every pixel through the scalar rules, no fast paths
    spans::BlendFn blendFn = nullptr;
    const spans::Kernels* kernels = nullptr;
};

// Positions are snapped to 1/256 pixel; u and v are in texels (u * width).
constexpr int kSubBits = 8;
constexpr int64_t kSubOne = int64_t{1} << kSubBits;

struct RasterVertex {
    int64_t x = 0, y = 0;
    uint32_t color = 0xFFFFFFFFu;
    double u = 0, v = 0;
};

// An attribute as a function of the pixel centre (x, y), 16 fraction bits.
struct Plane {
    int64_t c = 0, dx = 0, dy = 0;
    int64_t At(int x, int y) const { return c + dx * x + dy * y; }
    bool operator==(const Plane&) const = default;
};

// The interpolated attributes of one primitive.
struct Attributes {
    bool flat = true;
    uint32_t color = 0;   // when flat
    Plane channel[4];     // B, G, R, A when not flat
    Plane u, v;           // texel coordinates
    bool linear = false;  // the filter chosen for this primitive
    // Constants of the fast kernels, when the colour is flat.
    spans::Solid solid;  // untextured: the constant source over the destination
    spans::Tint tint;    // textured: what the stage does to each texel
    bool tintOk = false;
};

class Rasterizer {
public:
    void DrawPoint(const DrawSetup& setup, const RasterVertex& vertex);
    void DrawLine(const DrawSetup& setup, const RasterVertex& a, const RasterVertex& b);
    void DrawTriangle(const DrawSetup& setup, const RasterVertex& a, const RasterVertex& b,
                      const RasterVertex& c);
    // Draws two triangles that together form an axis-aligned rectangle by
    // spans; false (nothing drawn) when they do not, or when their attributes
    // differ, so the caller draws them as triangles.
    bool DrawRectangle(const DrawSetup& setup, const RasterVertex* first,
                       const RasterVertex* second);

private:
    // Shades pixels [x0, x1) of row y.
    void ShadeSpan(const DrawSetup& setup, const Attributes& attributes, int y, int x0, int x1);
    void ShadeReference(const DrawSetup& setup, const Attributes& attributes, int y, int x0,
                        int x1);
    // The rectangle as one sprite kernel call, when its texels map one to one.
    bool DrawSprite(const DrawSetup& setup, const Attributes& attributes, int x0, int y0, int x1,
                    int y1);
    void FetchTexels(const DrawSetup& setup, const Attributes& attributes, int y, int x0, int n,
                     uint32_t* out) const;

    static constexpr int kChunk = 1024;
    alignas(32) uint32_t m_source[kChunk];
};
