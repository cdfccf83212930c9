/*
 * Judges a presented frame pixel by pixel against the model and sorts the wrong pixels by draw and
 * by fault. CheckFrame first ties a wrong pixel to the draw that covers it, or to a later draw
 * passing close by, then tries to reproduce the colour shown from other texels or from a wrong
 * destination. If that does not settle the fault, the pixel's position in its tile and the draw's
 * settings do. Results go into tallies that grow with each call, and Text prints them. The draw
 * list must use the same indices as the model's frame.
 */
#include "MismatchReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace modelreport {

using spritemodel::Block;
using spritemodel::PreparedQuad;

namespace {

constexpr int kDetailedDrawLimit = 12;  // draws explained pixel by pixel
constexpr int kPixelsPerDraw = 5;       // wrong pixels listed per draw
constexpr uint32_t kWhite = 0x00FFFFFFu;

// Pads with zeros to at least the given digits but never cuts: a larger value prints longer. Eight
// digits, the most a uint32_t needs, fit the buffer.
std::string Hex(uint32_t v, int digits = 6) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, v);
    return text;
}

// Compares red, green and blue separately and ignores the top byte. The limit is inclusive:
// 0x102030 and 0x122030 agree at tolerance 2 but not at 1.
bool Within(uint32_t a, uint32_t b, int tolerance) {
    for (const int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
        if (std::abs(d) > tolerance) {
            return false;
        }
    }
    return true;
}

// The geometry of every tile of a draw, as the model builds it.
struct DrawGeometry {
    std::vector<Block> blocks;
    std::vector<PreparedQuad> quads;
};

// Blocks and quads stay parallel, because one tile index is used for both. Only the first quad
// from SnapQuad is kept, so its result must not be empty.
DrawGeometry GeometryOf(const DrawRecord& draw) {
    DrawGeometry g;
    g.blocks = spritemodel::SplitIntoBlocks(draw.image->width, draw.image->height);
    for (const Block& b : g.blocks) {
        g.quads.push_back(spritemodel::Prepare(
            spritemodel::SnapQuad(spritemodel::TileCorners(b, draw.call), b).front(), b));
    }
    return g;
}

// True when (s, t) lies within `reach` texels of an edge the block shares
// with another block of the same image.
bool NearInnerJoin(const Block& b, const spritemodel::Image& image, double s, double t, double reach) {
    // An edge counts only if the image continues beyond it. For a block at x0 = 0, 256 wide, in an
    // image 300 wide, s = 255.2 is 0.8 from the right join and matches at reach 1.5, while s = 0.3
    // is at the image's own edge and does not.
    const bool left = b.x0 > 0, right = b.x0 + b.width < image.width;
    const bool top = b.y0 > 0, bottom = b.y0 + b.height < image.height;
    // Limits the match to the length of the shared edge, plus the reach, so a point far along the
    // edge's extended line is not taken for a join.
    const bool alongT = t > -reach && t < b.height + reach;
    const bool alongS = s > -reach && s < b.width + reach;
    return (alongT && ((left && std::abs(s) < reach) || (right && std::abs(s - b.width) < reach))) ||
           (alongS && ((top && std::abs(t) < reach) || (bottom && std::abs(t - b.height) < reach)));
}

// True when (s, t) lies within `reach` texels of an edge of the image.
bool NearOuterEdge(const Block& b, const spritemodel::Image& image, double s, double t, double reach) {
    // These tests are one-sided, unlike those for joins: a sample any distance beyond the image's
    // edge also counts as near it.
    return (b.x0 == 0 && s < reach) || (b.x0 + b.width == image.width && s > b.width - reach) ||
           (b.y0 == 0 && t < reach) || (b.y0 + b.height == image.height && t > b.height - reach);
}

// What a wrong pixel shows instead.
enum class Kind {
    None,
    White,
    KnockOnSample,
    KnockOnTexel,
    LinearOff,
    NeighbourTexel,
    OppositeEdge,
    OutsideBlock,
    NotDrawn,
    WrongColour,
    Stray,
    // Sizes the count table in CheckFrame, so it must stay last.
    Count
};

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::White: return "white";
    case Kind::KnockOnSample: return "right sample over a wrong pixel beneath";
    case Kind::KnockOnTexel: return "right texel over a wrong pixel beneath";
    case Kind::LinearOff: return "linear value outside tolerance";
    case Kind::NeighbourTexel: return "neighbouring texel";
    case Kind::OppositeEdge: return "texel from the block's opposite edge";
    case Kind::OutsideBlock: return "transparent black texel (outside the block)";
    case Kind::NotDrawn: return "not drawn (shows what was behind)";
    case Kind::WrongColour: return "wrong colour";
    case Kind::Stray: return "drawn outside the footprint";
    case Kind::None:
    case Kind::Count: break;
    }
    return "?";
}

