// Triangles, rectangles, lines and points into spans of pixels.
#include "platform/d3d8/Rasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    if (a % b != 0 && a < 0) {
        --q;
    }
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

// A plane's value (at the origin) and gradients in texels or colour levels as
// fixed point, kept in ranges where evaluating a plane anywhere on a back
// buffer cannot overflow: gradients within 2^14 per pixel, values within 2^29.
inline int64_t FixValue(double value, double limit) {
    if (!(value == value)) {
        return 0;
    }
    value = std::clamp(value, -limit, limit);
    return pixel::RoundToInt(value * static_cast<double>(kPlaneOne));
}
int64_t Fix(double value) {
    return FixValue(value, 536870912.0);  // 2^29
}
int64_t FixGradient(double value) {
    return FixValue(value, 16384.0);  // 2^14
}

// The plane through three vertices' values of one attribute.
// Positions are taken in pixels (px, py), which are exact for every vertex:
// within the guard band they equal x / 256 and y / 256, so the arithmetic is
// the same as on the snapped integers.
Plane MakePlane(const RasterVertex* const v[3], double det, double a0, double a1, double a2) {
    const double dx1 = (v[1]->px - v[0]->px) * kSubOne;
    const double dy1 = (v[1]->py - v[0]->py) * kSubOne;
    const double dx2 = (v[2]->px - v[0]->px) * kSubOne;
    const double dy2 = (v[2]->py - v[0]->py) * kSubOne;
    const double da1 = a1 - a0, da2 = a2 - a0;
    const double gx = (da1 * dy2 - da2 * dy1) / det * kSubOne;
    const double gy = (da2 * dx1 - da1 * dx2) / det * kSubOne;
    const double c = a0 - gx * v[0]->px - gy * v[0]->py;
    return Plane{Fix(c), FixGradient(gx), FixGradient(gy)};
}

// The u and v planes through three vertices at once, before rounding to
// fixed point: MakePlane's arithmetic on both, two lanes at a time (the same
// bits, half the divisions).
using DoublePair = double __attribute__((vector_size(16)));
struct TexturePlanes {
    DoublePair c, gx, gy;  // lane 0: u, lane 1: v
};

TexturePlanes MakeTexturePlanes(const RasterVertex* const v[3], double det) {
    const double dx1 = (v[1]->px - v[0]->px) * kSubOne;
    const double dy1 = (v[1]->py - v[0]->py) * kSubOne;
    const double dx2 = (v[2]->px - v[0]->px) * kSubOne;
    const double dy2 = (v[2]->py - v[0]->py) * kSubOne;
    const DoublePair a0 = {v[0]->u, v[0]->v};
    const DoublePair da1 = DoublePair{v[1]->u, v[1]->v} - a0;
    const DoublePair da2 = DoublePair{v[2]->u, v[2]->v} - a0;
    TexturePlanes out;
    out.gx = (da1 * dy2 - da2 * dy1) / det * static_cast<double>(kSubOne);
    out.gy = (da2 * dx1 - da1 * dx2) / det * static_cast<double>(kSubOne);
    out.c = a0 - out.gx * v[0]->px - out.gy * v[0]->py;
    return out;
}

void FixTexturePlanes(const TexturePlanes& p, Plane* u, Plane* v) {
    *u = Plane{Fix(p.c[0]), FixGradient(p.gx[0]), FixGradient(p.gy[0])};
    *v = Plane{Fix(p.c[1]), FixGradient(p.gx[1]), FixGradient(p.gy[1])};
}

// The plane along a line: the value changes along the major axis only.
// The start and the extent are in pixels.
Plane MakeLinePlane(double p0, double delta, bool alongX, double a0, double a1) {
    const double g = (a1 - a0) / delta;
    const double c = a0 - g * p0;
    return alongX ? Plane{Fix(c), Fix(g), 0} : Plane{Fix(c), 0, Fix(g)};
}

uint32_t DiffuseAt(const Attributes& a, int x, int y) {
    if (a.flat) {
        return a.color;
    }
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const int64_t level = (a.channel[c].At(x, y) + kPlaneOne / 2) >> kPlaneFrac;
        out |= static_cast<uint32_t>(std::clamp<int64_t>(level, 0, 255)) << (c * 8);
    }
    return out;
}

// Minification when a pixel step covers more than one texel.
bool ChooseLinear(const DrawSetup& setup, const Plane& u, const Plane& v) {
    const double one = static_cast<double>(kPlaneOne);
    const double ux = u.dx / one, uy = u.dy / one, vx = v.dx / one, vy = v.dy / one;
    const double rho2 = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
    const DWORD filter = rho2 > 1.0 ? setup.stage.minFilter : setup.stage.magFilter;
    return filter >= D3DTEXF_LINEAR;
}

// A rectangle's texture mapping is separable when u is the same at both
// left corners and at both right corners, and v the same at both top corners
// and at both bottom corners: u then follows x alone and v follows y alone.
// `a` and `d` are opposite corners, `p` the corner beside `a` in x (above or
// below it) and `q` the one beside it in y.
struct SeparableMapping {
    double uLeft, uRight, vTop, vBottom;
};
bool FindSeparableMapping(const RasterVertex& a, const RasterVertex& p, const RasterVertex& q,
                          const RasterVertex& d, SeparableMapping* out) {
    if (a.u != p.u || q.u != d.u || a.v != q.v || p.v != d.v) {
        return false;  // also when any is NaN
    }
    const bool aLeft = a.x < d.x, aTop = a.y < d.y;
    *out = SeparableMapping{aLeft ? a.u : d.u, aLeft ? d.u : a.u, aTop ? a.v : d.v,
                            aTop ? d.v : a.v};
    // Infinities make NaN where the general arithmetic multiplies them by zero.
    return std::isfinite(a.u) && std::isfinite(d.u) && std::isfinite(a.v) && std::isfinite(d.v);
}

