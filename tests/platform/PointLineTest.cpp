// Which pixels points and lines light, on every rendering path: ties between
// pixel centres go as if each vertex lay an infinitesimal e left and e^2 up.
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DeviceFixture.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr DWORD kOne = 0x01010101u;  // adds one level per draw under ONE/ONE

using Pixel = std::pair<int, int>;  // x, y
using Levels = std::map<Pixel, int>;

// The ways a draw can reach the back buffer.
struct Path {
    std::string name;
    bool general;                // every pixel through the scalar rules
    int threads;                 // 2: recorded and rastered band by band
    d3d8test::KernelSet kernels;
};

// The general path, and the fast paths with every kernel set this machine
// has, each drawing at once and in bands.
std::vector<Path> AllPaths() {
    std::vector<Path> out = {{"general", true, 1, d3d8test::KernelSet::Best},
                             {"general, bands", true, 2, d3d8test::KernelSet::Best}};
    const char* names[] = {"best", "SSE2", "AVX2", "AVX-512"};
    for (const d3d8test::KernelSet set : d3d8test::KernelSetsAvailable()) {
        const std::string kernels = names[static_cast<int>(set)];
        out.push_back({"fast, " + kernels, false, 1, set});
        out.push_back({"bands, " + kernels, false, 2, set});
    }
    return out;
}
const std::vector<Path> kPaths = AllPaths();

struct Case {
    const char* name;
    D3DPRIMITIVETYPE type;
    std::vector<std::pair<float, float>> vertices;
    std::vector<Pixel> lit;
};

std::vector<Pixel> Row(int y, int x0, int x1) {  // x0..x1 inclusive
    std::vector<Pixel> out;
    for (int x = x0; x <= x1; ++x) {
        out.push_back({x, y});
    }
    return out;
}

std::vector<Case> ReferenceCases() {
    std::vector<Case> cases = {
        {"point (10.5, 5.5)", D3DPT_POINTLIST, {{10.5f, 5.5f}}, {{10, 5}}},
        {"point (4.5, 4.5)", D3DPT_POINTLIST, {{4.5f, 4.5f}}, {{4, 4}}},
        {"line (2,2)-(3,4)", D3DPT_LINELIST, {{2, 2}, {3, 4}}, {{2, 2}, {2, 3}}},
        {"line (10,6)-(14,4)",
         D3DPT_LINELIST,
         {{10, 6}, {14, 4}},
         {{10, 6}, {11, 5}, {12, 5}, {13, 4}}},
        {"line (2,2)-(6,4)", D3DPT_LINELIST, {{2, 2}, {6, 4}}, {{2, 2}, {3, 3}, {4, 3}, {5, 4}}},
        {"horizontal at y = 5.5", D3DPT_LINELIST, {{2, 5.5f}, {12, 5.5f}}, Row(5, 2, 11)},
    };
    Case outline{"outline at half-integers",
                 D3DPT_LINESTRIP,
                 {{70.5f, 20.5f}, {110.5f, 20.5f}, {110.5f, 50.5f}, {70.5f, 50.5f}, {70.5f, 20.5f}},
                 Row(20, 71, 110)};
    for (int y = 21; y <= 49; ++y) {
        outline.lit.push_back({70, y});
        outline.lit.push_back({110, y});
    }
    for (const Pixel& p : Row(50, 70, 110)) {
        outline.lit.push_back(p);
    }
    cases.push_back(outline);
    return cases;
}

class PointLineTest : public DeviceTest {
protected:
    void SetUp() override { Open(256, 256); }

    void Use(const Path& path) {
        d3d8test::ForceGeneralPath(path.general);
        d3d8test::SetRenderThreads(path.threads);
        d3d8test::UseKernelSet(path.kernels);
    }

    // Starts a frame on black in which every draw adds one level. Its first
    // draw is an invisible shaded quad over the whole frame (alpha 0), enough
    // work for two threads to share, so that with two threads the points and
    // lines really are rastered band by band.
    void Begin() {
        Fill(kBlack);
        SetBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        ASSERT_EQ(Triangle(D3DPT_TRIANGLESTRIP,
                           {{0, h, 1, 1, 0x00000000u},
                            {0, 0, 1, 1, 0x00FFFFFFu},
                            {w, h, 1, 1, 0x0000FF00u},
                            {w, 0, 1, 1, 0x00FF0000u}},
                           2),
                  D3D_OK);
        SetBlend(true, D3DBLEND_ONE, D3DBLEND_ONE);
    }

