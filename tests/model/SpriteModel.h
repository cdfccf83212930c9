// An exact model of what a host's sprite draws put on the screen, computed
// from the host's own parameters and texels alone:
// - each tile's quad is built about the origin, scaled and rotated in float,
//   and its corners snap to the nearest 1/256 pixel;
// - from the snapped corners on, everything is exact: coverage of pixel
//   centres by the top-left rule (integer edge functions in 1/256 units),
//   texel coordinates as exact fractions, the texel by floor (on an exact
//   texel edge the one toward +x, then +y, on the screen, which is the texel
//   inside the block), bilinear filtering clamped at the tile's block;
// - tint by modulation, round(a x b / 255), and the blend of the draw flags.
// A pixel whose result depends on less than the sample precision (1/1000 px
// of the outline or 1/1000 texel of a texel edge) is left unchecked; linear
// samples carry a tolerance.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace spritemodel {

constexpr int kMaxTileSide = 512;     // the module's cap on texture sides
constexpr int kSubPixel = 256;        // vertex positions snap to 1/256 px
constexpr uint8_t kUnknown = 255;     // tolerance of a pixel that is not checked

// How close to the outline (in pixels) or to a texel edge (in texels) a sample
// may lie and still be checked. Our device computes exactly, so only the
// model's own float margin applies; a real device interpolates positions and
// texture coordinates in fixed point of its own choosing, which the test
// declares with SetSamplePrecision before it builds any quad.
constexpr double kExactSamplePrecision = 0.001;
void SetSamplePrecision(double fraction);
double SamplePrecision();

// A host image as the model sees it: its texels widened to 8 bits a channel.
struct Image {
    int width = 0;
    int height = 0;
    int format = 0;
    std::vector<uint32_t> argb;  // width x height, top row first
    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// A texel of an image buffer in its own format, widened to A8R8G8B8 by bit
// replication (4 bits v -> v x 17, 5 bits v -> v << 3 | v >> 2, 1 bit -> 0 or 255).
uint32_t WidenTexel(uint32_t raw, int format);

// Everything a host sets for one DrawImage call.
struct DrawCall {
    int x = 0;
    int y = 0;
    uint32_t flags = 0;
    uint32_t color = 0xFFFFFFFFu;
    float originX = 0.0f, originY = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float rotation = 0.0f;
    bool clip = false;
    int clipX = 0, clipY = 0, clipW = 0, clipH = 0;
    bool linear = false;
};

// One block of an image's tile grid.
struct Block {
    int col = 0, row = 0;
    int x0 = 0, y0 = 0;        // top-left texel within the image
    int width = 0, height = 0;
    int texWidth = 0, texHeight = 0;  // power-of-two texture sides
};
std::vector<Block> SplitIntoBlocks(int width, int height);

// The float corners of one tile, in strip order: bottom-left, top-left,
// bottom-right, top-right.
struct FloatQuad {
    float x[4], y[4];
};
FloatQuad TileCorners(const Block& block, const DrawCall& call);

// A tile's quad after snapping: corners in 1/256 px, texel coordinates of the
// corners within the block (0 or the block's side).
struct SnappedQuad {
    int64_t x[4], y[4];
    int64_t s[4], t[4];
};
// Every snapping of the corners: one quad, or more when a corner lies exactly
// half-way between two 1/256 steps (ties are not fixed by the device's rules).
std::vector<SnappedQuad> SnapQuad(const FloatQuad& quad, const Block& block);

// What one tile does at one pixel centre.
struct PixelSample {
    bool covered = false;
    bool coverageUncertain = false;  // within 1/1000 px of the outline
    double s = 0, t = 0;             // texel coordinates within the block
    // Point sampling: the texel, and the other candidates when the sample is
    // within 1/1000 texel of a texel edge.
    int texelX[2] = {0, 0}, texelY[2] = {0, 0};
    int countX = 0, countY = 0;
    bool exactEdgeX = false, exactEdgeY = false;  // decided by the edge rule
};
// A snapped quad set up for sampling: its two triangles, split along the
// strip's diagonal (corners 1-2) or the other one (0-3), each turned
// clockwise on the screen.
struct PreparedQuad {
    struct Triangle {
        bool drawn = false;  // not flat
        int v[3] = {};       // corners a, b, c
        int64_t area = 0;    // twice the area, in 1/256 px units squared
        int64_t px[3] = {}, py[3] = {}, dx[3] = {}, dy[3] = {};  // edges a->b, b->c, c->a
        bool owns[3] = {};         // top-left rule: a centre on this edge is inside
        bool diagonal[3] = {};     // the edge the two triangles share
        double nearLimit[3] = {};  // |edge function| below this: within 1/1000 px
        int64_t sdx = 0, sdy = 0, tdx = 0, tdy = 0;  // texel coordinate gradients (x area)
    } tri[2];
    SnappedQuad quad{};
    int blockWidth = 0, blockHeight = 0;
    bool diagonalShared = false;
};
PreparedQuad Prepare(const SnappedQuad& quad, const Block& block, int split = 0);
PixelSample SamplePixel(const PreparedQuad& quad, int px, int py);
// The texel coordinates that the plane of the quad's first drawn triangle
// gives any pixel centre, inside the quad or not; false when none is drawn.
bool PlaneTexel(const PreparedQuad& quad, int px, int py, double* s, double* t);

// The pixel values a tile's texel gives, and the blend.
uint32_t Tint(uint32_t texel, uint32_t color);
uint32_t Blend(uint32_t source, uint32_t dest, uint32_t flags);
bool BlendReadsDest(uint32_t source, uint32_t flags);

// Bilinear value of the block at (s, t), clamped to the block, each channel
// rounded; spread is the largest channel difference among the texels that a
// sample within 1/1000 texel of (s, t) could read.
uint32_t Bilinear(const Image& image, const Block& block, double s, double t, int* spread);

// The screen as the model draws it, with what each pixel's value came from.
class Frame {
public:
    Frame(int width, int height);
    void Clear(uint32_t rgb);