// The texture planes of the triangles of a rectangle whose mapping is
// separable, bit for bit those of MakeTexturePlanes and FixTexturePlanes,
// from fewer operations. In each triangle, every edge from the first corner
// runs along a side or the diagonal, so the products of the general formulas
// either have a zero factor or cancel exactly (the same two factors, signs
// aside), and what remains rounds as it does there:
//   gx(u) = du * h / det * 256,  gy(u) = 0,  c(u) = u0 - gx(u) * x0,
//   gx(v) = 0,  gy(v) = dv * w / det * 256,  c(v) = v0 - gy(v) * y0,
// with du = uRight - uLeft, dv = vBottom - vTop, w and h the sides in 1/256
// pixel, det = w * h (each triangle's doubled area) and (x0, y0) the
// triangle's first corner, whose u0 and v0 these are. Only the constant
// terms differ between the triangles (the strip's first corners are v[0] and
// v[2]); false when they differ after rounding, as the general set-up finds.
// The gradients are taken from `kept` when it holds those of the same du, dv,
// w and h, and kept there otherwise.
struct TexCorner {
    double u, v, px, py;
};
[[gnu::always_inline]] inline bool SeparablePlanes(const SeparableMapping& m, const TexCorner& first,
                                                   const TexCorner& second,
                     int64_t w, int64_t h, SeparableGradients* kept, Plane* u, Plane* v) {
    const double du = m.uRight - m.uLeft, dv = m.vBottom - m.vTop;
    const uint64_t duBits = std::bit_cast<uint64_t>(du), dvBits = std::bit_cast<uint64_t>(dv);
    if (kept->w != w || kept->h != h || kept->du != duBits || kept->dv != dvBits) {
        const double one = static_cast<double>(kSubOne), det = static_cast<double>(w * h);
        kept->du = duBits;
        kept->dv = dvBits;
        kept->w = w;
        kept->h = h;
        kept->gx = du * static_cast<double>(h) / det * one;
        kept->gy = dv * static_cast<double>(w) / det * one;
        kept->fixedGx = FixGradient(kept->gx);
        kept->fixedGy = FixGradient(kept->gy);
    }
    const double gx = kept->gx, gy = kept->gy;
    const double cu = first.u - gx * first.px, cv = first.v - gy * first.py;
    *u = Plane{Fix(cu), kept->fixedGx, 0};
    *v = Plane{Fix(cv), 0, kept->fixedGy};
    const double cu2 = second.u - gx * second.px, cv2 = second.v - gy * second.py;
    return (cu2 == cu || Fix(cu2) == u->c) && (cv2 == cv || Fix(cv2) == v->c);
}

// ChooseLinear for planes with u.dy = v.dx = 0: there it squares u.dx and
// v.dy (exact in a double below 2^53), and (d / 2^32)^2 > 1 exactly when
// |d| > 2^32.
bool ChooseLinearSeparable(const DrawSetup& setup, const Plane& u, const Plane& v) {
    const bool minified = u.dx > kPlaneOne || u.dx < -kPlaneOne || v.dy > kPlaneOne ||
                          v.dy < -kPlaneOne;
    const DWORD filter = minified ? setup.stage.minFilter : setup.stage.magFilter;
    return filter >= D3DTEXF_LINEAR;
}

// Attributes as a primitive's set-up starts them (copied: cheaper than
// building a temporary each time).
const Attributes kBlankAttributes{};

// A triangle ready to raster: vertices clockwise on screen, its attributes.
struct Triangle {
    const RasterVertex* v[3];
    double det;
    Attributes attributes;
};

void PrepareConstants(const DrawSetup& setup, Attributes* a) {
    if (!a->flat) {
        return;
    }
    const uint32_t src = pixel::Combine(setup.stage, 0, a->color);
    if (!setup.readsTexture) {
        a->solid = spans::PrepareSolid(setup.blend, src);
    } else {
        a->tintOk = spans::PrepareTint(setup.stage, a->color, &a->tint);
    }
}

