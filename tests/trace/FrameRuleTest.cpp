// The rule frames of two devices are judged by (frame-compare, and
// display-replay --compare): blending within 1, listed pixels and areas,
// every other difference a finding.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "FrameRule.h"
#include "TraceTestSupport.h"

namespace {

RgbPicture Flat(int width, int height, uint8_t value) {
    RgbPicture p;
    p.width = width;
    p.height = height;
    p.rgb.assign(static_cast<size_t>(width) * height * 3, value);
    return p;
}

void Set(RgbPicture& p, int x, int y, int channel, uint8_t value) {
    p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + channel] = value;
}

FrameAllowances Allowances(const std::string& text) {
    const std::string path = TempPath("allowances.txt");
    std::ofstream(path) << text;
    FrameAllowances a;
    std::string error;
    EXPECT_TRUE(a.Load(path, error)) << error;
    std::remove(path.c_str());
    return a;
}

}  // namespace

TEST(FrameRule, JudgesEachKindOfDifference) {
    const FrameAllowances allowances = Allowances(
        "# comment\n"
        "scene s\n"
        "s run 2 1 1 0 3 line end pixels\n"  // (2,1) (3,1) (4,1)
        "s area 0 5 3 7 4 filter weights\n");
    struct Case {
        const char* what;
        int x, y, channel, value;  // the second picture's one change (value against 100)
        int within, listed, findings;
    } cases[] = {
        {"identical", 0, 0, 0, 100, 0, 0, 0},
        {"blending +1", 6, 6, 2, 101, 1, 0, 0},
        {"blending -1", 6, 6, 1, 99, 1, 0, 0},
        {"beyond 1, not allowed", 6, 6, 0, 102, 0, 0, 1},
        {"listed run pixel", 3, 1, 0, 200, 0, 1, 0},
        {"next to the run", 5, 1, 0, 200, 0, 0, 1},
        {"in the area, within its max", 2, 6, 1, 104, 0, 1, 0},
        {"in the area, beyond its max", 2, 6, 1, 105, 0, 0, 1},
        {"outside the area", 4, 6, 1, 104, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RgbPicture a = Flat(8, 8, 100);
        RgbPicture b = a;
        Set(b, c.x, c.y, c.channel, static_cast<uint8_t>(c.value));
        const FrameVerdict v = JudgeFrame(allowances, "s", a, b, "ref", "new", true);
        EXPECT_EQ(v.pixels, 64);
        EXPECT_EQ(v.within, c.within);
        EXPECT_EQ(v.listed, c.listed);
        ASSERT_EQ(static_cast<int>(v.findings.size()), c.findings);
        EXPECT_EQ(v.identical, 64 - c.within - c.listed - c.findings);
        if (c.findings == 1) {
            EXPECT_EQ(v.findings[0].rfind("(" + std::to_string(c.x) + "," + std::to_string(c.y) + ") ref ", 0), 0u)
                << v.findings[0];
        }
        // The run's pixels that did not differ are reported as unused.
        EXPECT_EQ(v.unusedListed, c.listed == 1 && c.y == 1 ? 2u : 3u);
        // The difference picture marks the pixel: red beyond 1, blue within.
        const size_t i = (static_cast<size_t>(c.y) * 8 + c.x) * 3;
        if (c.within + c.listed + c.findings == 0) {
            EXPECT_EQ(v.diff.rgb[i], 25);
        } else if (c.within == 1) {
            EXPECT_EQ(v.diff.rgb[i + 2], 255);
        } else {
            EXPECT_EQ(v.diff.rgb[i], 255);
        }
    }
}

TEST(FrameRule, AllowancesOfOneSceneDoNotCoverAnother) {
    const FrameAllowances allowances = Allowances("scene a\nscene b\na area 0 0 7 7 255 anything\n");
    ASSERT_EQ(allowances.Scenes().size(), 2u);
    EXPECT_EQ(allowances.Scenes()[1], "b");
    const RgbPicture a = Flat(8, 8, 0);
    RgbPicture b = a;
    Set(b, 1, 1, 0, 90);
    EXPECT_TRUE(JudgeFrame(allowances, "a", a, b, "x", "y", false).findings.empty());
    EXPECT_EQ(JudgeFrame(allowances, "b", a, b, "x", "y", false).findings.size(), 1u);
}

TEST(FrameRule, BadAllowanceLinesAreRefused) {
    for (const char* line : {"s run 1 2 3\n", "s area 0 0 1\n", "s blur 1 1 1 1 1 x\n", "scene\n"}) {
        SCOPED_TRACE(line);
        const std::string path = TempPath("bad-allowances.txt");
        std::ofstream(path) << line;
        FrameAllowances a;
        std::string error;
        EXPECT_FALSE(a.Load(path, error));
        EXPECT_NE(error.find("bad line"), std::string::npos) << error;
        std::remove(path.c_str());
    }
}