struct Explanation {
    Kind kind = Kind::None;
    int a = 0, b = 0;  // texel offset or position, or how far off
    // Other also means not yet decided: CheckFrame applies its position rules only while this
    // value remains.
    Fault fault = Fault::Other;
    int tile = -1;
    double s = 0, t = 0;  // texel coordinates within the tile's block
    bool exactEdge = false;  // the sample lies exactly on a texel edge
};

// The numbers mean different things by kind: a signed offset for a neighbouring texel, a position
// in the block for an opposite edge, and the largest channel difference for a linear value.
std::string KindText(const Explanation& e) {
    std::string text = KindName(e.kind);
    switch (e.kind) {
    case Kind::NeighbourTexel:
    case Kind::OppositeEdge:
        return text + " (" + std::to_string(e.a) + ", " + std::to_string(e.b) + ")";
    case Kind::LinearOff:
        return text + " (off by " + std::to_string(e.a) + ")";
    default:
        return text;
    }
}

}  // namespace

// These texts also form part of the keys in m_kinds, so two faults with the same text would have
// their counts merged there.
const char* FaultName(Fault fault) {
    switch (fault) {
    case Fault::WhiteAfterReuse: return "white image (texture not bound after release/reuse)";
    case Fault::QuarterTurn: return "quarter turn, or sample exactly on a texel edge, shows the wrong texel";
    case Fault::ClippedQuad: return "clipped quad differs from the masked unclipped quad";
    case Fault::RotatedOutsideClip: return "rotated quad drawn outside the clip rectangle";
    case Fault::TileJoinPoint: return "tile join, point sampling";
    case Fault::TileJoinLinear: return "tile join, linear filtering";
    case Fault::LinearOuterEdge: return "linear sample at the image's edge reads outside its block";
    case Fault::TexelDrift: return "neighbouring texel (texture coordinate drift)";
    case Fault::Linear: return "linear filtering, away from joins";
    case Fault::KnockOn: return "knock-on of a wrong pixel beneath (not a fault of its own)";
    case Fault::Other: return "other";
    case Fault::Count: break;
    }
    return "?";
}

std::string DescribeCall(const DrawRecord& draw) {
    const spritemodel::DrawCall& c = draw.call;
    std::ostringstream out;
    out << "DrawImage(" << c.x << ", " << c.y << ", image " << draw.handle << " [" << draw.imageName << ", "
        << spritemodel::SplitIntoBlocks(draw.image->width, draw.image->height).size() << " tiles], flags 0x"
        << Hex(c.flags, 3) << ", color 0x" << Hex(c.color, 8) << ") origin (" << c.originX << ", " << c.originY
        << ")";
    if (c.flags & 0x400u) {
        out << " scale (" << c.scaleX << ", " << c.scaleY << ")";
    }
    if (c.flags & 0x800u) {
        out << " rotation " << c.rotation;
    }
    if (c.clip) {
        out << " clip (" << c.clipX << ", " << c.clipY << ", " << c.clipW << ", " << c.clipH << ")";
    }
    out << (c.linear ? " linear" : " point");
    if (draw.quarterTurn) {
        out << " [quarter turn]";
    }
    if (draw.reuse) {
        out << " [after release of a same-size image]";
    }
    return out.str();
}