// Culls, orders and sets up a triangle; false when nothing is to be drawn.
// Without `constants` only the planes are made (the rest follows from them).
bool OrderTriangle(const DrawSetup& setup, const RasterVertex& a, const RasterVertex& b,
                   const RasterVertex& c, Triangle* t, bool constants = true) {
    // Twice the signed area in square 1/256 pixels: exact within the guard
    // band, in extended precision beyond it.
    double det;
    if (!a.far && !b.far && !c.far) {
        det = static_cast<double>((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    } else {
        using L = long double;
        const L area = (L{b.px} - a.px) * (L{c.py} - a.py) - (L{b.py} - a.py) * (L{c.px} - a.px);
        det = static_cast<double>(area * (L{kSubOne} * kSubOne));
        if (!std::isfinite(det)) {
            return false;
        }
    }
    if (det == 0 || (det > 0 && setup.cullMode == D3DCULL_CW) ||
        (det < 0 && setup.cullMode == D3DCULL_CCW)) {
        return false;
    }
    t->v[0] = &a;
    t->v[1] = det > 0 ? &b : &c;
    t->v[2] = det > 0 ? &c : &b;
    t->det = det > 0 ? det : -det;
    Attributes& attr = t->attributes;
    attr = kBlankAttributes;
    const double d = t->det;
    const RasterVertex* const* v = t->v;
    attr.flat = v[0]->color == v[1]->color && v[0]->color == v[2]->color;
    attr.color = v[0]->color;
    if (!attr.flat) {
        for (int ch = 0; ch < 4; ++ch) {
            attr.channel[ch] =
                MakePlane(v, d, pixel::Channel(v[0]->color, ch * 8),
                          pixel::Channel(v[1]->color, ch * 8), pixel::Channel(v[2]->color, ch * 8));
        }
    }
    if (setup.stage.textured) {
        attr.u = MakePlane(v, d, v[0]->u, v[1]->u, v[2]->u);
        attr.v = MakePlane(v, d, v[0]->v, v[1]->v, v[2]->v);
        if (constants) {
            attr.linear = ChooseLinear(setup, attr.u, attr.v);
        }
    }
    if (constants) {
        PrepareConstants(setup, &attr);
    }
    return true;
}

bool SameAttributes(const DrawSetup& setup, const Attributes& a, const Attributes& b) {
    if (a.flat != b.flat || (a.flat && a.color != b.color)) {
        return false;
    }
    if (!a.flat) {
        for (int ch = 0; ch < 4; ++ch) {
            if (!(a.channel[ch] == b.channel[ch])) {
                return false;
            }
        }
    }
    // The filter and the kernels' constants follow from these.
    return !setup.stage.textured || (a.u == b.u && a.v == b.v);
}

// Whether a rectangle's texels map one to one onto its pixels (point
// sampled, a constant tint, no wrap inside), and the sprite kernel for it;
// `constants`, when given, hold the kernel already chosen for the tint.
bool SpriteSourceOf(const DrawSetup& setup, const Attributes& attr, int x0, int y0, int x1, int y1,
                    const FlatConstants* constants, Primitive::SpriteSource* out) {
    if (!setup.readsTexture || attr.linear || !attr.flat || !attr.tintOk ||
        attr.u.dx != kPlaneOne || attr.v.dy != kPlaneOne || attr.u.dy != 0 ||
        attr.v.dx != 0) {
        return false;
    }
    const spans::SpriteFn sprite = constants != nullptr
                                       ? constants->sprite
                                       : spans::SelectSprite(setup.blend, !attr.tint.identity);
    if (sprite == nullptr) {
        return false;
    }
    const pixel::Sampler& s = setup.sampler;
    const int64_t iu = (TexAt(attr.u, x0, x0, y0) + pixel::kPointBias) >> pixel::kTexFrac;
    const int64_t iv = (TexAt(attr.v, x0, x0, y0) + pixel::kPointBias) >> pixel::kTexFrac;
    // Only where every texel is read as it lies, with no wrap or clamp inside.
    const uint32_t tx = static_cast<uint32_t>(iu) & s.wmask;
    const uint32_t ty = static_cast<uint32_t>(iv) & s.hmask;
    if (tx + static_cast<uint32_t>(x1 - x0) > s.wmask + 1 ||
        ty + static_cast<uint32_t>(y1 - y0) > s.hmask + 1 ||
        (s.clampU && (iu < 0 || iu > s.wmask)) || (s.clampV && (iv < 0 || iv > s.hmask))) {
        return false;
    }
    out->texels = s.texels + static_cast<size_t>(ty) * s.pitch + tx;
    out->kernel = sprite;
    out->tint = attr.tint;
    return true;
}

}  // namespace

// Ties between pixel centres are resolved as if every vertex lay an
// infinitesimal e to the left and e^2 above where it is.
bool SetupPoint(const DrawSetup& setup, const RasterVertex& vertex, Primitive* out) {
    // The pixel whose centre lies in [x - 1/2, x + 1/2) x [y - 1/2, y + 1/2).
    const int64_t px = CeilDiv(vertex.x - kSubOne / 2, kSubOne);
    const int64_t py = CeilDiv(vertex.y - kSubOne / 2, kSubOne);
    if (px < 0 || py < 0 || px >= setup.width || py >= setup.height) {
        return false;
    }
    Attributes& attr = out->attributes;
    attr = kBlankAttributes;
    attr.flat = true;
    attr.color = vertex.color;
    if (setup.stage.textured) {
        attr.u = Plane{Fix(vertex.u), 0, 0};
        attr.v = Plane{Fix(vertex.v), 0, 0};
        attr.linear = ChooseLinear(setup, attr.u, attr.v);
    }
    PrepareConstants(setup, &attr);
    out->kind = Primitive::Kind::Point;
    out->x0 = static_cast<int>(px);
    out->x1 = out->x0 + 1;
    out->y0 = static_cast<int>(py);
    out->y1 = out->y0 + 1;
    return true;
}

namespace {

// One end of a line as the walk takes it: its position in 1/2^shift pixel
// and what it carries.
struct LineEnd {
    int64_t x, y;
    uint32_t color;
    double u, v;
};

// Sets up the walk of the line from a to b, positions in 1/2^shift pixel.
bool SetupLineWalk(const DrawSetup& setup, const LineEnd& a, const LineEnd& b, int shift,
                   Primitive* out) {
    const int64_t one = int64_t{1} << shift;
    const double unit = static_cast<double>(one);
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0) {
        return false;
    }
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t p0 = xMajor ? a.x : a.y, delta = xMajor ? dx : dy;
    const double p0Pixels = static_cast<double>(p0) / unit;
    const double deltaPixels = static_cast<double>(delta) / unit;
    Attributes& attr = out->attributes;
    attr = kBlankAttributes;
    attr.flat = a.color == b.color;
    attr.color = a.color;
    if (!attr.flat) {
        for (int ch = 0; ch < 4; ++ch) {
            attr.channel[ch] = MakeLinePlane(p0Pixels, deltaPixels, xMajor, pixel::Channel(a.color, ch * 8),
                                             pixel::Channel(b.color, ch * 8));
        }
    }
    if (setup.stage.textured) {
        attr.u = MakeLinePlane(p0Pixels, deltaPixels, xMajor, a.u, b.u);
        attr.v = MakeLinePlane(p0Pixels, deltaPixels, xMajor, a.v, b.v);
        attr.linear = ChooseLinear(setup, attr.u, attr.v);
    }
    PrepareConstants(setup, &attr);

    // Every pixel column (row) whose centre lies in the half-open run from the
    // start to the end lights the pixel nearest the line there.
    Primitive::LineWalk& walk = out->line;
    walk.xMajor = xMajor;
    walk.shift = shift;
    walk.p0 = p0;
    walk.q0 = xMajor ? a.y : a.x;
    walk.dq = xMajor ? dy : dx;
    if (delta > 0) {
        walk.first = CeilDiv(p0, one);
        walk.last = CeilDiv(p0 + delta, one) - 1;
        walk.step = 1;
    } else {
        walk.first = FloorDiv(p0, one);
        walk.last = FloorDiv(p0 + delta, one) + 1;
        walk.step = -1;
    }
    walk.den = delta > 0 ? delta : -delta;
    walk.sign = delta > 0 ? 1 : -1;
    // Half-way between two centres, the line moved by (-e, -e^2) passes on
    // the larger side only when it is x-major with a positive slope (the -e
    // in x lifts it by e times the slope); otherwise on the smaller side.
    walk.tieUp = xMajor && ((dx > 0) == (dy > 0)) && dy != 0;
    // The pixels lit lie within a pixel of the end points' box.
    out->kind = Primitive::Kind::Line;
    out->x0 = static_cast<int>(std::max<int64_t>(FloorDiv(std::min(a.x, b.x), one) - 1, 0));
    out->x1 = static_cast<int>(std::min<int64_t>(FloorDiv(std::max(a.x, b.x), one) + 2, setup.width));
    out->y0 = static_cast<int>(std::max<int64_t>(FloorDiv(std::min(a.y, b.y), one) - 1, 0));
    out->y1 = static_cast<int>(std::min<int64_t>(FloorDiv(std::max(a.y, b.y), one) + 2, setup.height));
    return out->x0 < out->x1 && out->y0 < out->y1;
}

// Lines with an end beyond the guard band are cut to it from the exact end
// points, in quadruple precision, and walked in units of 2^-32 pixel: the
// pixels then follow the exact line (within 2^-30 pixel of it), wherever its
// far end lies.
constexpr int kFarShift = 32;

__extension__ typedef __float128 Quad;

bool SetupFarLine(const DrawSetup& setup, const RasterVertex& a, const RasterVertex& b,
                  Primitive* out) {
    const Quad ax = a.px, ay = a.py, bx = b.px, by = b.py;
    const Quad dx = bx - ax, dy = by - ay;
    // The part of the segment inside the band: parameters [t0, t1] of
    // a + t (b - a), by the four sides in turn.
    const Quad g = kGuardPixels;
    Quad t0 = 0, t1 = 1;
    const Quad starts[2] = {ax, ay}, deltas[2] = {dx, dy};
    for (int axis = 0; axis < 2; ++axis) {
        const Quad p = starts[axis], d = deltas[axis];
        if (d == 0) {
            if (p < -g || p > g) {
                return false;
            }
            continue;
        }
        Quad lo = (-g - p) / d, hi = (g - p) / d;
        if (lo > hi) {
            std::swap(lo, hi);
        }
        t0 = std::max(t0, lo);
        t1 = std::min(t1, hi);
    }
    if (!(t0 < t1)) {
        return false;
    }
    // The cut ends, rounded to the fine grid; the attributes follow t.
    const Quad scale = static_cast<Quad>(int64_t{1} << kFarShift);
    auto at = [&](Quad t, LineEnd* end) {
        const Quad x = t == 0 ? ax : t == 1 ? bx : ax + t * dx;
        const Quad y = t == 0 ? ay : t == 1 ? by : ay + t * dy;
        end->x = static_cast<int64_t>(x * scale + (x < 0 ? -0.5 : 0.5));
        end->y = static_cast<int64_t>(y * scale + (y < 0 ? -0.5 : 0.5));
        const double f = static_cast<double>(t);
        end->u = a.u + (b.u - a.u) * f;
        end->v = a.v + (b.v - a.v) * f;
        uint32_t color = 0;
        for (int ch = 0; ch < 32; ch += 8) {
            const double c0 = pixel::Channel(a.color, ch), c1 = pixel::Channel(b.color, ch);
            color |= static_cast<uint32_t>(std::clamp(std::lround(c0 + (c1 - c0) * f), 0L, 255L)) << ch;
        }
        end->color = a.color == b.color ? a.color : color;
    };
    LineEnd from, to;
    at(t0, &from);
    at(t1, &to);
    return SetupLineWalk(setup, from, to, kFarShift, out);
}

}  // namespace

