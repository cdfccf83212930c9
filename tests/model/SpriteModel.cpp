/*
 * Computes which pixels a tiled sprite draw touches and what colour each ends up with, working in
 * integers once the corners are snapped. Frame::Draw splits the image into blocks, and for each
 * one DrawTile builds float corners, snaps them to every equally near 1/256 px position, prepares
 * the triangles and samples each pixel near the outline. Shade then turns a sample into a tinted,
 * blended value with a tolerance, and DrawTile stores it only after comparing the outcomes of the
 * possible snappings and splits. Tiles and draws must run in screen order, because each blends
 * over the value and tolerance the earlier ones left. The sample precision is shared by the whole
 * process and has to be set before a quad is prepared.
 */
#include "SpriteModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace spritemodel {

namespace {

// One process-wide value read by PointAxis, Prepare and Bilinear. It counts pixels where coverage
// is judged and texels where texture coordinates are.
double g_SamplePrecision = kExactSamplePrecision;

// The float degrees-to-radians factor that sprite rotation uses.
constexpr float kDegreesToRadians = 0.017453292f;

// The quad's two triangles split along the diagonal 1-2 (the strip's own
// split, the second triangle's winding made to match the first, as a strip's
// odd triangle is drawn) or along 0-3.
constexpr int kTriangles[2][2][3] = {{{0, 1, 2}, {1, 3, 2}}, {{0, 1, 3}, {0, 3, 2}}};
// Must name the edge shared by the two triangles in the kTriangles row with the same index,
// because Prepare uses it to mark the edge that cannot make coverage uncertain.
constexpr int kDiagonals[2][2] = {{1, 2}, {0, 3}};

// Smallest power of two not below n: 300 gives 512, 512 stays 512, and anything up to 1 gives 1.
// Block sides reach 512 at most, so the doubling cannot overflow here.
int NextPow2(int n) {
    int value = 1;
    while (value < n) {
        value *= 2;
    }
    return value;
}

// shift is the channel's lowest bit: 24 for alpha, 16 for red, 8 for green and 0 for blue.
uint32_t Channel(uint32_t color, int shift) { return (color >> shift) & 0xFFu; }

// round(a x b / 255); a x b / 255 is never half-way, as 255 is odd.
uint32_t Mul(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

// Rounds toward minus infinity, where C++ division rounds toward zero. Coordinates left of or
// above the origin need this: -300 / 256 gives -1 with remainder -44, and the step down makes it
// -2.
int64_t FloorDiv(int64_t n, int64_t d) {  // d > 0
    int64_t q = n / d;
    if (n % d != 0 && n < 0) {
        --q;
    }
    return q;
}

// The texel along one axis for point sampling, from the exact coordinate
// n / d (d > 0) and its gradient on the screen (primary: along x, secondary:
// along y). On an exact texel edge the texel toward +x (then +y) is taken.
void PointAxis(int64_t n, int64_t d, int64_t primary, int64_t secondary, int size, int* texel, int* count,
               bool* exactEdge) {
    // k is the texel the coordinate falls in and r / d its position within that texel, from 0 up
    // to but not including 1. Since FloorDiv rounds down, this also holds for negative n.
    const int64_t k = FloorDiv(n, d);
    const int64_t r = n - k * d;
    int64_t first = k, second = k;
    *exactEdge = false;
    if (r == 0) {
        *exactEdge = true;
        // Only the signs of the gradients matter, so they may be passed still multiplied by the
        // area. Take a block 4 texels wide, mirrored to cover pixels 6 to 9: at pixel 6 the
        // coordinate is exactly 4 and falls toward +x, so texel 3 is taken, and pixel 9 at
        // coordinate 1 takes texel 0. Always taking k would shift the whole sprite by one texel.
        const bool up = primary > 0 || (primary == 0 && secondary > 0);
        first = second = up ? k : k - 1;
    } else if (static_cast<double>(r) < g_SamplePrecision * static_cast<double>(d)) {
        // Just above an edge, the texel before it is a candidate too: at the default precision,
        // 5.0004 gives texels 4 and 5.
        first = k - 1;
    } else if (static_cast<double>(d - r) < g_SamplePrecision * static_cast<double>(d)) {
        // Just below an edge, the next texel is the second candidate: 4.9996 gives texels 4 and 5
        // as well.
        second = k + 1;
    }
    // Clamping keeps a sample on or slightly past the block's border inside it. Two candidates on
    // either side of that border become the same texel, so the count drops to 1 and the pixel
    // stays certain.
    const auto clampTexel = [size](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, size - 1)); };
    texel[0] = clampTexel(first);
    texel[1] = clampTexel(second);
    *count = texel[0] == texel[1] ? 1 : 2;
}

}  // namespace