namespace {

// Whether source blended over some destination gives actual (each channel
// within slack), for a blend that keeps part of the destination.
bool SomeDestGives(uint32_t source, uint32_t flags, uint32_t actual, int slack) {
    // Only bits 0x30 matter to the test below; both of those modes are left out because a match
    // would prove nothing.
    const uint32_t key = flags & ~0xF00u;
    if (key & 0x30u) {
        return false;  // opaque replaces; additive explains nearly anything
    }
    const int alpha = static_cast<int>(source >> 24);
    // At full alpha the destination contributes nothing, so a wrong pixel beneath cannot be the
    // reason.
    if (alpha == 255) {
        return false;
    }
    for (const int shift : {16, 8, 0}) {
        const int a = static_cast<int>((actual >> shift) & 255);
        // Subtracts the source's share and keeps what the destination must have added, which can
        // only be 0 to 255 - alpha. For a source channel of 200 at alpha 128 the share is 100: an
        // actual 180 leaves 80, within 127, but 240 leaves 140 and is refused. At alpha 0 the
        // share is 0, so every colour is accepted.
        const int r = a - static_cast<int>((((source >> shift) & 255) * alpha + 127) / 255);
        if (r < -slack || r > 255 - alpha + slack) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Works in three stages: find and explain wrong pixels, tally and describe them by draw, then
// merge the counts of what they showed. Pass frames in order, since the first frame recorded for a
// fault is the first one seen here. The pixel array must cover the model's height at the given
// pitch.
long long MismatchReport::CheckFrame(int frame, const spritemodel::Frame& model, const std::vector<DrawRecord>& draws,
                                     const uint32_t* pixels, int pitchPixels) {
    struct Wrong {
        int x, y;
        uint32_t model, actual;
        int tolerance;
        Explanation why;
    };
    // Filled on demand, as geometry is needed only for draws with a suspect pixel. A null entry
    // means not built yet, and the vector never grows, so returned references stay valid for the
    // whole call.
    std::vector<std::unique_ptr<DrawGeometry>> geometries(draws.size());
    const auto geometryOf = [&](int index) -> const DrawGeometry& {
        if (!geometries[static_cast<size_t>(index)]) {
            geometries[static_cast<size_t>(index)] = std::make_unique<DrawGeometry>(GeometryOf(draws[static_cast<size_t>(index)]));
        }
        return *geometries[static_cast<size_t>(index)];
    };

    // What a draw that does not cover the pixel in the model would have put
    // there, through the tile whose block the pixel is nearest to.
    const auto strayOf = [&](int index, int x, int y, uint32_t dest, int* tileOut, double* sOut, double* tOut) {
        const DrawRecord& draw = draws[static_cast<size_t>(index)];
        const DrawGeometry& g = geometryOf(index);
        double best = 1e30;
        // If no tile yields texel coordinates the destination comes back unchanged, and the
        // caller's tile stays -1.
        uint32_t value = dest;
        for (size_t i = 0; i < g.quads.size(); ++i) {
            double ps = 0, pt = 0;
            if (!spritemodel::PlaneTexel(g.quads[i], x, y, &ps, &pt)) {
                continue;
            }
            const Block& b = g.blocks[i];
            // How far the point lies outside the block, in texels, or 0 inside. In a block 64 wide
            // and 64 high, ps = 65.5 and pt = 10 give 1.5.
            const double out = std::max({-ps, ps - b.width, -pt, pt - b.height, 0.0});
            // On a tie the earlier tile stays, so once one contains the point no later tile
            // replaces it.
            if (out >= best) {
                continue;
            }
            best = out;
            *tileOut = static_cast<int>(i);
            *sOut = ps;
            *tOut = pt;
            uint32_t texel = 0;
            if (draw.call.linear) {
                int spread = 0;
                texel = spritemodel::Bilinear(*draw.image, b, ps, pt, &spread);
            } else {
                // A stray lies outside the block as a rule, so the position is clamped and the
                // nearest edge texel is used.
                const int tx = std::clamp(static_cast<int>(std::floor(ps)), 0, b.width - 1);
                const int ty = std::clamp(static_cast<int>(std::floor(pt)), 0, b.height - 1);
                texel = draw.image->At(b.x0 + tx, b.y0 + ty);
            }
            value = spritemodel::Blend(spritemodel::Tint(texel, draw.call.color), dest, draw.call.flags);
        }
        return value;
    };

    // Explains a wrong pixel of a draw that covers it in the model.
    const auto explainCovered = [&](int index, const Wrong& w, Explanation* e, int* tileOut, double* sOut, double* tOut) {
        const DrawRecord& draw = draws[static_cast<size_t>(index)];
        const spritemodel::DrawCall& call = draw.call;
        const DrawGeometry& g = geometryOf(index);
        const int tile = model.LastTile(w.x, w.y);
        const Block& b = g.blocks[static_cast<size_t>(tile)];
        const spritemodel::PixelSample sample = spritemodel::SamplePixel(g.quads[static_cast<size_t>(tile)], w.x, w.y);
        *tileOut = tile;
        *sOut = sample.s;
        *tOut = sample.t;
        e->exactEdge = sample.exactEdgeX || sample.exactEdgeY;
        // The model's value beneath this draw. It can prove which texel was used only if it is
        // exact, that is, has tolerance 0.
        const uint32_t prev = model.Previous(w.x, w.y);
        const bool prevExact = model.PreviousTolerance(w.x, w.y) == 0;
        const spritemodel::Image& image = *draw.image;
        // White is tested before any texel is tried, and it sets the fault itself, so the position
        // rules are not applied afterwards.
        if (w.actual == kWhite && w.model != kWhite) {
            e->kind = Kind::White;
            e->fault = Fault::WhiteAfterReuse;
            return;
        }
        // A filtered value mixes several texels, so no single texel is searched for. Either a
        // different destination explains the colour, or the largest channel difference is recorded
        // and the fault is left to the position rules.
        if (call.linear) {
            int spread = 0;
            const uint32_t source =
                spritemodel::Tint(spritemodel::Bilinear(image, b, sample.s, sample.t, &spread), call.color);
            if (SomeDestGives(source, call.flags, w.actual, w.tolerance)) {
                e->kind = Kind::KnockOnSample;
                e->fault = Fault::KnockOn;
                return;
            }
            int off = 0;
            for (const int shift : {16, 8, 0}) {
                off = std::max(off, std::abs(static_cast<int>((w.actual >> shift) & 255) -
                                             static_cast<int>((w.model >> shift) & 255)));
            }
            e->kind = Kind::LinearOff;
            e->a = off;
            return;
        }
        // Which texel of the block would have given the pixel shown?
        const int tx = sample.texelX[0], ty = sample.texelY[0];
        // Demands an exact match over an exact destination. When the pixel beneath has a
        // tolerance, each of the texel searches fails and the pixel falls through to the last
        // branches.
        const auto shows = [&](uint32_t texel) {
            return prevExact &&
                   spritemodel::Blend(spritemodel::Tint(texel, call.color), prev, call.flags) == w.actual;
        };
        // Tries offsets row by row from (-2, -2), skipping the right texel and those outside the
        // block. The first match is reported, so when several texels would give the colour it need
        // not be the nearest.
        for (int dj = -2; dj <= 2; ++dj) {
            for (int di = -2; di <= 2; ++di) {
                const int i = tx + di, j = ty + dj;
                if ((di != 0 || dj != 0) && i >= 0 && j >= 0 && i < b.width && j < b.height &&
                    shows(image.At(b.x0 + i, b.y0 + j))) {
                    e->kind = Kind::NeighbourTexel;
                    e->a = di;
                    e->b = dj;
                    return;
                }
            }
        }
        // Pairs the sampled column and row with the block's first and last ones. In a 64 by 64
        // block with the sample at (0, 10), this reaches (63, 10), the texel a wrapped coordinate
        // would show. The result is a position, not an offset.
        const int xs[3] = {tx, 0, b.width - 1}, ys[3] = {ty, 0, b.height - 1};
        for (int a = 0; a < 3; ++a) {
            for (int c = 0; c < 3; ++c) {
                if ((a != 0 || c != 0) && shows(image.At(b.x0 + xs[a], b.y0 + ys[c]))) {
                    e->kind = Kind::OppositeEdge;
                    e->a = xs[a];
                    e->b = ys[c];
                    return;
                }
            }
        }
        // Comes before the not-drawn test, so it wins where a zero texel blends to the same value
        // as the pixel beneath.
        if (shows(0)) {
            e->kind = Kind::OutsideBlock;
        } else if (prevExact && w.actual == prev) {
            // Reported only over an exact destination, since otherwise an equal colour could be
            // chance.
            e->kind = Kind::NotDrawn;
        } else if (SomeDestGives(spritemodel::Tint(image.At(b.x0 + tx, b.y0 + ty), call.color), call.flags,
                                 w.actual, 0)) {
            // The right texel over some other destination fits, so the fault lies with an earlier
            // draw. No slack is given, as point samples are expected to match exactly.
            e->kind = Kind::KnockOnTexel;
            e->fault = Fault::KnockOn;
        } else {
            e->kind = Kind::WrongColour;
        }
    };

    // The map's order matters: draws are visited from first to last, so the details and first-draw
    // entries below favour the earliest draw in the frame.
    std::map<int, std::vector<Wrong>> byDraw;  // draw index (-1: none) -> wrong pixels
    long long wrong = 0;
    for (int y = 0; y < model.Height(); ++y) {
        for (int x = 0; x < model.Width(); ++x) {
            const uint8_t tolerance = model.Tolerance(x, y);
            // Pixels the model cannot decide are counted apart and never judged.
            if (tolerance == spritemodel::kUnknown) {
                ++m_unchecked;
                continue;
            }
            ++m_checked;
            // The top byte of the presented pixel carries no colour, so it is masked off before
            // comparing.
            const uint32_t actual = pixels[static_cast<size_t>(y) * pitchPixels + x] & 0x00FFFFFFu;
            const uint32_t expected = model.Value(x, y);
            if (Within(actual, expected, tolerance)) {
                continue;
            }
            ++wrong;
            Wrong w{x, y, expected, actual, tolerance, {}};
            const int last = model.LastDraw(x, y), near = model.NearDraw(x, y);
            int draw = last;
            int tile = -1;
            double s = 0, t = 0;
            bool covered = last >= 0;
            // Only a draw later than the covering one can have painted over it. With last = 2 and
            // near = 5, draw 5 is tried on top of the expected value; with near = 1 it is not.
            if (near > last) {
                // A later draw's outline passes close by: its stray pixel?
                const uint32_t stray = strayOf(near, x, y, expected, &tile, &s, &t);
                // A linear stray gets 8 more levels of slack. If nothing covers the pixel, the
                // nearby draw is blamed even when its colour does not fit, as it is the only
                // candidate. If the stray is rejected, explainCovered overwrites the tile and
                // coordinates set here.
                if (Within(stray, actual, draws[static_cast<size_t>(near)].call.linear ? tolerance + 8 : tolerance) ||
                    last < 0) {
                    draw = near;
                    covered = false;
                    w.why.kind = Kind::Stray;
                }
            }
            // No draw covers the pixel or passes near it, so there is no tile or call to explain
            // it with.
            if (draw < 0) {
                byDraw[-1].push_back(w);
                continue;
            }
            if (covered) {
                explainCovered(draw, w, &w.why, &tile, &s, &t);
            }
            w.why.tile = tile;
            w.why.s = s;
            w.why.t = t;
            // The first rule that fits decides, so their order sets the priority. A clipped draw
            // that is wrong at a tile join counts as a clipped quad, not as a join fault.
            if (w.why.fault == Fault::Other) {
                const DrawRecord& record = draws[static_cast<size_t>(draw)];
                const spritemodel::DrawCall& call = record.call;
                // The tile test comes first because -1 would index outside the blocks.
                const bool atJoin =
                    tile >= 0 && NearInnerJoin(geometryOf(draw).blocks[static_cast<size_t>(tile)], *record.image, s, t, 1.5);
                const bool atOuterEdge =
                    tile >= 0 && NearOuterEdge(geometryOf(draw).blocks[static_cast<size_t>(tile)], *record.image, s, t, 1.0);
                // The clip is half-open: clipX = 10 with clipW = 5 covers 10 to 14. The sums are
                // 64-bit so that large clip values cannot overflow an int.
                const bool outsideClip = call.clip && !(x >= call.clipX && x < int64_t{call.clipX} + call.clipW &&
                                                        y >= call.clipY && y < int64_t{call.clipY} + call.clipH);
                if (outsideClip && (call.flags & 0x800u)) {
                    w.why.fault = Fault::RotatedOutsideClip;
                } else if (record.quarterTurn || (w.why.exactEdge && !call.linear)) {
                    w.why.fault = Fault::QuarterTurn;
                } else if (call.clip) {
                    w.why.fault = Fault::ClippedQuad;
                } else if (atJoin) {
                    w.why.fault = call.linear ? Fault::TileJoinLinear : Fault::TileJoinPoint;
                } else if (call.linear && atOuterEdge) {
                    w.why.fault = Fault::LinearOuterEdge;
                } else if (call.linear) {
                    w.why.fault = Fault::Linear;
                } else if (w.why.kind == Kind::NeighbourTexel) {
                    w.why.fault = Fault::TexelDrift;
                }
            }
            byDraw[draw].push_back(w);
        }
    }
    m_wrong += wrong;

    // Counts for this frame alone, merged into m_kinds at the end.
    long long kindCounts[static_cast<int>(Fault::Count)][static_cast<int>(Kind::Count)] = {};
    std::map<std::string, long long> kinds;
    for (const auto& [drawIndex, list] : byDraw) {
        if (drawIndex < 0) {
            m_byFault[static_cast<int>(Fault::Other)].pixels += static_cast<long long>(list.size());
            kinds["changed, no draw near"] += static_cast<long long>(list.size());
            continue;
        }
        const DrawRecord& draw = draws[static_cast<size_t>(drawIndex)];
        std::array<long long, static_cast<int>(Fault::Count)> faults{};
        std::vector<std::string> lines;
        for (const Wrong& w : list) {
            ++faults[static_cast<int>(w.why.fault)];
            ++kindCounts[static_cast<int>(w.why.fault)][static_cast<int>(w.why.kind)];
            // Knock-on pixels are counted but not listed, so the few lines available go to pixels
            // that are faults of this draw.
            if (lines.size() < kPixelsPerDraw && w.why.fault != Fault::KnockOn) {
                std::ostringstream line;
                line << "    (" << w.x << ", " << w.y << ") model " << Hex(w.model) << " actual " << Hex(w.actual);
                if (w.tolerance > 0) {
                    line << " tolerance " << w.tolerance;
                }
                line << ": " << KindText(w.why);
                if (w.why.tile >= 0) {
                    const Block& b = geometryOf(drawIndex).blocks[static_cast<size_t>(w.why.tile)];
                    line << "; tile " << w.why.tile << " (block at " << b.x0 << ", " << b.y0 << ") s,t (" << w.why.s
                         << ", " << w.why.t << ")";
                }
                lines.push_back(line.str());
            }
        }
        bool rootFault = false;
        for (int f = 0; f < static_cast<int>(Fault::Count); ++f) {
            if (faults[f] == 0) {
                continue;
            }
            // A draw whose wrong pixels are all knock-ons gets no detailed text.
            rootFault = rootFault || f != static_cast<int>(Fault::KnockOn);
            Tally& tally = m_byFault[f];
            tally.pixels += faults[f];
            // A draw with two faults counts once under each, so these numbers can add up to more
            // than the draws affected.
            ++tally.draws;
            // Set once and then kept for all later frames.
            if (tally.firstFrame < 0) {
                tally.firstFrame = frame;
                tally.firstDraw = drawIndex;
            }
        }
        // The limit holds for the whole report, not per frame. Draws past it still enter the
        // tallies.
        if (rootFault && m_detailedDraws < kDetailedDrawLimit) {
            ++m_detailedDraws;
            std::ostringstream out;
            out << "frame " << frame << " draw " << drawIndex << ": " << list.size() << " wrong pixels\n  "
                << DescribeCall(draw) << "\n";
            for (int f = 0; f < static_cast<int>(Fault::Count); ++f) {
                if (faults[f] > 0) {
                    out << "  " << faults[f] << " x " << FaultName(static_cast<Fault>(f)) << "\n";
                }
            }
            for (const std::string& line : lines) {
                out << line << "\n";
            }
            m_details += out.str();
        }
    }
    for (int f = 0; f < static_cast<int>(Fault::Count); ++f) {
        for (int k = 0; k < static_cast<int>(Kind::Count); ++k) {
            if (kindCounts[f][k] > 0) {
                // The key joins fault and kind, so the same symptom is counted separately under
                // each fault.
                kinds[std::string(FaultName(static_cast<Fault>(f))) + ": " + KindName(static_cast<Kind>(k))] +=
                    kindCounts[f][k];
            }
        }
    }
    for (const auto& [kind, count] : kinds) {
        // A linear search is enough for this short list, and entries stay in the order they first
        // appeared.
        auto it = std::find_if(m_kinds.begin(), m_kinds.end(), [&](const auto& p) { return p.first == kind; });
        if (it == m_kinds.end()) {
            m_kinds.emplace_back(kind, count);
        } else {
            it->second += count;
        }
    }
    return wrong;
}

// Changes nothing, so it can be called between frames and gives the totals so far.
std::string MismatchReport::Text() const {
    std::ostringstream out;
    out << m_details;
    out << "seed " << m_seed << ": " << m_wrong << " wrong of " << m_checked << " pixels checked (" << m_unchecked
        << " left unchecked as ambiguous)\n";
    for (int f = 0; f < static_cast<int>(Fault::Count); ++f) {
        const Tally& tally = m_byFault[f];
        if (tally.pixels == 0) {
            continue;
        }
        out << "  " << FaultName(static_cast<Fault>(f)) << ": " << tally.pixels << " pixels in " << tally.draws
            << " draws, first at frame " << tally.firstFrame << " draw " << tally.firstDraw << "\n";
    }
    if (!m_kinds.empty()) {
        out << "  what the wrong pixels showed:\n";
        // Sorted in a copy because the method is const. Entries with equal counts may come out in
        // any order.
        std::vector<std::pair<std::string, long long>> kinds = m_kinds;
        std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [kind, count] : kinds) {
            out << "    " << count << " x " << kind << "\n";
        }
    }
    return out.str();
}

}  // namespace modelreport