bool SetupLine(const DrawSetup& setup, const RasterVertex& a, const RasterVertex& b,
               Primitive* out) {
    if (a.far || b.far) {
        return SetupFarLine(setup, a, b, out);
    }
    return SetupLineWalk(setup, LineEnd{a.x, a.y, a.color, a.u, a.v},
                         LineEnd{b.x, b.y, b.color, b.u, b.v}, kSubBits, out);
}

bool SetupTriangle(const DrawSetup& setup, const RasterVertex& a, const RasterVertex& b,
                   const RasterVertex& c, Primitive* out) {
    Triangle t;
    if (!OrderTriangle(setup, a, b, c, &t)) {
        return false;
    }
    const RasterVertex* const* v = t.v;
    // The pixels whose centres lie in the box of the corners, on the target.
    const double minX = std::min({v[0]->px, v[1]->px, v[2]->px});
    const double maxX = std::max({v[0]->px, v[1]->px, v[2]->px});
    const double minY = std::min({v[0]->py, v[1]->py, v[2]->py});
    const double maxY = std::max({v[0]->py, v[1]->py, v[2]->py});
    const double x0 = std::max(std::ceil(minX), 0.0);
    const double x1 = std::min(std::floor(maxX), static_cast<double>(setup.width - 1));
    const double y0 = std::max(std::ceil(minY), 0.0);
    const double y1 = std::min(std::floor(maxY), static_cast<double>(setup.height - 1));
    if (x0 > x1 || y0 > y1) {
        return false;
    }
    // Edge i runs from v[i] to v[i+1]; edges on the top or left of the
    // triangle include the centres they pass through.
    for (int i = 0; i < 3; ++i) {
        const RasterVertex* from = v[i];
        const RasterVertex* to = v[(i + 1) % 3];
        Primitive::Edge& e = out->edges[i];
        bool topLeft;
        if (!from->far && !to->far) {
            const int64_t ex = to->x - from->x, ey = to->y - from->y;
            e.a = -ey * kSubOne;
            e.b = ex * kSubOne;
            e.c = ey * from->x - ex * from->y;
            topLeft = ey < 0 || (ey == 0 && ex > 0);
        } else {
            // An edge reaching beyond the guard band: the same line, from the
            // exact end points, scaled so that its larger step is about 2^30.
            // Reversed, it gives exactly the negated coefficients, so the
            // triangles on its two sides still share its pixels out exactly.
            using L = long double;
            const L ex = L{to->px} - from->px, ey = L{to->py} - from->py;
            const L cross = L{from->px} * to->py - L{from->py} * to->px;
            int exponent = 0;
            std::frexp(static_cast<double>(std::max(std::fabs(ex), std::fabs(ey))), &exponent);
            const L scale = std::ldexp(L{1}, 30 - exponent);
            constexpr L kLimit = 1152921504606846976.0L;  // 2^60: far from every pixel
            auto fix = [&](L value) {
                value = std::clamp(value * scale, -kLimit, kLimit);
                return static_cast<int64_t>(value < 0 ? -std::floor(-value + 0.5L)
                                                      : std::floor(value + 0.5L));
            };
            e.a = fix(-ey);
            e.b = fix(ex);
            e.c = fix(cross);
            topLeft = ey < 0 || (ey == 0 && ex > 0);
        }
        e.threshold = topLeft ? 0 : 1;
    }
    out->kind = Primitive::Kind::Triangle;
    out->attributes = t.attributes;
    out->x0 = static_cast<int>(x0);
    out->x1 = static_cast<int>(x1) + 1;
    out->y0 = static_cast<int>(y0);
    out->y1 = static_cast<int>(y1) + 1;
    return true;
}

// Puts a rectangle of subpixel edges on the pixels whose centres it holds
// (left and top inclusive), cut to the back buffer, and picks its kernel:
// a solid fill, a one-to-one sprite copy, or spans. out->attributes are set,
// their tint from `constants` when those are given.
[[gnu::always_inline]] static inline RectangleSetup FinishRectangle(const DrawSetup& setup, int64_t left, int64_t right, int64_t top,
                                      int64_t bottom, Primitive* out,
                                      const FlatConstants* constants = nullptr) {
    // Whole pixels at or after a subpixel position: -floor(-p / 256), the
    // floor taken by an arithmetic shift.
    auto ceilPixel = [](int64_t p) { return -((-p) >> kSubBits); };
    const int64_t x0 = std::max<int64_t>(ceilPixel(left), 0);
    const int64_t x1 = std::min<int64_t>(ceilPixel(right), setup.width);
    const int64_t y0 = std::max<int64_t>(ceilPixel(top), 0);
    const int64_t y1 = std::min<int64_t>(ceilPixel(bottom), setup.height);
    if (x0 >= x1 || y0 >= y1) {
        return RectangleSetup::Empty;
    }
    out->x0 = static_cast<int>(x0);
    out->x1 = static_cast<int>(x1);
    out->y0 = static_cast<int>(y0);
    out->y1 = static_cast<int>(y1);
    const Attributes& attr = out->attributes;
    if (!setup.reference && !setup.readsTexture && attr.flat) {
        out->kind = Primitive::Kind::SolidRect;
        out->constants.solid = attr.solid;
    } else if (!setup.reference && SpriteSourceOf(setup, attr, out->x0, out->y0, out->x1, out->y1, constants,
                                                  &out->constants.sprite)) {
        // Written in place: a copy read back at once, in wider pieces than
        // it was written in, would wait for the stores.
        out->kind = Primitive::Kind::Sprite;
    } else {
        out->kind = Primitive::Kind::SpanRect;
    }
    return RectangleSetup::Ready;
}