// Unused high bits of a 16-bit texel are masked away, and any format other than 0 and 1 passes
// through unchanged. In format 0, 0xFC00 has alpha and full red set and becomes 0xFFFF0000.
uint32_t WidenTexel(uint32_t raw, int format) {
    switch (format) {
    case 0: {  // A1R5G5B5
        // Repeating the top bits at the bottom makes 31 widen to 248 | 7 = 255, where a plain
        // shift would stop at 248.
        const auto five = [](uint32_t v) { return (v << 3) | (v >> 2); };
        const uint32_t a = (raw & 0x8000u) ? 255u : 0u;
        return (a << 24) | (five((raw >> 10) & 31) << 16) | (five((raw >> 5) & 31) << 8) | five(raw & 31);
    }
    case 1:  // A4R4G4B4
        // Multiplying by 17 copies the four bits into both halves of the byte, so 0x8F01 becomes
        // 0x88FF0011.
        return (((raw >> 12) & 15) * 17 << 24) | (((raw >> 8) & 15) * 17 << 16) | (((raw >> 4) & 15) * 17 << 8) |
               ((raw & 15) * 17);
    default:
        return raw;
    }
}

// Blocks come row by row, left to right, and Frame::Draw uses a block's position in this list as
// its tile index. An image 1100 wide gives three columns of 512, 512 and 76 texels, the last with
// a texture width of 128. A side of 0 gives no blocks.
std::vector<Block> SplitIntoBlocks(int width, int height) {
    std::vector<Block> blocks;
    const int across = (width + kMaxTileSide - 1) / kMaxTileSide;
    const int down = (height + kMaxTileSide - 1) / kMaxTileSide;
    for (int r = 0; r < down; ++r) {
        for (int c = 0; c < across; ++c) {
            Block b;
            b.col = c;
            b.row = r;
            b.x0 = c * kMaxTileSide;
            b.y0 = r * kMaxTileSide;
            b.width = std::min(kMaxTileSide, width - b.x0);
            b.height = std::min(kMaxTileSide, height - b.y0);
            b.texWidth = NextPow2(b.width);
            b.texHeight = NextPow2(b.height);
            blocks.push_back(b);
        }
    }
    return blocks;
}

// The order is fixed: move relative to the origin, scale, rotate, then move to the draw position.
// The origin is therefore the pivot and lands on (call.x, call.y). The arithmetic stays in float
// because the snapped result depends on its rounding.
FloatQuad TileCorners(const Block& block, const DrawCall& call) {
    const float dx = static_cast<float>(block.x0) - call.originX;
    const float dy = static_cast<float>(block.y0) - call.originY;
    const float w = static_cast<float>(block.width);
    const float h = static_cast<float>(block.height);
    FloatQuad q;
    q.x[0] = dx;
    q.y[0] = dy + h;
    q.x[1] = dx;
    q.y[1] = dy;
    q.x[2] = dx + w;
    q.y[2] = dy + h;
    q.x[3] = dx + w;
    q.y[3] = dy;
    // Scale counts only with flag 0x400 and rotation only with 0x800; without them the values in
    // the call are ignored.
    if (call.flags & 0x400u) {
        for (int i = 0; i < 4; ++i) {
            q.x[i] = q.x[i] * call.scaleX;
            q.y[i] = q.y[i] * call.scaleY;
        }
    }
    if (call.flags & 0x800u) {
        const float a = call.rotation * kDegreesToRadians;
        const float c = std::cos(a);
        const float s = std::sin(a);
        for (int i = 0; i < 4; ++i) {
            // Both old coordinates are read before either is replaced, since each new one needs
            // both. As y points down, a positive angle turns the quad clockwise on the screen: at
            // 90 degrees (1, 0) goes to (0, 1).
            const float x = q.x[i];
            const float y = q.y[i];
            const float xc = x * c;
            const float ys = y * s;
            const float yc = y * c;
            const float xs = x * s;
            q.x[i] = xc - ys;
            q.y[i] = yc + xs;
        }
    }
    for (int i = 0; i < 4; ++i) {
        q.x[i] = q.x[i] + static_cast<float>(call.x);
        q.y[i] = q.y[i] + static_cast<float>(call.y);
    }
    return q;
}

