// display-replay --compare: a replay judged against reference pictures of
// another device by the frame rule, as a trace recorded under Windows is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FrameRule.h"
#include "TraceTestSupport.h"
#include "platform/image/ImageCodec.h"

namespace {

const std::string kData = DISPLAY_SOURCE_DIR "/tests/data/trace";
const std::string kTrace = kData + "/minimal_host.trace";

// The kept trace's golden first frame, as RGB.
RgbPicture Golden() {
    std::ifstream file(kData + "/minimal_host_frame-00001.png", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DecodedImage image;
    std::string error;
    EXPECT_TRUE(DecodeImage(bytes.data(), bytes.size(), image, error)) << error;
    return RgbFromPixels(image.pixels.data(), image.width, image.height, image.width * 4);
}

struct Folder {
    std::string path;
    explicit Folder(const std::string& name) : path(TempPath(name)) { mkdir(path.c_str(), 0777); }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(path + "/" + name) << text; }
};

void Change(RgbPicture& p, int x, int y, int delta) {
    uint8_t& v = p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + 1];
    v = static_cast<uint8_t>(v >= 128 ? v - delta : v + delta);
}

}  // namespace

TEST(ReplayCompare, JudgesReplayedFramesByTheRule) {
    const RgbPicture golden = Golden();
    ASSERT_GT(golden.width, 20);
    struct Case {
        const char* what;
        int delta;  // change at (10, 10) in the reference
        const char* allowances;  // null: no file
        int status;
        const char* says;
    } cases[] = {
        {"identical", 0, nullptr, 0, "1 frames within the rule"},
        {"blending within 1", 1, nullptr, 0, "1 frames within the rule"},
        {"beyond 1", 3, nullptr, 1, "(10,10) reference"},
        {"beyond 1, listed", 3, "frame-00001 run 10 10 1 0 1 a line's end pixel\n", 0, "1 frames within the rule"},
        {"listed for another frame", 3, "frame-00002 run 10 10 1 0 1 elsewhere\n", 1, "(10,10) reference"},
        {"a named frame never replayed", 0, "scene frame-00001\nscene frame-00009\n", 1,
         "frame-00009 is named in the allowances"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder reference("reference");
        RgbPicture picture = golden;
        if (c.delta != 0) Change(picture, 10, 10, c.delta);
        ASSERT_TRUE(WritePpm(reference.path + "/frame-00001.ppm", picture));
        std::string options = "--compare '" + reference.path + "' --png '" + reference.path + "/out'";
        if (c.allowances != nullptr) {
            reference.Write("allowed.txt", c.allowances);
            options += " --allow '" + reference.path + "/allowed.txt'";
        }
        const ReplayRun run = RunReplay(kTrace, options);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        struct stat info {};
        const bool diffPicture = stat((reference.path + "/out/compare-00001.png").c_str(), &info) == 0;
        EXPECT_EQ(diffPicture, c.status != 0 && c.delta != 0);
    }
}

TEST(ReplayCompare, NamesFromTheIndexAndNothingToCompareFails) {
    Folder reference("named");
    ASSERT_TRUE(WritePpm(reference.path + "/first.ppm", Golden()));
    reference.Write("frames.txt", "1 first\n");
    const ReplayRun named = RunReplay(kTrace, "--compare '" + reference.path + "'");
    EXPECT_EQ(named.status, 0) << named.output;
    EXPECT_NE(named.output.find("| 1 | first |"), std::string::npos) << named.output;

    Folder empty("empty");
    const ReplayRun none = RunReplay(kTrace, "--compare '" + empty.path + "'");
    EXPECT_EQ(none.status, 1) << none.output;
    EXPECT_NE(none.output.find("no replayed frame had a reference"), std::string::npos) << none.output;

    reference.Write("frames.txt", "one first\n");
    const ReplayRun bad = RunReplay(kTrace, "--compare '" + reference.path + "'");
    EXPECT_EQ(bad.status, 2) << bad.output;
    EXPECT_EQ(RunReplay(kTrace, "--allow x.txt").status, 2);
}
