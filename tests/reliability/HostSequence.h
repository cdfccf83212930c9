// A host's whole sequence of calls, used by the allocation-failure sweep:
// display, screen, one frame of every kind of draw, the same frame again on
// the same screen, close. It keeps what it saw in fixed members, so that
// running it allocates nothing of its own.
#pragma once
#include <cstdint>
#include <vector>

#include <display/HostWindow.h>
#include <display/IDisplay.h>
#include <display/ImageBuffer.h>

class HostSequence {
public:
    HostSequence();
    ~HostSequence();
    HostSequence(const HostSequence&) = delete;
    HostSequence& operator=(const HostSequence&) = delete;

    // Runs the sequence on a fresh window; true when nothing escaped as an
    // exception. With `failAt` > 0 the allocations up to the end of the first
    // frame are counted, and that one (with `persistent`, every one from it
    // on) fails; memory is back for the second frame, which the host draws
    // as it would after a frame that went wrong: on the same screen, opening
    // it again only if it could not be opened.
    bool Run(long failAt = 0, bool persistent = false);
    // The frame the last Run presented last (empty when none was).
    std::vector<uint32_t> Frame() const;
    HRESULT screenResult = 0;
    HRESULT endResult = 0;       // the first frame's EndScreen
    HRESULT againResult = 0;     // the second frame's EndScreen
    int textHeight = 0;    // DrawTextBox's answer
    int markupHeight = 0;  // DrawMarkupBox's answer
    int wrapHeight = 0;    // WrapText's answer
    int measured = 0;      // MeasureText's answer

private:
    // Draws the frame (its images made for it and released after) and
    // answers EndScreen's result; the first time, keeps the text answers.
    HRESULT DrawFrame(IDisplay* display, bool first);

    ImageBuffer* m_large = nullptr;  // 600 x 100, two tiles
    ImageBuffer* m_small = nullptr;
    HWND m_window = nullptr;
    char m_plain[64] = {};
};