// Returns every combination of the tied coordinates, 2 to the power of the number of ties and at
// least one quad. Each of the eight coordinates is chosen separately, so corners that share a
// value may still snap apart. The first result takes the lower step at every tie, and DrawTile
// uses it as its main quad.
std::vector<SnappedQuad> SnapQuad(const FloatQuad& quad, const Block& block) {
    // Each coordinate has one or two nearest 1/256 steps.
    int64_t options[8][2];
    int counts[8];
    float values[8];
    for (int i = 0; i < 4; ++i) {
        values[i] = quad.x[i];
        values[4 + i] = quad.y[i];
    }
    for (int i = 0; i < 8; ++i) {
        const double v = static_cast<double>(values[i]) * kSubPixel;  // exact
        const double lower = std::floor(v);
        counts[i] = 1;
        options[i][0] = options[i][1] = static_cast<int64_t>(v - lower < 0.5 ? lower : lower + 1);
        // A coordinate of 10.001953125 is 2560.5 steps, so both 2560 and 2561 are kept. The
        // comparison can be exact because the scaled value was not rounded.
        if (v - lower == 0.5) {
            options[i][0] = static_cast<int64_t>(lower);
            options[i][1] = static_cast<int64_t>(lower) + 1;
            counts[i] = 2;
        }
    }
    SnappedQuad base;
    // Texel coordinates follow the corner order bottom-left, top-left, bottom-right, top-right, so
    // t is the block's height at the bottom corners. Snapping moves positions only and leaves
    // these alone.
    const int64_t s[4] = {0, 0, block.width, block.width};
    const int64_t t[4] = {block.height, 0, block.height, 0};
    for (int i = 0; i < 4; ++i) {
        base.s[i] = s[i];
        base.t[i] = t[i];
    }
    std::vector<SnappedQuad> result;
    int combos = 1;
    for (int c : counts) {
        combos *= c;
    }
    for (int combo = 0; combo < combos; ++combo) {
        SnappedQuad q = base;
        // Reads combo as a number with one digit per coordinate. A coordinate without a tie has
        // base 1, so its digit is always 0 and uses nothing up.
        int rest = combo;
        int64_t picked[8];
        for (int i = 0; i < 8; ++i) {
            picked[i] = options[i][rest % counts[i]];
            rest /= counts[i];
        }
        for (int i = 0; i < 4; ++i) {
            q.x[i] = picked[i];
            q.y[i] = picked[4 + i];
        }
        result.push_back(q);
    }
    return result;
}

// Works out everything that does not depend on the pixel, so that SamplePixel has only to evaluate
// edge functions. The near limits take in the sample precision as it is at this moment.
PreparedQuad Prepare(const SnappedQuad& quad, const Block& block, int split) {
    PreparedQuad p;
    p.quad = quad;
    p.blockWidth = block.width;
    p.blockHeight = block.height;
    for (int k = 0; k < 2; ++k) {
        PreparedQuad::Triangle& tr = p.tri[k];
        int a = kTriangles[split][k][0], b = kTriangles[split][k][1], c = kTriangles[split][k][2];
        // Cross product of two sides, positive when a, b, c run clockwise on the screen. Swapping
        // two corners when it is negative makes the inside of every edge the positive side, which
        // the coverage test relies on.
        tr.area = (quad.x[b] - quad.x[a]) * (quad.y[c] - quad.y[a]) - (quad.y[b] - quad.y[a]) * (quad.x[c] - quad.x[a]);
        // Sprites are sent clockwise on the screen (y down), mirrored or not;
        // a flat triangle draws nothing.
        if (tr.area < 0) {
            std::swap(b, c);
            tr.area = -tr.area;
        }
        tr.drawn = tr.area > 0;
        tr.v[0] = a;
        tr.v[1] = b;
        tr.v[2] = c;
        // This edge order ties the later sums together: edge 1 weights corner a, edge 2 corner b
        // and edge 0 corner c.
        const int ends[3][2] = {{a, b}, {b, c}, {c, a}};
        for (int e = 0; e < 3; ++e) {
            const int from = ends[e][0], to = ends[e][1];
            tr.px[e] = quad.x[from];
            tr.py[e] = quad.y[from];
            tr.dx[e] = quad.x[to] - quad.x[from];
            tr.dy[e] = quad.y[to] - quad.y[from];
            // With clockwise corners and y down, an edge going up the screen is a left edge, and a
            // level one going right is a top edge. Two triangles run along their shared edge in
            // opposite directions, so exactly one of them owns a centre lying on it.
            tr.owns[e] = -tr.dy[e] > 0 || (tr.dy[e] == 0 && tr.dx[e] > 0);
            // An edge function equals distance times edge length, both in 1/256 px, so the limit
            // grows with the length. An edge of 100 px is 25600 units long and at precision 0.001
            // gets a limit of 0.001 x 256 x 25600 = 6553.6.
            tr.nearLimit[e] = g_SamplePrecision * kSubPixel * std::hypot(static_cast<double>(tr.dx[e]), static_cast<double>(tr.dy[e]));
            tr.diagonal[e] = (from == kDiagonals[split][0] && to == kDiagonals[split][1]) ||
                             (from == kDiagonals[split][1] && to == kDiagonals[split][0]);
        }
        // Barycentric weights: the edge opposite each vertex, over the area.
        // Edges: 0 = a->b (opposite c), 1 = b->c (opposite a), 2 = c->a (opposite b).
        tr.sdx = -tr.dy[1] * quad.s[a] - tr.dy[2] * quad.s[b] - tr.dy[0] * quad.s[c];
        tr.sdy = tr.dx[1] * quad.s[a] + tr.dx[2] * quad.s[b] + tr.dx[0] * quad.s[c];
        tr.tdx = -tr.dy[1] * quad.t[a] - tr.dy[2] * quad.t[b] - tr.dy[0] * quad.t[c];
        tr.tdy = tr.dx[1] * quad.t[a] + tr.dx[2] * quad.t[b] + tr.dx[0] * quad.t[c];
    }
    // The diagonal is shared: when both triangles are drawn, a centre near
    // it is covered by one or the other, so it decides nothing.
    p.diagonalShared = p.tri[0].drawn && p.tri[1].drawn;
    return p;
}