    // Every pixel drawn, with how often.
    Levels Drawn() const {
        Levels out;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t p = At(x, y);
                EXPECT_EQ(p & 0x00FFFFFFu, (p & 0xFFu) * 0x010101u) << x << "," << y;
                if ((p & 0xFFu) != 0) {
                    out[{x, y}] = static_cast<int>(p & 0xFFu);
                }
            }
        }
        return out;
    }

    HRESULT Draw(D3DPRIMITIVETYPE type, const std::vector<std::pair<float, float>>& points) {
        std::vector<ColorVertex> vertices;
        for (const auto& [x, y] : points) {
            vertices.push_back({x, y, 1, 1, kOne});
        }
        const UINT n = static_cast<UINT>(vertices.size());
        const UINT count = type == D3DPT_POINTLIST ? n : type == D3DPT_LINELIST ? n / 2 : n - 1;
        return Triangle(type, vertices, count);
    }

    static std::string Show(const Levels& levels) {
        std::string s;
        for (const auto& [p, n] : levels) {
            s += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
            s += n == 1 ? " " : "x" + std::to_string(n) + " ";
        }
        return s;
    }
};

TEST_F(PointLineTest, TiesGoAsTheReferenceDeviceDrawsThemOnEveryPath) {
    for (const Path& path : kPaths) {
        Use(path);
        for (const Case& c : ReferenceCases()) {
            Begin();
            ASSERT_EQ(Draw(c.type, c.vertices), D3D_OK);
            Levels expected;
            for (const Pixel& p : c.lit) {
                expected[p] = 1;
            }
            Levels drawn = Drawn();
            if (c.type == D3DPT_LINESTRIP) {
                // Where two segments meet both may light the pixel: compare
                // the pixels lit.
                for (auto& entry : drawn) {
                    entry.second = 1;
                }
            }
            EXPECT_EQ(Show(drawn), Show(expected)) << path.name << ": " << c.name;
        }
        if (path.threads == 2) {
            EXPECT_EQ(d3d8test::LiveRenderWorkers(), 1) << path.name << ": not shared";
        }
    }
}

// The rule written out on its own: a line lights one pixel per column
// (x-major, |dx| >= |dy|) or row whose centre lies in the half-open run from
// its start to its end, and there the pixel nearest the line moved by
// (-e, -e^2). Numerically e = 1e-4 is small enough: with end points on a
// quarter-pixel grid no distance from a half-integer that is not a tie is
// below 1/1024.
Levels ExpectedLine(double ax, double ay, double bx, double by, int width, int height) {
    constexpr double e = 1e-4;
    Levels out;
    const double dx = bx - ax, dy = by - ay;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double a = xMajor ? ax : ay, b = xMajor ? bx : by;
    const int first = b > a ? static_cast<int>(std::ceil(a)) : static_cast<int>(std::floor(a));
    const int last = b > a ? static_cast<int>(std::ceil(b)) - 1 : static_cast<int>(std::floor(b)) + 1;
    const int step = b > a ? 1 : -1;
    for (int c = first; step > 0 ? c <= last : c >= last; c += step) {
        double q;
        if (xMajor) {
            q = (ay - e * e) + (c - (ax - e)) * dy / dx;
        } else {
            q = (ax - e) + (c - (ay - e * e)) * dx / dy;
        }
        const int qi = static_cast<int>(std::floor(q + 0.5));
        const int x = xMajor ? c : qi, y = xMajor ? qi : c;
        if (x >= 0 && y >= 0 && x < width && y < height) {
            ++out[{x, y}];
        }
    }
    return out;
}