// The attributes of a rectangle of one colour before its texture planes and
// filter are set: every field but the per-channel planes, which a flat
// colour never reads (copying a blank set of attributes costs more than the
// rest of the set-up of a glyph).
static void StartFlatAttributes(uint32_t color, Attributes* attr) {
    attr->flat = true;
    attr->color = color;
    attr->u = Plane{};
    attr->v = Plane{};
    attr->linear = false;
    attr->solid = spans::Solid{};
    attr->tint = spans::Tint{};
    attr->tintOk = false;
}

// The rest of the set-up of a rectangle of one colour whose texture planes
// and filter are set: the kernel constants, as PrepareConstants makes them
// (derived once per colour and kept in `constants`), then FinishRectangle.
[[gnu::always_inline]] static inline RectangleSetup FinishFlatRectangle(const DrawSetup& setup, int64_t left, int64_t right,
                                          int64_t top, int64_t bottom, FlatConstants* constants,
                                          Primitive* out) {
    Attributes& attr = out->attributes;
    const uint32_t color = attr.color;
    if (!constants->valid || constants->color != color) {
        constants->valid = true;
        constants->color = color;
        if (!setup.readsTexture) {
            constants->solid =
                spans::PrepareSolid(setup.blend, pixel::Combine(setup.stage, 0, color));
        } else {
            constants->tintOk = spans::PrepareTint(setup.stage, color, &constants->tint);
            constants->sprite = spans::SelectSprite(setup.blend, !constants->tint.identity);
        }
    }
    if (!setup.readsTexture) {
        attr.solid = constants->solid;
    } else {
        attr.tint = constants->tint;
        attr.tintOk = constants->tintOk;
    }
    return FinishRectangle(setup, left, right, top, bottom, out, constants);
}

RectangleSetup SetupRectangle(const DrawSetup& setup, const RasterVertex* first,
                              const RasterVertex* second, Primitive* out) {
    const RasterVertex* all[6] = {&first[0],  &first[1],  &first[2],
                                  &second[0], &second[1], &second[2]};
    for (const RasterVertex* p : all) {
        if (p->far) {
            return RectangleSetup::NotRectangle;
        }
    }
    int64_t left = all[0]->x, right = all[0]->x, top = all[0]->y, bottom = all[0]->y;
    for (const RasterVertex* p : all) {
        left = std::min(left, p->x);
        right = std::max(right, p->x);
        top = std::min(top, p->y);
        bottom = std::max(bottom, p->y);
    }
    if (left == right || top == bottom) {
        return RectangleSetup::NotRectangle;
    }
    // Each triangle covers three corners; together they cover the rectangle
    // once when the corners they leave out are opposite.
    int missing[2];
    for (int t = 0; t < 2; ++t) {
        unsigned seen = 0;
        for (int i = 0; i < 3; ++i) {
            const RasterVertex* p = all[t * 3 + i];
            if ((p->x != left && p->x != right) || (p->y != top && p->y != bottom)) {
                return RectangleSetup::NotRectangle;
            }
            seen |= 1u << ((p->x == right ? 1 : 0) | (p->y == bottom ? 2 : 0));
        }
        if (__builtin_popcount(seen) != 3) {
            return RectangleSetup::NotRectangle;
        }
        missing[t] = __builtin_ctz(~seen & 0xFu);
    }
    if ((missing[0] ^ missing[1]) != 3) {
        return RectangleSetup::NotRectangle;
    }
    Triangle a, b;
    if (!OrderTriangle(setup, first[0], first[1], first[2], &a) ||
        !OrderTriangle(setup, second[0], second[1], second[2], &b, false) ||
        !SameAttributes(setup, a.attributes, b.attributes)) {
        return RectangleSetup::NotRectangle;
    }
    out->attributes = a.attributes;
    return FinishRectangle(setup, left, right, top, bottom, out);
}

RectangleSetup SetupStripRectangle(const DrawSetup& setup, const RasterVertex v[4],
                                   FlatConstants* constants, Primitive* out) {
    const RasterVertex &a = v[0], &b = v[1], &c = v[2], &d = v[3];
    if (a.far || b.far || c.far || d.far) {
        return RectangleSetup::NotRectangle;
    }
    // The strip's triangles (a, b, c) and (c, b, d) cover a rectangle once
    // when a and d are opposite corners and b and c are the other two: b
    // beside a in x and c beside it in y (across), or the other way round.
    const bool across = a.x == b.x && c.x == d.x && a.y == c.y && b.y == d.y;
    if (!across && !(a.y == b.y && c.y == d.y && a.x == c.x && b.x == d.x)) {
        return RectangleSetup::NotRectangle;
    }
    if (a.x == d.x || a.y == d.y) {
        return RectangleSetup::NotRectangle;
    }
    const int64_t left = std::min(a.x, d.x), right = std::max(a.x, d.x);
    const int64_t top = std::min(a.y, d.y), bottom = std::max(a.y, d.y);
    const uint32_t color = a.color;
    if (b.color != color || c.color != color || d.color != color) {
        // Shaded: rare enough for the general comparison of planes.
        const RasterVertex first[3] = {a, b, c};
        const RasterVertex second[3] = {c, b, d};
        return SetupRectangle(setup, first, second, out);
    }
    // The two triangles, culled as OrderTriangle culls them.
    const int64_t det0 = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    const int64_t det1 = (b.x - c.x) * (d.y - c.y) - (b.y - c.y) * (d.x - c.x);
    for (const int64_t det : {det0, det1}) {
        if (det == 0 || (det > 0 && setup.cullMode == D3DCULL_CW) ||
            (det < 0 && setup.cullMode == D3DCULL_CCW)) {
            return RectangleSetup::NotRectangle;
        }
    }
    Attributes& attr = out->attributes;
    StartFlatAttributes(color, &attr);
    SeparableMapping mapping;
    if (setup.stage.textured && FindSeparableMapping(a, across ? b : c, across ? c : b, d, &mapping)) {
        if (!SeparablePlanes(mapping, TexCorner{a.u, a.v, a.px, a.py}, TexCorner{c.u, c.v, c.px, c.py},
                             right - left, bottom - top, &constants->gradients, &attr.u, &attr.v)) {
            return RectangleSetup::NotRectangle;
        }
        attr.linear = ChooseLinearSeparable(setup, attr.u, attr.v);
    } else if (setup.stage.textured) {
        // Each triangle's corners clockwise on screen, as OrderTriangle orders them.
        const RasterVertex* const ordered[2][3] = {
            {&a, det0 > 0 ? &b : &c, det0 > 0 ? &c : &b},
            {&c, det1 > 0 ? &b : &d, det1 > 0 ? &d : &b}};
        const TexturePlanes first =
            MakeTexturePlanes(ordered[0], static_cast<double>(det0 > 0 ? det0 : -det0));
        const TexturePlanes second =
            MakeTexturePlanes(ordered[1], static_cast<double>(det1 > 0 ? det1 : -det1));
        FixTexturePlanes(first, &attr.u, &attr.v);
        // The same bits before rounding round the same: the usual case.
        if (std::memcmp(&first, &second, sizeof first) != 0) {
            Plane u, v2;
            FixTexturePlanes(second, &u, &v2);
            if (!(u == attr.u) || !(v2 == attr.v)) {
                return RectangleSetup::NotRectangle;
            }
        }
        attr.linear = ChooseLinear(setup, attr.u, attr.v);
    }
    return FinishFlatRectangle(setup, left, right, top, bottom, constants, out);
}

