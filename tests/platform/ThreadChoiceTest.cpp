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
// at once `onceTook` (nanoseconds), and the first frame drawn one way after
// the other `switchTook` more (a worker woken from sleep, say).
struct Host {
    ThreadChoice choice;
    int64_t clock = 0;
    bool lastBands = true;
};

Tally DrawFrames(Host& host, int frames, int64_t bandsTook, int64_t onceTook, int64_t switchTook = 0) {
    ThreadChoice& choice = host.choice;
    int64_t& clock = host.clock;
    Tally tally;
    for (int i = 0; i < frames; ++i) {
        const bool bands = choice.Bands();
        (bands ? tally.bands : tally.once)++;
        choice.FrameBegan(clock);
        clock += (bands ? bandsTook : onceTook) + (bands != host.lastBands ? switchTook : 0);
        host.lastBands = bands;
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
        Host host;
        EXPECT_TRUE(host.choice.Bands()) << "the first frames are drawn in bands";
        DrawFrames(host, 40, c.bandsTook, c.onceTook);
        const Tally settled = DrawFrames(host, 320, c.bandsTook, c.onceTook);
        // Each trial draws two frames the other way.
        const int probes = 2 * 320 / static_cast<int>(ThreadChoice::kProbeEvery);
        EXPECT_EQ(c.bandsFaster ? settled.bands : settled.once, 320 - probes);
        EXPECT_EQ(c.bandsFaster ? settled.once : settled.bands, probes);
    }
}

TEST(ThreadChoice, FollowsAChangeOfMachineAndIgnoresFramesWithoutDraws) {
    Host host;
    ThreadChoice& choice = host.choice;
    DrawFrames(host, 100, 600'000, 1'000'000);
    EXPECT_TRUE(choice.Bands());
    // The cores drift apart: bands now cost more than drawing at once.
    DrawFrames(host, 3 * ThreadChoice::kProbeEvery, 2'000'000, 1'000'000);
    const Tally after = DrawFrames(host, 64, 2'000'000, 1'000'000);
    EXPECT_GE(after.once, 64 - 2 * 2);  // two trials of two frames
    // A present with no draw before it is no frame: the choice stays.
    const bool before = choice.Bands();
    for (int i = 0; i < 100; ++i) choice.FrameEnded(host.clock += 5'000'000);
    EXPECT_EQ(choice.Bands(), before);
    EXPECT_TRUE(choice.Waiting());
}

// The first frame drawn one way after the other pays for the change (the
// worker woken, the other core's caches filled): judged by that frame, the
// way tried would look slower than it is, and never be taken.
TEST(ThreadChoice, JudgesATriedWayByFramesAfterTheChange) {
    Host host;
    ThreadChoice& choice = host.choice;
    DrawFrames(host, 100, 2'000'000, 1'000'000, 500'000);
    EXPECT_FALSE(choice.Bands());
    DrawFrames(host, 5 * ThreadChoice::kProbeEvery, 600'000, 700'000, 500'000);
    const Tally after = DrawFrames(host, 64, 600'000, 700'000, 500'000);
    EXPECT_GE(after.bands, 64 - 2 * 2);
}

// One frame held up far beyond its way's usual time (its thread preempted,
// say) is no reason to leave the faster way for the next frames.
TEST(ThreadChoice, OneSlowFrameDoesNotTurnIt) {
    Host host;
    DrawFrames(host, 100, 300'000, 450'000);
    ASSERT_TRUE(host.choice.Bands());
    DrawFrames(host, 1, 2'500'000, 450'000);
    const Tally after = DrawFrames(host, 32, 300'000, 450'000);
    EXPECT_GE(after.bands, 32 - 2);
}

}  // namespace