// Takes a pixel's centre to be at its whole coordinates, with no half-pixel offset. An unscaled
// sprite at a whole position therefore samples exactly on texel edges, where PointAxis applies its
// edge rule. With no triangle covering or nearly covering the centre, the texel counts stay 0.
PixelSample SamplePixel(const PreparedQuad& p, int px, int py) {
    PixelSample out;
    const int64_t x = static_cast<int64_t>(px) * kSubPixel;
    const int64_t y = static_cast<int64_t>(py) * kSubPixel;
    int64_t value[2][3] = {};
    bool covered[2] = {false, false}, uncertain[2] = {false, false};
    for (int k = 0; k < 2; ++k) {
        const PreparedQuad::Triangle& tr = p.tri[k];
        if (!tr.drawn) {
            continue;
        }
        bool inside[3], near[3];
        for (int e = 0; e < 3; ++e) {
            const int64_t v = tr.dx[e] * (y - tr.py[e]) - tr.dy[e] * (x - tr.px[e]);
            value[k][e] = v;
            // A centre exactly on an edge is settled by ownership and so is not counted as near.
            // Only a non-zero value below the limit can be in doubt.
            inside[e] = v > 0 || (v == 0 && tr.owns[e]);
            near[e] = v != 0 && std::abs(static_cast<double>(v)) < tr.nearLimit[e];
        }
        covered[k] = inside[0] && inside[1] && inside[2];
        for (int e = 0; e < 3; ++e) {
            if (!near[e] || (p.diagonalShared && tr.diagonal[e])) {
                continue;
            }
            // Being near an edge's line matters only where the edge itself runs. If the centre is
            // clearly outside another edge, no small shift across this one could cover it.
            bool others = true;
            for (int f = 0; f < 3; ++f) {
                others = others && (f == e || inside[f] || near[f]);
            }
            uncertain[k] = uncertain[k] || others;
        }
    }
    out.covered = covered[0] || covered[1];
    out.coverageUncertain = uncertain[0] || uncertain[1];
    // A triangle that covers the centre is preferred to one that only might, so an uncertain pixel
    // still gets a texel to judge whether the doubt matters.
    const int use = covered[0] ? 0 : covered[1] ? 1 : uncertain[0] ? 0 : uncertain[1] ? 1 : -1;
    if (use < 0) {
        return out;
    }
    const PreparedQuad::Triangle& tr = p.tri[use];
    const SnappedQuad& q = p.quad;
    const int a = tr.v[0], b = tr.v[1], c = tr.v[2];
    // The weights are the edge functions opposite each corner and add up to the area. Keeping the
    // numerator whole lets PointAxis recognise an exact texel edge, which the rounded quotient
    // could miss.
    const int64_t ns = value[use][1] * q.s[a] + value[use][2] * q.s[b] + value[use][0] * q.s[c];
    const int64_t nt = value[use][1] * q.t[a] + value[use][2] * q.t[b] + value[use][0] * q.t[c];
    out.s = static_cast<double>(ns) / static_cast<double>(tr.area);
    out.t = static_cast<double>(nt) / static_cast<double>(tr.area);
    PointAxis(ns, tr.area, tr.sdx, tr.sdy, p.blockWidth, out.texelX, &out.countX, &out.exactEdgeX);
    PointAxis(nt, tr.area, tr.tdx, tr.tdy, p.blockHeight, out.texelY, &out.countY, &out.exactEdgeY);
    return out;
}

// Uses the same weights as SamplePixel but skips the coverage test, so s and t may lie below 0 or
// beyond the block. When both triangles are flat, the outputs are left untouched.
bool PlaneTexel(const PreparedQuad& p, int px, int py, double* s, double* t) {
    const int use = p.tri[0].drawn ? 0 : p.tri[1].drawn ? 1 : -1;
    if (use < 0) {
        return false;
    }
    const PreparedQuad::Triangle& tr = p.tri[use];
    const SnappedQuad& q = p.quad;
    const int64_t x = static_cast<int64_t>(px) * kSubPixel;
    const int64_t y = static_cast<int64_t>(py) * kSubPixel;
    int64_t value[3];
    for (int e = 0; e < 3; ++e) {
        value[e] = tr.dx[e] * (y - tr.py[e]) - tr.dy[e] * (x - tr.px[e]);
    }
    const int a = tr.v[0], b = tr.v[1], c = tr.v[2];
    *s = static_cast<double>(value[1] * q.s[a] + value[2] * q.s[b] + value[0] * q.s[c]) / static_cast<double>(tr.area);
    *t = static_cast<double>(value[1] * q.t[a] + value[2] * q.t[b] + value[0] * q.t[c]) / static_cast<double>(tr.area);
    return true;
}

