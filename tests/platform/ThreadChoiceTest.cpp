// The per-frame choice between bands on two threads and drawing at once:
// fed frames whose times depend on the way they were drawn, it settles on
// the faster way, tries the other now and then, and follows a change.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3d8/ThreadChoice.h"

namespace {

struct Tally {
    int bands = 0, once = 0;
};

// Draws `frames` frames; a frame drawn in bands takes `bandsTook`, one drawn
// at once `onceTook` (nanoseconds). Counts the frames after the warm-up.
Tally DrawFrames(ThreadChoice& choice, int64_t& clock, int frames, int64_t bandsTook, int64_t onceTook) {
    Tally tally;
    for (int i = 0; i < frames; ++i) {
        const bool bands = choice.Bands();
        (bands ? tally.bands : tally.once)++;
        choice.FrameBegan(clock);
        clock += bands ? bandsTook : onceTook;
        choice.FrameEnded(clock);
        clock += 1000;  // the host's own work between frames is not counted
    }
    return tally;
}

TEST(ThreadChoice, SettlesOnTheFasterWayAndTriesTheOtherNowAndThen) {
    struct Case {
        int64_t bandsTook, onceTook;
        bool bandsFaster;
    };
    const Case cases[] = {{600'000, 1'100'000, true}, {5'000'000, 3'200'000, false}, {1'000'000, 1'000'000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bandsTook);
        ThreadChoice choice;
        int64_t clock = 0;
        EXPECT_TRUE(choice.Bands()) << "the first frames are drawn in bands";
        DrawFrames(choice, clock, 40, c.bandsTook, c.onceTook);
        const Tally settled = DrawFrames(choice, clock, 320, c.bandsTook, c.onceTook);
        const int probes = 320 / static_cast<int>(ThreadChoice::kProbeEvery);
        EXPECT_EQ(c.bandsFaster ? settled.bands : settled.once, 320 - probes);
        EXPECT_EQ(c.bandsFaster ? settled.once : settled.bands, probes);
    }
}

TEST(ThreadChoice, FollowsAChangeOfMachineAndIgnoresFramesWithoutDraws) {
    ThreadChoice choice;
    int64_t clock = 0;
    DrawFrames(choice, clock, 100, 600'000, 1'000'000);
    EXPECT_TRUE(choice.Bands());
    // The cores drift apart: bands now cost more than drawing at once.
    DrawFrames(choice, clock, 3 * ThreadChoice::kProbeEvery, 2'000'000, 1'000'000);
    const Tally after = DrawFrames(choice, clock, 64, 2'000'000, 1'000'000);
    EXPECT_GE(after.once, 62);
    // A present with no draw before it is no frame: the choice stays.
    const bool before = choice.Bands();
    for (int i = 0; i < 100; ++i) choice.FrameEnded(clock += 5'000'000);
    EXPECT_EQ(choice.Bands(), before);
    EXPECT_TRUE(choice.Waiting());
}

}  // namespace
