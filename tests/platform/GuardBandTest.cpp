// Triangles with corners far off screen: the pixels drawn follow the exact
// edges of the corners given, however far away they lie, on every path.
#include <cmath>
#include <cstring>
#include <tuple>

#include "DeviceFixture.h"

namespace {

class GuardBandTest : public DeviceTest {
protected:
    void SetUp() override {
        Open(160, 120);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    void TearDown() override {
        d3d8test::ForceGeneralPath(false);
        d3d8test::SetRenderThreads(2);
        Close();
    }
};

// The exact signed distance of pixel centre (x, y) from the edge a -> b, in
// pixels; long double holds the products of these floats exactly.
long double EdgeDistance(const ColorVertex& a, const ColorVertex& b, int x, int y) {
    using L = long double;
    const L ex = L{b.x} - a.x, ey = L{b.y} - a.y;
    const L cross = (static_cast<L>(x) - a.x) * ey - (static_cast<L>(y) - a.y) * ex;
    return cross / std::sqrt(ex * ex + ey * ey);
}

constexpr DWORD kInk = 0xFF30C060u;

}  // namespace

TEST_F(GuardBandTest, FarCornersFollowTheExactEdges) {
    // One corner on screen, one near it, one far away along several
    // directions, at several distances.
    const float distances[] = {1e3f, 1e5f, 2e5f, 1e9f, 1e30f};
    const std::pair<float, float> directions[] = {{1.0f, 0.37f}, {-0.2f, 1.0f}, {-1.0f, -0.61f},
                                                  {0.83f, -1.0f}};
    struct Path {
        bool general;
        int threads;
    };
    for (const Path path : {Path{false, 2}, Path{true, 1}}) {
        d3d8test::ForceGeneralPath(path.general);
        d3d8test::SetRenderThreads(path.threads);
        for (const auto& [dx, dy] : directions) {
            for (const float distance : distances) {
                SCOPED_TRACE(testing::Message() << "general " << path.general << " direction (" << dx
                                                << ", " << dy << ") distance " << distance);
                const std::vector<ColorVertex> tri = {{70.25f, 50.5f, 0, 1, kInk},
                                                      {90.0f, 75.75f, 0, 1, kInk},
                                                      {70.25f + dx * distance, 50.5f + dy * distance, 0, 1, kInk}};
                Fill(0xFF000000u);
                ASSERT_EQ(Triangle(D3DPT_TRIANGLELIST, tri, 1), D3D_OK);
                // Inside: on the same side of all three edges as the triangle.
                using L = long double;
                const L orient = (L{tri[1].x} - tri[0].x) * (L{tri[2].y} - tri[0].y) -
                                 (L{tri[1].y} - tri[0].y) * (L{tri[2].x} - tri[0].x);
                int wrong = 0, lit = 0;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        bool inside = true, near = false;
                        for (int i = 0; i < 3; ++i) {
                            long double d = EdgeDistance(tri[i], tri[(i + 1) % 3], x, y);
                            if (orient < 0) {
                                d = -d;
                            }
                            near |= std::fabs(static_cast<double>(d)) < 1e-3;
                            inside &= d < 0;
                        }
                        const bool drawn = At(x, y) == kInk;
                        lit += drawn;
                        wrong += !near && drawn != inside;
                    }
                }
                EXPECT_EQ(wrong, 0);
                EXPECT_GT(lit, 100);
            }
        }
    }
}

// A triangle whose corners are not numbers draws nothing; one with finite
// corners in the same call still draws.
TEST_F(GuardBandTest, CornersThatAreNotFiniteDropTheirTriangle) {
    const float inf = INFINITY, nan = NAN;
    for (const float bad : {inf, -inf, nan}) {
        Fill(0xFF000000u);
        const std::vector<ColorVertex> tris = {{10, 10, 0, 1, kInk}, {bad, 30, 0, 1, kInk}, {10, 40, 0, 1, kInk},
                                               {50, 10, 0, 1, kInk}, {80, 10, 0, 1, kInk}, {50, 40, 0, 1, kInk}};
        ASSERT_EQ(Triangle(D3DPT_TRIANGLELIST, tris, 2), D3D_OK);
        int left = 0, right = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                (x < 45 ? left : right) += At(x, y) == kInk;
            }
        }
        EXPECT_EQ(left, 0) << bad;
        EXPECT_GT(right, 300) << bad;
    }
}