// Alpha is modulated like the other channels, so the tint's alpha also feeds the blend. A tint of
// 0xFFFFFFFF changes nothing, because Mul(a, 255) is a.
uint32_t Tint(uint32_t texel, uint32_t color) {
    uint32_t out = 0;
    for (const int shift : {24, 16, 8, 0}) {
        out |= Mul(Channel(texel, shift), Channel(color, shift)) << shift;
    }
    return out;
}

namespace {
// Flag 0x10 adds the source, scaled by its alpha, to the destination, and it wins if 0x20 is set
// too. Flag 0x20 replaces the destination and ignores alpha. Otherwise source and destination are
// mixed by source alpha.
void BlendFactors(uint32_t source, uint32_t flags, uint32_t* sf, uint32_t* df) {
    const uint32_t key = flags & ~0xF00u;
    const uint32_t alpha = Channel(source, 24);
    if (key & 0x10u) {
        *sf = alpha;
        *df = 255;
    } else if (key & 0x20u) {
        *sf = 255;
        *df = 0;
    } else {
        *sf = alpha;
        *df = 255 - alpha;
    }
}
}  // namespace

uint32_t Blend(uint32_t source, uint32_t dest, uint32_t flags) {
    uint32_t sf = 0, df = 0;
    BlendFactors(source, flags, &sf, &df);
    uint32_t out = 0;
    for (const int shift : {16, 8, 0}) {
        // The two products are rounded separately before they are added. Mixing 200 at alpha 128
        // over 100 gives 100 + 50 = 150.
        const uint32_t v = Mul(Channel(source, shift), sf) + Mul(Channel(dest, shift), df);
        // Only the additive mode can pass 255; in the mixing mode the two factors add up to 255.
        // The top byte of the result stays 0, as in the frame's stored values.
        out |= std::min(v, 255u) << shift;
    }
    return out;
}

// False for the replacing mode and for an opaque source in the mixing mode. Shade then drops the
// destination's tolerance, so such a draw makes an unchecked pixel checkable again.
bool BlendReadsDest(uint32_t source, uint32_t flags) {
    uint32_t sf = 0, df = 0;
    BlendFactors(source, flags, &sf, &df);
    return df != 0;
}

uint32_t Bilinear(const Image& image, const Block& block, double s, double t, int* spread) {
    // Texel centres lie at half coordinates. At s = 3.25, fx is 2.75, so column 2 gets weight 0.25
    // and column 3 gets 0.75.
    const double fx = s - 0.5, fy = t - 0.5;
    const double flx = std::floor(fx), fly = std::floor(fy);
    const double wx = fx - flx, wy = fy - fly;
    const int ix = static_cast<int>(flx), iy = static_cast<int>(fly);
    // Clamping to the block rather than the image keeps a neighbouring tile's texels out of the
    // mix at a tile border.
    const auto column = [&](int i) { return block.x0 + std::clamp(i, 0, block.width - 1); };
    const auto row = [&](int j) { return block.y0 + std::clamp(j, 0, block.height - 1); };
    const uint32_t t00 = image.At(column(ix), row(iy));
    const uint32_t t10 = image.At(column(ix + 1), row(iy));
    const uint32_t t01 = image.At(column(ix), row(iy + 1));
    const uint32_t t11 = image.At(column(ix + 1), row(iy + 1));
    uint32_t out = 0;
    for (const int shift : {24, 16, 8, 0}) {
        const double v = (1 - wy) * ((1 - wx) * Channel(t00, shift) + wx * Channel(t10, shift)) +
                         wy * ((1 - wx) * Channel(t01, shift) + wx * Channel(t11, shift));
        out |= static_cast<uint32_t>(std::clamp(static_cast<int>(v + 0.5), 0, 255)) << shift;
    }
    // Texels a sample within the precision of (s, t) may read.
    const double near = g_SamplePrecision;
    // Close to a whole fx, a slightly shifted sample would use the next pair of columns. At fx =
    // 2.0004 the range grows from columns 2 to 3 to columns 1 to 3, and rows work the same way.
    const int lowX = wx < near ? ix - 1 : ix, highX = wx > 1 - near ? ix + 2 : ix + 1;
    const int lowY = wy < near ? iy - 1 : iy, highY = wy > 1 - near ? iy + 2 : iy + 1;
    // Each channel keeps its own lowest and highest value, and the widest gap among the four
    // becomes the spread. It is 0 only when all the texels in the range are equal, where shifting
    // the sample cannot matter.
    uint32_t lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
    for (int j = lowY; j <= highY; ++j) {
        for (int i = lowX; i <= highX; ++i) {
            const uint32_t texel = image.At(column(i), row(j));
            for (int c = 0; c < 4; ++c) {
                const uint32_t v = Channel(texel, 8 * c);
                lo[c] = std::min(lo[c], v);
                hi[c] = std::max(hi[c], v);
            }
        }
    }
    int widest = 0;
    for (int c = 0; c < 4; ++c) {
        widest = std::max(widest, static_cast<int>(hi[c] - lo[c]));
    }
    *spread = widest;
    return out;
}

