#include "platform/d3d8/ThreadChoice.h"

#include <algorithm>

void ThreadChoice::FrameEnded(int64_t nanos) {
    if (m_start < 0) {
        return;
    }
    const double took = static_cast<double>(nanos - m_start);
    m_start = -1;
    // The first frame drawn one way after the other pays for the change (a
    // worker woken from sleep, lines moved between the cores' caches): it
    // says little of the way itself, and is not counted. The way stays for
    // the next frame, which is.
    const bool changed = m_bands != m_lastBands;
    m_lastBands = m_bands;
    if (++m_frames <= kWarmFrames || changed) {
        return;
    }
    double& recent = m_took[m_bands ? 1 : 0];
    if (recent < 0) {
        recent = took;
    } else {
        // The way drawn most keeps a long memory; one tried now and then
        // counts for more, so that a change of machine or scene is seen at
        // once. A frame held up far beyond the usual (its thread preempted)
        // counts as twice the usual: a lasting change still shows within a
        // few frames.
        const bool chosen = m_took[0] < 0 || m_took[1] < 0 || m_bands == (m_took[1] <= m_took[0]);
        recent += (std::min(took, 2 * recent) - recent) * (chosen ? 0.125 : 0.5);
    }
    if (m_took[0] < 0 || m_took[1] < 0) {
        m_bands = m_took[1] < 0;  // each way before choosing
        return;
    }
    const bool bandsFaster = m_took[1] <= m_took[0];
    m_bands = m_frames % kProbeEvery == 0 ? !bandsFaster : bandsFaster;
}
