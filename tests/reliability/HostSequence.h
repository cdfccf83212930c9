// A host's whole sequence of calls, used by the allocation-failure sweep:
// display, screen, one frame of every kind of draw, close. It keeps what it
// saw in fixed members, so that running it allocates nothing of its own.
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

    // Runs the sequence on a fresh window; true when nothing escaped as an exception.
    bool Run();
    // The frame the last Run presented (empty when none was).
    std::vector<uint32_t> Frame() const;
    HRESULT screenResult = 0;
    HRESULT endResult = 0;
    int textHeight = 0;    // DrawTextBox's answer
    int markupHeight = 0;  // DrawMarkupBox's answer
    int wrapHeight = 0;    // WrapText's answer
    int measured = 0;      // MeasureText's answer

private:
    ImageBuffer* m_large = nullptr;  // 600 x 100, two tiles
    ImageBuffer* m_small = nullptr;
    HWND m_window = nullptr;
    char m_plain[64] = {};
};