// The other buffers take their size from m_value, which works because it is declared before them.
// Until Clear runs, the draw records hold 0 rather than -1, so call it before the first Draw.
Frame::Frame(int width, int height)
    : m_width(width),
      m_height(height),
      m_value(static_cast<size_t>(width) * height),
      m_tolerance(m_value.size()),
      m_previous(m_value.size()),
      m_previousTolerance(m_value.size()),
      m_lastDraw(m_value.size()),
      m_lastTile(m_value.size()),
      m_nearDraw(m_value.size()) {}

void Frame::Clear(uint32_t rgb) {
    // The top byte is dropped so that cleared pixels compare equal to blended ones. The tolerance
    // of 0 set below means the value is known exactly.
    std::fill(m_value.begin(), m_value.end(), rgb & 0x00FFFFFFu);
    std::fill(m_tolerance.begin(), m_tolerance.end(), 0);
    std::fill(m_previous.begin(), m_previous.end(), rgb & 0x00FFFFFFu);
    std::fill(m_previousTolerance.begin(), m_previousTolerance.end(), 0);
    std::fill(m_lastDraw.begin(), m_lastDraw.end(), -1);
    std::fill(m_lastTile.begin(), m_lastTile.end(), -1);
    std::fill(m_nearDraw.begin(), m_nearDraw.end(), -1);
}

// Blocks are drawn in list order, so where neighbouring tiles meet on a pixel, the later one
// blends over the earlier.
void Frame::Draw(const Image& image, const DrawCall& call, int drawIndex) {
    const std::vector<Block> blocks = SplitIntoBlocks(image.width, image.height);
    for (size_t i = 0; i < blocks.size(); ++i) {
        DrawTile(image, blocks[i], static_cast<int>(i), call, drawIndex);
    }
}

void Frame::Shade(const Image& image, const Block& block, const DrawCall& call, const PixelSample& sample,
                  uint32_t dest, uint8_t destTolerance, uint32_t* value, uint8_t* tolerance) const {
    // Combines the draw's own tolerance with the one already on the pixel. An unchecked
    // destination makes the result unchecked, but only if the blend reads it.
    const auto carry = [&](uint8_t own, bool readsDest) -> uint8_t {
        if (!readsDest || destTolerance == 0) {
            return own;
        }
        if (destTolerance == kUnknown) {
            return kUnknown;
        }
        // The extra 1 allows for rounding in the blend, so 5 over a tolerance of 3 gives 9. The
        // cap of 254 keeps a large tolerance from turning into kUnknown.
        return static_cast<uint8_t>(std::min(254, own + destTolerance + 1));
    };
    if (call.linear) {
        int spread = 0;
        const uint32_t source = Tint(Bilinear(image, block, sample.s, sample.t, &spread), call.color);
        *value = Blend(source, dest, call.flags);
        // A spread of 10 gives a tolerance of 23. A non-zero spread also counts as reading the
        // destination, because a slightly shifted sample may have an alpha below 255 even when
        // this one is opaque.
        const uint8_t own = spread == 0 ? 0 : static_cast<uint8_t>(std::min(254, 2 * spread + 3));
        *tolerance = carry(own, BlendReadsDest(source, call.flags) || spread != 0);
        return;
    }
    // Tries up to four candidate texels and keeps the first one's value. Different texels that
    // blend to the same colour do no harm; only a different result makes the pixel unchecked.
    bool first = true, agree = true, readsDest = false;
    for (int j = 0; j < sample.countY; ++j) {
        for (int i = 0; i < sample.countX; ++i) {
            const uint32_t source =
                Tint(image.At(block.x0 + sample.texelX[i], block.y0 + sample.texelY[j]), call.color);
            const uint32_t v = Blend(source, dest, call.flags);
            readsDest = readsDest || BlendReadsDest(source, call.flags);
            if (first) {
                *value = v;
                first = false;
            } else {
                agree = agree && v == *value;
            }
        }
    }
    *tolerance = agree ? carry(0, readsDest) : kUnknown;
}