TEST_F(PointLineTest, LinesInEveryDirectionFollowTheTieRule) {
    // End points on a quarter-pixel grid, many of them on ties; each frame
    // holds a batch of lines whose counts add up.
    std::mt19937 random(20240611);
    auto coordinate = [&] { return static_cast<float>(random() % 1040) / 4.0f - 2.0f; };
    auto nearby = [&](float from) { return from + static_cast<float>(random() % 65) / 4.0f - 8.0f; };
    struct Line {
        float ax, ay, bx, by;
    };
    std::vector<std::vector<Line>> frames(6);
    for (auto& frame : frames) {
        for (int i = 0; i < 40; ++i) {
            Line l;
            l.ax = coordinate();
            l.ay = coordinate();
            // Short lines at slopes that cross ties often, and some long ones.
            const bool shortLine = i % 4 != 0;
            l.bx = shortLine ? nearby(l.ax) : coordinate();
            l.by = shortLine ? nearby(l.ay) : coordinate();
            if (l.ax == l.bx && l.ay == l.by) {
                l.bx += 1;
            }
            frame.push_back(l);
        }
    }
    std::vector<ColorVertex> vertices;
    for (const Path& path : kPaths) {
        Use(path);
        for (size_t f = 0; f < frames.size(); ++f) {
            Begin();
            vertices.clear();
            Levels expected;
            for (const Line& l : frames[f]) {
                vertices.push_back({l.ax, l.ay, 1, 1, kOne});
                vertices.push_back({l.bx, l.by, 1, 1, kOne});
                for (const auto& [p, n] : ExpectedLine(l.ax, l.ay, l.bx, l.by, width, height)) {
                    expected[p] += n;
                }
            }
            device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, static_cast<UINT>(frames[f].size()),
                                              vertices.data(), sizeof(ColorVertex)),
                      D3D_OK);
            EXPECT_EQ(Show(Drawn()), Show(expected)) << path.name << ", frame " << f;
        }
    }
}

TEST_F(PointLineTest, PointsLightThePixelWhoseCentreIsInTheirHalfOpenSquare) {
    // Every quarter-pixel position of a few cells: pixel = ceil(v - 1/2).
    std::vector<ColorVertex> points;
    Levels expected;
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) {
            const float x = 20.0f + 3.0f * static_cast<float>(i) + 0.25f * static_cast<float>(i % 4);
            const float y = 30.0f + 3.0f * static_cast<float>(j) + 0.25f * static_cast<float>(j % 4);
            points.push_back({x, y, 1, 1, kOne});
            ++expected[{static_cast<int>(std::ceil(x - 0.5f)), static_cast<int>(std::ceil(y - 0.5f))}];
        }
    }
    for (const Path& path : kPaths) {
        Use(path);
        Begin();
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, static_cast<UINT>(points.size()),
                                          points.data(), sizeof(ColorVertex)),
                  D3D_OK);
        EXPECT_EQ(Show(Drawn()), Show(expected)) << path.name;
    }
}

// Lines with a far end: each column (row) on the back buffer that the exact
// line crosses lights the pixel nearest it, whatever the distance of the far
// end. Columns where the exact line passes within 1/1000 pixel of a tie are
// not checked.
struct FarLine {
    double ax, ay, bx, by;
};

__extension__ typedef __float128 Exact;

// What the exact line lights, and the columns (rows) left unchecked.
void ExpectFarLine(const FarLine& l, int width, int height, Levels* expected, std::vector<Pixel>* skip) {
    const Exact ax = l.ax, ay = l.ay, bx = l.bx, by = l.by;
    const Exact dx = bx - ax, dy = by - ay;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const Exact a = xMajor ? ax : ay, b = xMajor ? bx : by;
    const int limit = xMajor ? width : height;
    for (int c = 0; c < limit; ++c) {
        const Exact ce = c;
        const bool inRun = b > a ? (ce >= a && ce < b) : (ce <= a && ce > b);
        if (!inRun) {
            continue;
        }
        const Exact q = xMajor ? ay + (ce - ax) * dy / dx : ax + (ce - ay) * dx / dy;
        const Exact shifted = q + Exact(0.5);
        if (shifted < -2 || shifted > 20000) {
            continue;
        }
        const double qd = static_cast<double>(q);
        const int n = static_cast<int>(std::floor(qd + 0.5));
        const double frac = qd + 0.5 - std::floor(qd + 0.5);
        if (frac < 1e-3 || frac > 1 - 1e-3) {
            skip->push_back(xMajor ? Pixel{c, -1} : Pixel{-1, c});
            continue;
        }
        const int x = xMajor ? c : n, y = xMajor ? n : c;
        if (x >= 0 && y >= 0 && x < width && y < height) {
            ++(*expected)[{x, y}];
        }
    }
}

