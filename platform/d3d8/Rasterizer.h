// Turns pre-transformed primitives into pixels: triangles (top-left fill rule,
// pixel centres at integer coordinates), the span fast path for axis-aligned
// rectangles, lines without their last pixel, and points.
#pragma once
#include <cstddef>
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
    bool operator==(const DrawSetup&) const = default;
};

// Positions are snapped to 1/256 pixel; u and v are in texels (u * width).
constexpr int kSubBits = 8;
constexpr int64_t kSubOne = int64_t{1} << kSubBits;

// Vertices within this many pixels of the origin keep their position as
// integers of 1/256 pixel; geometry beyond it is clipped, never clamped, and
// back buffers are always smaller.
constexpr double kGuardPixels = 65536.0;

// Left uninitialised by default: vertices are read into fixed arrays on the
// draw path, and every field is written when one is read.
struct RasterVertex {
    int64_t x, y;  // in 1/256 pixel; pulled in to the guard band when `far`
    uint32_t color;
    double u, v;
    // The exact position in pixels (on the 1/256 grid), and whether it lies
    // beyond the guard band, where only this position is right.
    double px, py;
    bool far;
};

// An attribute as a function of the pixel centre (x, y), with 32 fraction
// bits, so that it is exact to far better than 1/1000 texel or colour level
// anywhere on a back buffer.
constexpr int kPlaneFrac = 32;
constexpr int64_t kPlaneOne = int64_t{1} << kPlaneFrac;
struct Plane {
    int64_t c = 0, dx = 0, dy = 0;
    int64_t At(int x, int y) const { return c + dx * x + dy * y; }
    bool operator==(const Plane&) const = default;
};

// Texture coordinates as the sampler takes them (pixel::kTexFrac fraction
// bits) along a span that starts at column `first`: exact at the span's
// first pixel and every kTexRun-th after it, stepped by the rounded gradient
// in between. Every path computes them this way, so all give the same bits;
// the stepping adds at most kTexRun / 2^17 texel (under 1/4000).
constexpr int kTexRun = 32;
inline int64_t ToTex(int64_t planeValue) {
    return (planeValue + (int64_t{1} << (kPlaneFrac - pixel::kTexFrac - 1))) >>
           (kPlaneFrac - pixel::kTexFrac);
}
inline int64_t TexAt(const Plane& p, int first, int x, int y) {
    const int base = first + ((x - first) & ~(kTexRun - 1));
    return ToTex(p.At(base, y)) + ToTex(p.dx) * (x - base);
}
// Whether stepping by the rounded gradient is exact, so a span of any length
// can be stepped from its first pixel.
inline bool ExactSteps(const Plane& p) {
    return (p.dx & ((int64_t{1} << (kPlaneFrac - pixel::kTexFrac)) - 1)) == 0;
}
// The nudge of a point-sampled coordinate: toward where the texture runs as
// the pixel centre moves right (or, when it does not change along x, down).
inline int64_t PointBias(const Plane& p) {
    const int64_t along = p.dx != 0 ? p.dx : p.dy;
    return along < 0 ? -pixel::kPointBias : pixel::kPointBias;
}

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

// One primitive set up once on the drawing thread and ready to raster row by
// row: a draw either rasters it at once or records it so that its rows can be
// drawn later, band by band. It holds copies of everything it needs. Fills
// and one-to-one sprites, the most common kinds, need only its first cache
// line (the head), which is all that is recorded of them.
struct alignas(64) Primitive {
    enum class Kind : uint8_t { Fill, Point, Line, Triangle, SolidRect, Sprite, SpanRect };
    // A triangle edge: a pixel centre (px, py) is inside when
    // a * px + b * py + c >= threshold.
    struct Edge {
        int64_t a, b, c, threshold;
    };
    // A line as the pixel columns (x-major) or rows it steps along; at each,
    // the nearest pixel to the minor coordinate q, ties to the larger side
    // when `tieUp`, else to the smaller.
    // Positions are in units of 1/2^shift pixel: 1/256 for vertices as read,
    // finer for a line clipped at the guard band.
    struct LineWalk {
        int64_t first, last, step, q0, dq, den, sign, p0;
        int shift;
        bool xMajor, tieUp;
    };
    // A one-to-one rectangle of texels: the texel of pixel (x0, y0), the
    // kernel and its tint.
    struct SpriteSource {
        const uint32_t* texels;
        spans::SpriteFn kernel;
        spans::Tint tint;
    };
    union Constants {
        spans::Solid solid;  // Fill, SolidRect
        SpriteSource sprite;
        Constants() : solid() {}
    };

    // The head.
    Kind kind = Kind::Fill;
    // The pixels it may touch: columns [x0, x1), rows [y0, y1).
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Constants constants;
    // The rest, for the other kinds.
    Attributes attributes;
    union {
        Edge edges[3];  // Triangle
        LineWalk line;  // Line
    };

    // Whether its pixels are plain fills or copies, whose speed is that of
    // memory rather than of arithmetic.
    bool MemoryBound(const pixel::Blend& blend) const {
        switch (kind) {
            case Kind::Fill:
            case Kind::SolidRect:
                return constants.solid.kind != spans::Solid::Kind::Blend;
            case Kind::Sprite:
                return constants.sprite.tint.identity &&
                       (!blend.enabled ||
                        (blend.src == D3DBLEND_ONE && blend.dst == D3DBLEND_ZERO));
            default:
                return false;
        }
    }