RectangleSetup SetupQuadRectangle(const DrawSetup& setup, const uint8_t* vertices, size_t stride,
                                  DWORD fvf, FlatConstants* constants, Primitive* out) {
    // The corners as stored: position, then the diffuse colour, then u and v,
    // each present as the vertex format says.
    const uint8_t* const corner[4] = {vertices, vertices + stride, vertices + 2 * stride,
                                      vertices + 3 * stride};
    auto at = [&corner](int i, size_t offset) {
        float value;
        std::memcpy(&value, corner[i] + offset, sizeof value);
        return value;
    };
    const float x0 = at(0, 0), x1 = at(1, 0), x2 = at(2, 0), x3 = at(3, 0);
    const float y0 = at(0, 4), y1 = at(1, 4), y2 = at(2, 4), y3 = at(3, 4);
    // Equal coordinates snap alike, so the corners stored as a rectangle are
    // one as read: corner 0 and corner 3 opposite, corner 1 beside 0 in x
    // and corner 2 beside it in y (across), or the other way round. Other
    // quads, and rectangles whose sides become one only when snapped, are
    // left to the usual reading.
    const bool across = x0 == x1 && x2 == x3 && y0 == y2 && y1 == y3;
    if (!across && !(y0 == y1 && y2 == y3 && x0 == x2 && x1 == x3)) {
        return RectangleSetup::NotRectangle;
    }
    constexpr float kGuard = static_cast<float>(kGuardPixels);
    if (!(std::fabs(x0) <= kGuard && std::fabs(x3) <= kGuard && std::fabs(y0) <= kGuard &&
          std::fabs(y3) <= kGuard)) {
        return RectangleSetup::NotRectangle;  // beyond the guard band, or not a number
    }
    const bool diffuse = (fvf & D3DFVF_DIFFUSE) != 0;
    uint32_t color = 0xFFFFFFFFu;
    if (diffuse) {
        uint32_t c[4];
        for (int i = 0; i < 4; ++i) {
            std::memcpy(&c[i], corner[i] + 16, sizeof c[i]);
        }
        if (c[1] != c[0] || c[2] != c[0] || c[3] != c[0]) {
            return RectangleSetup::NotRectangle;
        }
        color = c[0];
    }
    // Corners a and d as ReadVertex snaps them (RoundToInt of x * 256); b
    // and c share their coordinates. Within the guard band x * 256 has at
    // most 24 significant bits and is at most 2^24, so adding a half is
    // exact (or, below 2^-28, cannot reach a whole number): truncating the
    // sum rounds halves away from zero, as RoundToInt does.
    auto snap = [](float value) {
        const double scaled = static_cast<double>(value) * kSubOne;
        return static_cast<int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
    };
    const int64_t ax = snap(x0), ay = snap(y0), dx = snap(x3), dy = snap(y3);
    if (ax == dx || ay == dy) {
        return RectangleSetup::NotRectangle;
    }
    // Both triangles have twice the rectangle's area, with the same sign;
    // culled ones are left to the usual path too.
    const int64_t det = across ? -(dx - ax) * (dy - ay) : (dx - ax) * (dy - ay);
    if ((det > 0 && setup.cullMode == D3DCULL_CW) || (det < 0 && setup.cullMode == D3DCULL_CCW)) {
        return RectangleSetup::NotRectangle;
    }
    const int64_t left = std::min(ax, dx), right = std::max(ax, dx);
    const int64_t top = std::min(ay, dy), bottom = std::max(ay, dy);
    Attributes& attr = out->attributes;
    StartFlatAttributes(color, &attr);
    if (setup.stage.textured) {
        // The mapping must be separable (u the same down each side, v the
        // same along each), as FindSeparableMapping asks of the coordinates
        // in texels. Scaling by the texture's sides (whole numbers below
        // 2^16) is exact, so the stored coordinates compare as the scaled
        // ones do; only a's and d's are scaled (c shares one of each).
        float tu[4] = {}, tv[4] = {};
        if ((fvf & D3DFVF_TEX1) != 0) {
            const size_t uv = diffuse ? 20 : 16;
            for (int i = 0; i < 4; ++i) {
                tu[i] = at(i, uv);
                tv[i] = at(i, uv + 4);
            }
        }
        const int p = across ? 1 : 2, q = across ? 2 : 1;  // beside a in x, beside it in y
        if (tu[0] != tu[p] || tu[q] != tu[3] || tv[0] != tv[q] || tv[p] != tv[3]) {
            return RectangleSetup::NotRectangle;
        }
        const double width = setup.sampler.width, height = setup.sampler.height;
        const double au = static_cast<double>(tu[0]) * width, du = static_cast<double>(tu[3]) * width;
        const double av = static_cast<double>(tv[0]) * height, dv = static_cast<double>(tv[3]) * height;
        if (!std::isfinite(au) || !std::isfinite(du) || !std::isfinite(av) || !std::isfinite(dv)) {
            return RectangleSetup::NotRectangle;
        }
        const bool aLeft = ax < dx, aTop = ay < dy;
        const SeparableMapping mapping{aLeft ? au : du, aLeft ? du : au, aTop ? av : dv, aTop ? dv : av};
        // The planes' constant terms at the strip's first corners, a and c
        // (across, c is below or above d; else beside it).
        const int64_t cx = across ? dx : ax, cy = across ? ay : dy;
        constexpr double kToPixels = 1.0 / kSubOne;
        const TexCorner a{au, av, static_cast<double>(ax) * kToPixels, static_cast<double>(ay) * kToPixels};
        const TexCorner c{across ? du : au, across ? av : dv, static_cast<double>(cx) * kToPixels,
                          static_cast<double>(cy) * kToPixels};
        if (!SeparablePlanes(mapping, a, c, right - left, bottom - top, &constants->gradients, &attr.u,
                             &attr.v)) {
            return RectangleSetup::NotRectangle;
        }
        attr.linear = ChooseLinearSeparable(setup, attr.u, attr.v);
    }
    return FinishFlatRectangle(setup, left, right, top, bottom, constants, out);
}