TEST_F(PointLineTest, LinesFollowTheExactLineHoweverFarTheirEndsLie) {
    const double distances[] = {1e3, 1e5, 2e5, 1e9, 1e30};
    int checked = 0, paths = 0;
    for (const Path& path : kPaths) {
        // Where a line's pixels lie does not depend on the kernels: the
        // general path and the fastest kernels, at once and in bands.
        if (!path.general && path.kernels != d3d8test::KernelSetsAvailable().back()) {
            continue;
        }
        ++paths;
        Use(path);
        for (double d : distances) {
            const FarLine lines[] = {
                {0, 0, 2 * d, d},                                 // y = x / 2
                {5.5, 250.25, 5.5 + d, 250.25 - 0.3 * d},        // up and right
                {100, 3, 100 + 0.1 * d, 3 + d},                  // steep
                {250, 17.75, 250 - d, 17.75 + 0.7 * d},          // leftward
                {37.5, 240, 37.5 - 0.2 * d, 240 - d},            // upward
                {128 - d, 100 - 0.37 * d, 128 + d, 100 + 0.37 * d},  // both ends far
                {60 + 0.05 * d, -d, 60 - 0.05 * d, d},           // both far, steep
            };
            for (const FarLine& l : lines) {
                Begin();
                // The vertices as floats, as the device reads them.
                const FarLine f{static_cast<float>(l.ax), static_cast<float>(l.ay),
                                static_cast<float>(l.bx), static_cast<float>(l.by)};
                ASSERT_EQ(Triangle(D3DPT_LINELIST,
                                   {{static_cast<float>(f.ax), static_cast<float>(f.ay), 1, 1, kOne},
                                    {static_cast<float>(f.bx), static_cast<float>(f.by), 1, 1, kOne}},
                                   1),
                          D3D_OK);
                Levels expected;
                std::vector<Pixel> skip;
                ExpectFarLine(f, width, height, &expected, &skip);
                Levels drawn = Drawn();
                for (const Pixel& s : skip) {
                    // A column (x, -1) or row (-1, y) left unchecked.
                    for (Levels* levels : {&drawn, &expected}) {
                        std::erase_if(*levels, [&](const auto& e) {
                            return s.second < 0 ? e.first.first == s.first : e.first.second == s.second;
                        });
                    }
                }
                checked += static_cast<int>(expected.size());
                EXPECT_EQ(Show(drawn), Show(expected))
                    << path.name << ": (" << f.ax << ", " << f.ay << ") to (" << f.bx << ", " << f.by << ")";
            }
        }
    }
    EXPECT_GT(checked, paths * 5 * 7 * 150);
}

TEST_F(PointLineTest, AFarEndDoesNotBendTheLine) {
    // DrawLine(0, 0, 200000, 100000): y = x / 2, so row 20 is lit at x = 40.
    for (const Path& path : kPaths) {
        Use(path);
        Begin();
        ASSERT_EQ(Draw(D3DPT_LINELIST, {{0, 0}, {200000, 100000}}), D3D_OK);
        EXPECT_EQ(At(40, 20) & 0xFF, 1u) << path.name;
        EXPECT_EQ(At(40, 40) & 0xFF, 0u) << path.name;
    }
}

TEST_F(PointLineTest, PointsAndLinesWithoutAFiniteEndDrawNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Path& path : kPaths) {
        Use(path);
        Begin();
        ASSERT_EQ(Draw(D3DPT_LINELIST, {{10, 10}, {inf, 10}, {nan, 5}, {20, 5}, {3, -inf}, {3, 100}}),
                  D3D_OK);
        ASSERT_EQ(Draw(D3DPT_POINTLIST, {{inf, 3}, {5, nan}, {-inf, -inf}}), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_LINESTRIP, {{1, 1}, {nan, nan}, {30, 30}}), D3D_OK);
        EXPECT_EQ(Show(Drawn()), "") << path.name;
    }
}

}  // namespace
