#include "platform/d3d8/ThreadChoice.h"

void ThreadChoice::FrameEnded(int64_t nanos) {
    if (m_start < 0) {
        return;
    }
    const double took = static_cast<double>(nanos - m_start);
    m_start = -1;
    if (++m_frames <= kWarmFrames) {
        return;
    }
    // The way drawn most keeps a long memory; one tried now and then counts
    // for more, so that a change of machine or scene is seen at once.
    double& recent = m_took[m_bands ? 1 : 0];
    const bool probed = m_frames % kProbeEvery == 1;
    recent = recent < 0 ? took : recent + (took - recent) * (probed ? 0.5 : 0.125);
    if (m_took[0] < 0 || m_took[1] < 0) {
        m_bands = m_took[1] < 0;  // each way once before choosing
        return;
    }
    const bool bandsFaster = m_took[1] <= m_took[0];
    m_bands = m_frames % kProbeEvery == 0 ? !bandsFaster : bandsFaster;
}