    // Whether the head alone describes the primitive.
    bool HeadOnly() const {
        return kind == Kind::Fill || kind == Kind::SolidRect || kind == Kind::Sprite;
    }
};
// The bytes of the head.
inline constexpr size_t kPrimitiveHeadBytes = offsetof(Primitive, attributes);
static_assert(kPrimitiveHeadBytes <= 64, "a fill or sprite is one cache line");

// Set-up, once per primitive: false when the primitive draws nothing.
bool SetupPoint(const DrawSetup& setup, const RasterVertex& vertex, Primitive* out);
bool SetupLine(const DrawSetup& setup, const RasterVertex& a, const RasterVertex& b,
               Primitive* out);
bool SetupTriangle(const DrawSetup& setup, const RasterVertex& a, const RasterVertex& b,
                   const RasterVertex& c, Primitive* out);
// Two triangles that together form an axis-aligned rectangle with the same
// attributes become one primitive drawn by spans; otherwise the caller draws
// them as triangles.
enum class RectangleSetup { NotRectangle, Empty, Ready };
RectangleSetup SetupRectangle(const DrawSetup& setup, const RasterVertex* first,
                              const RasterVertex* second, Primitive* out);

// The kernel constants of the last flat colour set up under one DrawSetup:
// consecutive quads of one colour (the glyphs of a string) derive them once.
// Whoever changes the set-up clears `valid`.
// The texture gradients of the last rectangle whose u follows x alone and v
// y alone, by what they are made of: consecutive glyphs or sprites of one
// size and scale share them. Nothing else goes into them, so they stay
// right whatever the set-up.
struct SeparableGradients {
    uint64_t du = 0, dv = 0;  // the bits of the texture's extents across the rectangle
    int64_t w = 0, h = 0;     // its sides in 1/256 pixel (0: nothing kept yet)
    double gx = 0, gy = 0;    // du and dv per pixel, before rounding
    int64_t fixedGx = 0, fixedGy = 0;
};
struct FlatConstants {
    bool valid = false;
    uint32_t color = 0;
    spans::Solid solid;
    spans::Tint tint;
    bool tintOk = false;
    spans::SpriteFn sprite = nullptr;  // the sprite kernel of the set-up's blend and this tint
    SeparableGradients gradients;      // not covered by `valid`
};
// The same as SetupRectangle for the two triangles of a 4-vertex strip,
// (v[0], v[1], v[2]) and (v[2], v[1], v[3]), with the same result and the
// same primitive, but quicker for the common quad: a rectangle of one colour.
RectangleSetup SetupStripRectangle(const DrawSetup& setup, const RasterVertex v[4],
                                   FlatConstants* constants, Primitive* out);
// The same set-up straight from the stored vertices of a 4-vertex strip (in
// the vertex format `fvf`, `stride` bytes apart), for the quads that are
// rectangles of one colour as stored, with a separable texture mapping when
// textured: the glyphs, sprites and fills of the module. It reads only the
// two distinct coordinates of each axis, and gives what ReadVertex and
// SetupStripRectangle give. NotRectangle means only that the quad is not of
// that kind: it is then to be read and set up the usual way.
RectangleSetup SetupQuadRectangle(const DrawSetup& setup, const uint8_t* vertices, size_t stride,
                                  DWORD fvf, FlatConstants* constants, Primitive* out);
// Filling pixels [x0, x1) x [y0, y1) with one value (clipped to the target).
bool SetupFill(const DrawSetup& setup, int x0, int y0, int x1, int y1, uint32_t value,
               Primitive* out);

// Rasters set-up primitives. Each pixel's result depends only on that pixel
// and the primitive, so any set of rows may be drawn on its own. One per
// thread: it holds the scratch row of texels.
class Rasterizer {
public:
    // Draws the primitive's pixels in rows [rowBegin, rowEnd).
    void Draw(const DrawSetup& setup, const Primitive& primitive, int rowBegin, int rowEnd);

private:
    void DrawLine(const DrawSetup& setup, const Primitive& primitive, int rowBegin, int rowEnd);
    void DrawTriangle(const DrawSetup& setup, const Primitive& primitive, int rowBegin,
                      int rowEnd);
    // Rows [rowBegin, rowEnd) of a point-sampled rectangle whose u follows x
    // alone and v follows y alone; false when it is not one.
    bool DrawSeparable(const DrawSetup& setup, const Primitive& primitive, int rowBegin,
                       int rowEnd);
    // Shades pixels [x0, x1) of row y.
    void ShadeSpan(const DrawSetup& setup, const Attributes& attributes, int y, int x0, int x1);
    void ShadeReference(const DrawSetup& setup, const Attributes& attributes, int y, int x0,
                        int x1);
    // Texels of pixels [x0, x0 + n) of the span of row y that starts at `first`.
    void FetchTexels(const DrawSetup& setup, const Attributes& attributes, int y, int first,
                     int x0, int n, uint32_t* out) const;
    // n texels from (u, v), stepping (du, dv), in the sampler's units.
    void FetchRun(const DrawSetup& setup, const Attributes& attributes, int64_t u, int64_t v,
                  int64_t du, int64_t dv, int n, uint32_t* out) const;

    static constexpr int kChunk = 1024;
    alignas(32) uint32_t m_source[kChunk];
    uint32_t m_columns[kChunk];  // DrawSeparable's texel column of each pixel column
    const uint32_t* m_rows[kChunk];  // and the texel row of each pixel row it gathers
};
