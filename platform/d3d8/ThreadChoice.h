// Whether a device's frames are rastered in bands on two threads or drawn at
// once on the drawing thread, chosen from the frames themselves. Two threads
// pay off where each draw carries enough pixels for the traffic between the
// cores; with many small draws on cores far apart one thread can be faster.
// The choice follows what the frames measure: the faster way so far, with
// the other tried now and then, because machines and scenes change.
#pragma once
#include <chrono>
#include <cstdint>

class ThreadChoice {
public:
    // Whether the current frame is drawn in bands on two threads.
    bool Bands() const { return m_bands; }
    // Whether the frame's first draw is still to come.
    bool Waiting() const { return m_start < 0; }
    // The frame's first draw and its end (present), in nanoseconds of a
    // steady clock. A frame with no draws is not counted.
    void FrameBegan(int64_t nanos) {
        if (m_start < 0) m_start = nanos;
    }
    void FrameEnded(int64_t nanos);

    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Frames not counted at first (their pages are being mapped), and how
    // often the way not chosen is tried again (for two frames: the first
    // after a change of way is not counted).
    static constexpr uint32_t kWarmFrames = 2;
    static constexpr uint32_t kProbeEvery = 32;

private:
    double m_took[2] = {-1, -1};  // recent time of a frame drawn each way: [bands]
    int64_t m_start = -1;
    uint32_t m_frames = 0;
    bool m_bands = true;
    bool m_lastBands = true;  // the way the last frame was drawn
};