void Frame::DrawTile(const Image& image, const Block& block, int tileIndex, const DrawCall& call, int drawIndex) {
    const FloatQuad corners = TileCorners(block, call);
    const std::vector<SnappedQuad> quads = SnapQuad(corners, block);
    // Under clipping a rotated quad is drawn whole when its box in whole
    // pixels (float extents, differences truncated) meets the clip
    // rectangle, and not at all otherwise.
    bool rotatedWhole = false;
    // Applies only to a rotated draw with clipping when masking is switched off. The whole tile is
    // then either drawn or dropped, and the clip rectangle cuts no single pixel.
    if (call.clip && !m_rotatedClipMasked && (call.flags & 0x800u)) {
        float fx0 = corners.x[0], fx1 = corners.x[0], fy0 = corners.y[0], fy1 = corners.y[0];
        for (int i = 1; i < 4; ++i) {
            fx0 = std::min(fx0, corners.x[i]);
            fx1 = std::max(fx1, corners.x[i]);
            fy0 = std::min(fy0, corners.y[i]);
            fy1 = std::max(fy1, corners.y[i]);
        }
        auto trunc = [](float v) { return static_cast<int64_t>(std::trunc(static_cast<double>(v))); };
        // Position and size are truncated separately, so the right side can fall short of the real
        // one. A box from 10.6 to 20.4 becomes start 10 and width 9, ending at 19, and a clip
        // rectangle starting at 19 rejects it.
        const int64_t bx = trunc(fx0), by = trunc(fy0), bw = trunc(fx1 - fx0), bh = trunc(fy1 - fy0);
        const int64_t left = std::max<int64_t>(bx, call.clipX);
        const int64_t right = std::min<int64_t>(bx + bw, int64_t{call.clipX} + call.clipW);
        const int64_t top = std::max<int64_t>(by, call.clipY);
        const int64_t bottom = std::min<int64_t>(by + bh, int64_t{call.clipY} + call.clipH);
        rotatedWhole = left < right && top < bottom;
    }
    // The box covers every snapping, so a pixel reached by only one of them is still visited.
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (const SnappedQuad& q : quads) {
        for (int i = 0; i < 4; ++i) {
            minX = std::min(minX, q.x[i]);
            maxX = std::max(maxX, q.x[i]);
            minY = std::min(minY, q.y[i]);
            maxY = std::max(maxY, q.y[i]);
        }
    }
    // Pixels within 2 px of the quad's box, for telling which draw a stray
    // pixel came from.
    const int64_t margin = 2 * kSubPixel;
    // Limits the visited pixels to the frame, so every index used below is valid. A box fully
    // outside leaves the range empty and nothing is drawn.
    const int x0 = static_cast<int>(std::max<int64_t>(0, FloorDiv(minX - margin, kSubPixel)));
    const int x1 = static_cast<int>(std::min<int64_t>(m_width - 1, FloorDiv(maxX + margin, kSubPixel) + 1));
    const int y0 = static_cast<int>(std::max<int64_t>(0, FloorDiv(minY - margin, kSubPixel)));
    const int y1 = static_cast<int>(std::min<int64_t>(m_height - 1, FloorDiv(maxY + margin, kSubPixel) + 1));
    // The clip rectangle masks what the draw would put on screen.
    const int64_t clipLeft = call.clipX, clipTop = call.clipY;
    const int64_t clipRight = clipLeft + call.clipW, clipBottom = clipTop + call.clipH;

    // A mirrored sprite's corners are sent in another order, which may split
    // the quad along its other diagonal: where the two splits sample
    // different texels, either may hold.
    const bool mirrored = (call.flags & 0x400u) && (call.scaleX < 0 || call.scaleY < 0);
    // Order matters: the first entry, the main quad with split 0, supplies the pixel's value, and
    // the others can only make it unsure.
    std::vector<PreparedQuad> prepared;
    for (const SnappedQuad& q : quads) {
        prepared.push_back(Prepare(q, block, 0));
        if (mirrored) {
            prepared.push_back(Prepare(q, block, 1));
        }
    }
    const SnappedQuad& main = quads.front();
    // The quad's outline, for the 2 px neighbourhood (both triangles drawn).
    const int outline[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    // The signed areas of the two triangles of split 0. They must be non-zero and agree in sign,
    // or the outline has no consistent inside and the neighbourhood test below would mean nothing.
    const int64_t area0 = (main.x[1] - main.x[0]) * (main.y[2] - main.y[0]) - (main.y[1] - main.y[0]) * (main.x[2] - main.x[0]);
    const int64_t area1 = (main.x[3] - main.x[1]) * (main.y[2] - main.y[1]) - (main.y[3] - main.y[1]) * (main.x[2] - main.x[1]);
    const bool quadDrawn = area0 != 0 && area1 != 0 && (area0 > 0) == (area1 > 0);

    double outlineLength[4];
    for (int e = 0; e < 4; ++e) {
        outlineLength[e] = std::hypot(static_cast<double>(main.x[outline[e][1]] - main.x[outline[e][0]]),
                                      static_cast<double>(main.y[outline[e][1]] - main.y[outline[e][0]]));
    }
    for (int py = y0; py <= y1; ++py) {
        // The pixels of this row that lie within 2.5 px of some snapping of
        // the quad: where the outline crosses the band of rows around it.
        const double bandLow = (py - 2.5) * kSubPixel, bandHigh = (py + 2.5) * kSubPixel;
        double spanLow = 1e300, spanHigh = -1e300;
        for (const SnappedQuad& q : quads) {
            for (const auto& e : outline) {
                const double ax = static_cast<double>(q.x[e[0]]), ay = static_cast<double>(q.y[e[0]]);
                const double bx = static_cast<double>(q.x[e[1]]), by = static_cast<double>(q.y[e[1]]);
                // An edge entirely above or below the band adds nothing to this row's span.
                if (std::max(ay, by) < bandLow || std::min(ay, by) > bandHigh) {
                    continue;
                }
                double t0 = 0, t1 = 1;
                // Finds where the edge enters and leaves the band, limited to its two ends. A
                // level edge is used at full length, which also avoids dividing by zero.
                if (ay != by) {
                    const double ta = (bandLow - ay) / (by - ay), tb = (bandHigh - ay) / (by - ay);
                    t0 = std::max(0.0, std::min(ta, tb));
                    t1 = std::min(1.0, std::max(ta, tb));
                }
                const double xa = ax + (bx - ax) * t0, xb = ax + (bx - ax) * t1;
                spanLow = std::min({spanLow, xa, xb});
                spanHigh = std::max({spanHigh, xa, xb});
            }
        }
        // No edge met the band, so the span still holds its starting values and the row has
        // nothing to visit.
        if (spanLow > spanHigh) {
            continue;
        }
        const int rowStart = std::max(x0, static_cast<int>(std::floor(spanLow / kSubPixel - 2.5)));
        const int rowEnd = std::min(x1, static_cast<int>(std::ceil(spanHigh / kSubPixel + 2.5)));
        for (int px = rowStart; px <= rowEnd; ++px) {
            const size_t index = Index(px, py);
            const bool rotatedRule = call.clip && !m_rotatedClipMasked && (call.flags & 0x800u);
            // Under the whole-tile rule every pixel shares one answer; otherwise the rectangle
            // decides, with its right and bottom sides excluded.
            const bool clipped = rotatedRule
                                     ? !rotatedWhole
                                     : call.clip && !(px >= clipLeft && px < clipRight && py >= clipTop && py < clipBottom);
            // Read once before the loop, so every candidate quad blends over the same destination
            // and not over another candidate's result.
            const uint32_t dest = m_value[index];
            const uint8_t destTolerance = m_tolerance[index];
            bool anyCovered = false, unsure = false, haveValue = false;
            uint32_t value = dest;
            uint8_t tolerance = destTolerance;
            for (const PreparedQuad& q : prepared) {
                const PixelSample sample = SamplePixel(q, px, py);
                uint32_t v = dest;
                uint8_t tol = destTolerance;
                if (sample.covered || sample.coverageUncertain) {
                    Shade(image, block, call, sample, dest, destTolerance, &v, &tol);
                }
                anyCovered = anyCovered || sample.covered || sample.coverageUncertain;
                // Doubtful coverage matters only if drawing would change something. A fully
                // transparent texel mixed over an exactly known pixel leaves it as it was, so the
                // pixel stays checked.
                if (sample.coverageUncertain && (v != dest || tol != destTolerance)) {
                    unsure = true;
                }
                if (!haveValue) {
                    value = sample.covered ? v : dest;
                    tolerance = sample.covered ? tol : destTolerance;
                    haveValue = true;
                } else if ((sample.covered ? v : dest) != value ||
                           (sample.covered ? tol : destTolerance) != tolerance) {
                    unsure = true;  // the splits disagree, if only on how sure they are
                }
            }
            // A masked pixel keeps its value, but the draw is noted as near so that a stray change
            // there can be traced to it.
            if (anyCovered && clipped) {
                m_nearDraw[index] = drawIndex;
                continue;
            }
            if (!anyCovered) {
                if (quadDrawn) {
                    bool near = true;
                    for (int k = 0; k < 4; ++k) {
                        const auto& e = outline[k];
                        const int64_t ex = main.x[e[1]] - main.x[e[0]], ey = main.y[e[1]] - main.y[e[0]];
                        // The distance to the edge times its length, positive inside when area0 is
                        // positive. The sign is turned for a mirrored quad, and the pixel counts
                        // as near if it lies less than 2 px outside all four edges.
                        const double d = static_cast<double>(ex * (static_cast<int64_t>(py) * kSubPixel - main.y[e[0]]) -
                                                             ey * (static_cast<int64_t>(px) * kSubPixel - main.x[e[0]]));
                        near = near && (area0 > 0 ? d : -d) > -2.0 * kSubPixel * outlineLength[k];
                    }
                    if (near) {
                        m_nearDraw[index] = drawIndex;
                    }
                }
                continue;
            }
            // The old state is saved before it is overwritten. If two tiles of one draw hit the
            // same pixel, this holds what the first tile left, not the state before the draw.
            m_previous[index] = dest;
            m_previousTolerance[index] = destTolerance;
            m_value[index] = value;
            // An unsure pixel still stores its value and its draw, but later draws that read it
            // become unchecked too.
            m_tolerance[index] = unsure ? kUnknown : tolerance;
            m_lastDraw[index] = drawIndex;
            m_lastTile[index] = static_cast<int16_t>(tileIndex);
        }
    }
}

// Quads already prepared keep the edge limits worked out from the old precision, while texel
// choice would use the new one, so changing it between Prepare and SamplePixel mixes the two.
void SetSamplePrecision(double fraction) { g_SamplePrecision = fraction; }
double SamplePrecision() { return g_SamplePrecision; }

}  // namespace spritemodel
