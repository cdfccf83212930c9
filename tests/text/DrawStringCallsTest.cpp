// The device calls that strings drawn through DrawString make, call by call
// and vertex by vertex, against a recording kept in tests/data/text: how the
// text layer lays glyphs out, uploads them to the cache and draws them must
// not change when the layer is reorganised. Every size, both families, the
// 12-pixel font's unscaled sizes, strings of several runs, a lone lead byte,
// positions off the screen's edges and a clip rectangle are among them, in
// a first frame (glyphs uploaded) and a second (glyphs cached).
//
// An intended change is recorded anew with
//   DISPLAY_RECORD_TEXT_CALLS=1 build/tests/test_text --gtest_filter='DrawStringCalls.*'
// and the new file reviewed before it is committed.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "TextFixture.h"
#include "platform/d3d8/d3d8_testing.h"

namespace {

const char* const kRecordingPath = DISPLAY_SOURCE_DIR "/tests/data/text/draw_string_calls.txt";

// One call as a line of text: the operation and its integer arguments, the
// locked rectangle, and a 64-bit digest (FNV-1a) of the vertex bytes. Objects
// are named by the order in which they first appear.
std::string Describe(const d3d8test::Call& call, std::map<const void*, int>& names) {
    std::ostringstream out;
    out << static_cast<int>(call.op);
    for (DWORD arg : call.arg) {
        out << ' ' << arg;
    }
    out << " r" << call.result;
    if (call.object != nullptr) {
        const auto found = names.emplace(call.object, static_cast<int>(names.size())).first;
        out << " o" << found->second;
    }
    if (call.hasRect) {
        out << " [" << call.rect.left << ' ' << call.rect.top << ' ' << call.rect.right << ' ' << call.rect.bottom
            << ']';
    }
    if (!call.vertices.empty()) {
        uint64_t digest = 0xCBF29CE484222325u;
        for (uint8_t byte : call.vertices) {
            digest = (digest ^ byte) * 0x100000001B3u;
        }
        char hex[24];
        std::snprintf(hex, sizeof hex, " v%016" PRIx64, digest);
        out << hex << " n" << call.vertices.size();
    }
    return out.str();
}

class DrawStringCalls : public DisplayText {
protected:
    // The strings of one frame.
    void DrawStrings() {
        std::string longLine;
        for (int i = 0; i < 260; ++i) {
            longLine += (i % 3 == 0) ? "\xb0\xa1" : (i % 3 == 1 ? "A" : "P");
        }
        struct Case {
            int x, y;
            std::string text;
            D3DCOLOR color;
            int size;
        };
        const Case cases[] = {
            {0, 0, "AB\xb0\xa1P", 0xFFFFFFFFu, 16},
            {5, 20, "A\xb0\xa2" "B#", 0xFFFFD040u, 12},
            {7, 40, "PA\xb0\xa1", 0x80FF2040u, 13},
            {9, 60, "\xb0\xa1\xb0\xa2", 0xFF40C0FFu, 14},
            {11, 80, "AB", 0xFFFFFFFFu, 15},
            {13, 100, "A\xb0\xa1P", 0xFFFFFFFFu, 24},
            {15, 130, "BP\xb0\xa2", 0xC0FFFFFFu, 20},
            {17, 160, "AP", 0xFFFFFFFFu, 32},
            {-5, 200, "AB\xb0\xa1", 0xFFFFFFFFu, 16},
            {780, 590, "\xb0\xa1" "AB", 0xFFFFFFFFu, 16},
            {-30, -9, "PPPP", 0xFFFFFFFFu, 12},
            {20, 230, "A\xc4", 0xFFFFFFFFu, 16},
            {40, 300, "", 0xFFFFFFFFu, 16},
        };
        for (int family : {0, 1}) {
            display->SetFontFamily(family);
            for (const Case& c : cases) {
                display->DrawString(c.x, c.y + 300 * family, c.text.c_str(), c.color, c.size);
            }
            // Longer than one run (each run's glyphs are looked up before it is drawn).
            display->DrawString(-4, 260 + 300 * family, longLine.c_str(), 0xFF80FF80u, family == 0 ? 12 : 16);
        }
        display->SetFontFamily(0);
        // Cut by a clip rectangle through the glyphs.
        display->SetClipRect(3, 5, 41, 13);
        display->EnableClip(true);
        display->DrawString(0, 0, "AB\xb0\xa1P", 0xFFFFFFFFu, 16);
        display->DrawString(1, 4, "P\xb0\xa2" "A", 0xFFFFFFFFu, 13);
        display->EnableClip(false);
    }
};

TEST_F(DrawStringCalls, MatchTheRecording) {
    d3d8test::ClearCalls();
    d3d8test::StartRecording();
    for (int frame = 0; frame < 2; ++frame) {
        Frame();
        DrawStrings();
        Present();
    }
    d3d8test::StopRecording();
    std::map<const void*, int> names;
    std::string got;
    int draws = 0;
    for (const d3d8test::Call& call : d3d8test::Calls()) {
        got += Describe(call, names) + '\n';
        draws += call.op == d3d8test::Op::DrawPrimitiveUP ? 1 : 0;
    }
    d3d8test::ClearCalls();
    // The workload draws glyphs, both uploading and from the cache.
    EXPECT_GT(draws, 800);
    if (std::getenv("DISPLAY_RECORD_TEXT_CALLS") != nullptr) {
        std::ofstream(kRecordingPath, std::ios::binary) << got;
        GTEST_SKIP() << "recorded to " << kRecordingPath;
    }
    std::ifstream file(kRecordingPath, std::ios::binary);
    ASSERT_TRUE(file) << kRecordingPath;
    std::stringstream expected;
    expected << file.rdbuf();
    // Compared line by line, so that a failure names the first call that differs.
    std::istringstream a(got), b(expected.str());
    std::string lineA, lineB;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        ASSERT_EQ(moreA, moreB) << "the calls end at a different place, line " << line;
        if (!moreA) {
            break;
        }
        ASSERT_EQ(lineA, lineB) << "call " << line;
    }
}

}  // namespace