    // Whether a rotated draw under clipping is masked by the clip rectangle
    // like any other (the default), or may also be drawn whole outside it.
    void SetRotatedClipMasked(bool masked) { m_rotatedClipMasked = masked; }

    // Draws every tile of the image as the module does, in the grid's order.
    void Draw(const Image& image, const DrawCall& call, int drawIndex);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * m_width + x; }
    uint32_t Value(int x, int y) const { return m_value[Index(x, y)]; }
    uint8_t Tolerance(int x, int y) const { return m_tolerance[Index(x, y)]; }
    uint32_t Previous(int x, int y) const { return m_previous[Index(x, y)]; }
    uint8_t PreviousTolerance(int x, int y) const { return m_previousTolerance[Index(x, y)]; }
    int LastDraw(int x, int y) const { return m_lastDraw[Index(x, y)]; }
    int LastTile(int x, int y) const { return m_lastTile[Index(x, y)]; }
    int NearDraw(int x, int y) const { return m_nearDraw[Index(x, y)]; }

private:
    void DrawTile(const Image& image, const Block& block, int tileIndex, const DrawCall& call, int drawIndex);
    // The value and tolerance a tile gives one pixel over dest.
    void Shade(const Image& image, const Block& block, const DrawCall& call, const PixelSample& sample,
               uint32_t dest, uint8_t destTolerance, uint32_t* value, uint8_t* tolerance) const;

    int m_width, m_height;
    bool m_rotatedClipMasked = true;
    std::vector<uint32_t> m_value;        // 0x00RRGGBB
    std::vector<uint8_t> m_tolerance;     // per channel; kUnknown: not checked
    std::vector<uint32_t> m_previous;     // value before the last draw that covered the pixel
    std::vector<uint8_t> m_previousTolerance;
    std::vector<int32_t> m_lastDraw;      // -1: no draw covered it
    std::vector<int16_t> m_lastTile;
    std::vector<int32_t> m_nearDraw;      // last draw whose outline passed within 2 px
};

}  // namespace spritemodel