bool SetupFill(const DrawSetup& setup, int x0, int y0, int x1, int y1, uint32_t value,
               Primitive* out) {
    out->kind = Primitive::Kind::Fill;
    out->constants.solid = spans::Solid{};
    out->constants.solid.kind = spans::Solid::Kind::Fill;
    out->constants.solid.fill = value;
    out->x0 = std::clamp(x0, 0, setup.width);
    out->x1 = std::clamp(x1, 0, setup.width);
    out->y0 = std::clamp(y0, 0, setup.height);
    out->y1 = std::clamp(y1, 0, setup.height);
    return out->x0 < out->x1 && out->y0 < out->y1;
}

void Rasterizer::Draw(const DrawSetup& setup, const Primitive& p, int rowBegin, int rowEnd) {
    const int y0 = std::max(p.y0, rowBegin), y1 = std::min(p.y1, rowEnd);
    if (y0 >= y1) {
        return;
    }
    const Attributes& attr = p.attributes;
    uint32_t* const topLeft = setup.target + static_cast<size_t>(y0) * setup.pitch + p.x0;
    switch (p.kind) {
        case Primitive::Kind::Fill:
        case Primitive::Kind::SolidRect:
            setup.kernels->solidRect(topLeft, setup.pitch, p.x1 - p.x0, y1 - y0,
                                     p.constants.solid);
            break;
        case Primitive::Kind::Point:
            ShadeSpan(setup, attr, p.y0, p.x0, p.x1);
            break;
        case Primitive::Kind::Line:
            DrawLine(setup, p, y0, y1);
            break;
        case Primitive::Kind::Triangle:
            DrawTriangle(setup, p, y0, y1);
            break;
        case Primitive::Kind::Sprite: {
            const Primitive::SpriteSource& sprite = p.constants.sprite;
            sprite.kernel(topLeft, setup.pitch,
                          sprite.texels + static_cast<size_t>(y0 - p.y0) * setup.sampler.pitch,
                          setup.sampler.pitch, p.x1 - p.x0, y1 - y0, sprite.tint);
            break;
        }
        case Primitive::Kind::SpanRect:
            if (!setup.reference && DrawSeparable(setup, p, y0, y1)) {
                break;
            }
            for (int y = y0; y < y1; ++y) {
                ShadeSpan(setup, attr, y, p.x0, p.x1);
            }
            break;
    }
}

bool Rasterizer::DrawSeparable(const DrawSetup& setup, const Primitive& p, int rowBegin,
                               int rowEnd) {
    const Attributes& attr = p.attributes;
    const int n = p.x1 - p.x0;
    if (!setup.readsTexture || !attr.flat || !attr.tintOk || attr.linear || attr.u.dy != 0 ||
        attr.v.dx != 0 || n > kChunk) {
        return false;
    }
    // The coordinates of every pixel as ShadeSpan's fetch takes them (TexAt
    // along spans starting at x0, nudged as point sampling nudges them): the
    // column's u is the same on every row, the row's v all along it.
    const pixel::Sampler& s = setup.sampler;
    const int64_t biasU = PointBias(attr.u), biasV = PointBias(attr.v);
    for (int i = 0; i < n; ++i) {
        const int64_t u = TexAt(attr.u, p.x0, p.x0 + i, rowBegin) + biasU;
        m_columns[i] = pixel::AddressU(s, u >> pixel::kTexFrac);
    }
    auto texelRow = [&](int y) {
        const int64_t v = TexAt(attr.v, p.x0, p.x0, y) + biasV;
        return s.texels + static_cast<size_t>(pixel::AddressV(s, v >> pixel::kTexFrac)) * s.pitch;
    };
    // Where the blend has a sprite kernel, it tints as it blends: the rows'
    // texels are gathered, as many rows as the buffer holds, and blended in
    // one call.
    if (const spans::SpriteFn sprite = spans::SelectSprite(setup.blend, !attr.tint.identity)) {
        const int batch = kChunk / n;
        for (int y = rowBegin; y < rowEnd;) {
            const int rows = std::min(batch, rowEnd - y);
            for (int k = 0; k < rows; ++k) {
                m_rows[k] = texelRow(y + k);
            }
            setup.kernels->gatherRows(m_source, m_rows, rows, m_columns, n);
            sprite(setup.target + static_cast<size_t>(y) * setup.pitch + p.x0, setup.pitch,
                   m_source, n, n, rows, attr.tint);
            y += rows;
        }
        return true;
    }
    const uint32_t* previous = nullptr;
    for (int y = rowBegin; y < rowEnd; ++y) {
        const uint32_t* texels = texelRow(y);
        uint32_t* const row = setup.target + static_cast<size_t>(y) * setup.pitch + p.x0;
        // The row's source pixels (tinted) are those of the row before when
        // both sample the same texel row.
        if (texels != previous) {
            setup.kernels->gatherRows(m_source, &texels, 1, m_columns, n);
            if (!attr.tint.identity) {
                setup.kernels->tint(m_source, n, attr.tint);
            }
            previous = texels;
        }
        setup.blendFn(row, m_source, n);
    }
    return true;
}

void Rasterizer::DrawLine(const DrawSetup& setup, const Primitive& p, int rowBegin, int rowEnd) {
    const Primitive::LineWalk& w = p.line;
    const int64_t limit = w.xMajor ? setup.width : setup.height;
    const int64_t other = w.xMajor ? setup.height : setup.width;
    // Only the columns (rows) on the back buffer.
    int64_t first = w.first, last = w.last;
    if (w.step > 0) {
        first = std::max<int64_t>(first, 0);
        last = std::min<int64_t>(last, limit - 1);
    } else {
        first = std::min<int64_t>(first, limit - 1);
        last = std::max<int64_t>(last, 0);
    }
    for (int64_t at = first; w.step > 0 ? at <= last : at >= last; at += w.step) {
        // q at this column, times den << shift: q0 * den + (at << shift - p0) * dq * sign.
        int64_t q;
        if (w.shift == kSubBits) {
            const int64_t num = w.q0 * w.den + (at * kSubOne - w.p0) * w.dq * w.sign;
            const int64_t half = w.den * (kSubOne / 2) - (w.tieUp ? 0 : 1);
            q = FloorDiv(num + half, w.den * kSubOne);
        } else {
            __extension__ typedef __int128 Wide;
            const Wide num = static_cast<Wide>(w.q0) * w.den +
                             (static_cast<Wide>(at) * (int64_t{1} << w.shift) - w.p0) * w.dq * w.sign;
            const Wide den = static_cast<Wide>(w.den) << w.shift;
            const Wide n = num + (den >> 1) - (w.tieUp ? 0 : 1);
            Wide quotient = n / den;
            if (n % den != 0 && n < 0) {
                --quotient;
            }
            q = static_cast<int64_t>(quotient);
        }
        if (q < 0 || q >= other) {
            continue;
        }
        const int x = static_cast<int>(w.xMajor ? at : q), y = static_cast<int>(w.xMajor ? q : at);
        if (y >= rowBegin && y < rowEnd) {
            ShadeSpan(setup, p.attributes, y, x, x + 1);
        }
    }
}

void Rasterizer::DrawTriangle(const DrawSetup& setup, const Primitive& p, int rowBegin,
                              int rowEnd) {
    for (int64_t py = rowBegin; py < rowEnd; ++py) {
        int64_t lo = p.x0, hi = p.x1 - 1;
        for (const Primitive::Edge& e : p.edges) {
            // E(px) = base + k * px
            const int64_t base = e.b * py + e.c;
            const int64_t k = e.a;
            if (k > 0) {
                lo = std::max(lo, CeilDiv(e.threshold - base, k));
            } else if (k < 0) {
                hi = std::min(hi, FloorDiv(base - e.threshold, -k));
            } else if (base < e.threshold) {
                hi = lo - 1;
            }
        }
        if (lo <= hi) {
            ShadeSpan(setup, p.attributes, static_cast<int>(py), static_cast<int>(lo),
                      static_cast<int>(hi) + 1);
        }
    }
}

void Rasterizer::ShadeReference(const DrawSetup& setup, const Attributes& attr, int y, int x0,
                                int x1) {
    uint32_t* row = setup.target + static_cast<size_t>(y) * setup.pitch;
    for (int x = x0; x < x1; ++x) {
        uint32_t texel = 0;
        if (setup.stage.textured) {
            const int64_t u = TexAt(attr.u, x0, x, y), v = TexAt(attr.v, x0, x, y);
            texel = attr.linear ? pixel::SampleLinear(setup.sampler, u, v)
                                : pixel::SamplePoint(setup.sampler, u + PointBias(attr.u),
                                                     v + PointBias(attr.v));
        }
        const uint32_t src = pixel::Combine(setup.stage, texel, DiffuseAt(attr, x, y));
        row[x] = pixel::BlendPixel(setup.blend, src, row[x]);
    }
}

void Rasterizer::FetchTexels(const DrawSetup& setup, const Attributes& attr, int y, int first,
                             int x0, int n, uint32_t* out) const {
    // Coordinates are exact at every kTexRun-th pixel of the span (TexAt); a
    // span whose gradients step exactly is one run.
    const bool exact = ExactSteps(attr.u) && ExactSteps(attr.v);
    const int64_t du = ToTex(attr.u.dx), dv = ToTex(attr.v.dx);
    while (n > 0) {
        const int run = exact ? n : std::min(n, kTexRun - ((x0 - first) & (kTexRun - 1)));
        FetchRun(setup, attr, TexAt(attr.u, first, x0, y), TexAt(attr.v, first, x0, y), du, dv,
                 run, out);
        x0 += run;
        out += run;
        n -= run;
    }
}

void Rasterizer::FetchRun(const DrawSetup& setup, const Attributes& attr, int64_t u, int64_t v,
                          int64_t du, int64_t dv, int n, uint32_t* out) const {
    const pixel::Sampler& s = setup.sampler;
    if (attr.linear) {
        // The kernels step clamped coordinates in 32 bits.
        constexpr int64_t kLimit = int64_t{1} << 30;
        auto fits = [&](int64_t a, int64_t d) {
            const int64_t end = a + d * n;
            return a > -kLimit && a < kLimit && end > -kLimit && end < kLimit;
        };
        if ((!s.clampU || fits(u, du)) && (!s.clampV || fits(v, dv))) {
            setup.kernels->linear(out, n, s, u, v, du, dv);
        } else {
            for (int i = 0; i < n; ++i, u += du, v += dv) {
                out[i] = pixel::SampleLinear(s, u, v);
            }
        }
        return;
    }
    u += PointBias(attr.u);
    v += PointBias(attr.v);
    if (attr.u.dy != 0 || attr.v.dx != 0) {
        for (int i = 0; i < n; ++i, u += du, v += dv) {
            out[i] = pixel::SamplePoint(s, u, v);
        }
        return;
    }
    // The row of texels is the same all along the span.
    const uint32_t* row = s.texels + static_cast<size_t>(pixel::AddressV(s, v >> pixel::kTexFrac)) * s.pitch;
    if (du == pixel::kTexOne && !s.clampU) {
        uint32_t tx = pixel::AddressU(s, u >> pixel::kTexFrac);
        while (n > 0) {
            const int run = std::min<int>(n, static_cast<int>(s.wmask + 1 - tx));
            std::memcpy(out, row + tx, static_cast<size_t>(run) * 4);
            out += run;
            n -= run;
            tx = 0;
        }
        return;
    }
    // Scaled along the row: the addressing chosen once for the run.
    if (s.clampU) {
        const int64_t last = s.wmask;
        for (int i = 0; i < n; ++i, u += du) {
            int64_t t = u >> pixel::kTexFrac;
            t = t < 0 ? 0 : t;
            t = t > last ? last : t;
            out[i] = row[t];
        }
    } else {
        const uint32_t mask = s.wmask;
        for (int i = 0; i < n; ++i, u += du) {
            out[i] = row[static_cast<uint32_t>(u >> pixel::kTexFrac) & mask];
        }
    }
}

void Rasterizer::ShadeSpan(const DrawSetup& setup, const Attributes& attr, int y, int x0, int x1) {
    if (setup.reference) {
        ShadeReference(setup, attr, y, x0, x1);
        return;
    }
    uint32_t* row = setup.target + static_cast<size_t>(y) * setup.pitch;
    const spans::Kernels& kernels = *setup.kernels;
    if (!setup.readsTexture && attr.flat) {
        kernels.solid(row + x0, x1 - x0, attr.solid);
        return;
    }
    for (int x = x0; x < x1; x += kChunk) {
        const int n = std::min(kChunk, x1 - x);
        if (!setup.readsTexture) {
            for (int i = 0; i < n; ++i) {
                m_source[i] = pixel::Combine(setup.stage, 0, DiffuseAt(attr, x + i, y));
            }
        } else {
            FetchTexels(setup, attr, y, x0, x, n, m_source);
            if (attr.flat && attr.tintOk) {
                if (!attr.tint.identity) {
                    // Tinted as it is blended where the blend has a sprite kernel.
                    if (const spans::SpriteFn sprite = spans::SelectSprite(setup.blend, true)) {
                        sprite(row + x, 0, m_source, 0, n, 1, attr.tint);
                        continue;
                    }
                    kernels.tint(m_source, n, attr.tint);
                }
            } else {
                for (int i = 0; i < n; ++i) {
                    m_source[i] =
                        pixel::Combine(setup.stage, m_source[i], DiffuseAt(attr, x + i, y));
                }
            }
        }
        setup.blendFn(row + x, m_source, n);
    }
}
