// The recording state of libdisplay_trace: the trace being written, the
// numbers given to display objects, buffers and windows, and each buffer's
// pixels as the trace last gave them (so pixels are written only when the
// host changed them). Every entry point takes the lock; it is recursive
// because a present callback may call back into the module.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "trace/ModuleExports.h"
#include "trace/RecorderLock.h"
#include "trace/TraceWriter.h"

namespace trace {

class Recorder {
public:
    static Recorder& Get();

    // Starts a trace at `path` ("%p" in it becomes the process id), ending
    // the one in progress. False when the file cannot be made.
    bool Begin(const char* path);
    // Ends the trace in progress (writes its end chunk). False when none was.
    bool End();
    bool Active() const { return m_writer.IsOpen(); }

    RecorderLock& Lock() { return m_lock; }
    TraceWriter& Writer() { return m_writer; }

    // The following are called with the lock held and a trace active.
    // Starts an operation event on `display` (a recording display object).
    void BeginOp(const void* display, int slot);
    // Number of a display object, buffer or window (0 for null), given on first sight.
    uint32_t DisplayId(const void* display);
    uint32_t WindowId(HWND window);
    // Writes a buffer's header and pixels when the trace does not already
    // hold them (what the module is about to read), and gives its number.
    uint32_t SyncBuffer(const ImageBuffer* buffer);
    // Takes a buffer's current pixels as what the trace holds, after a
    // buffer function the replay repeats; a new buffer gets a number.
    uint32_t TakeBuffer(const ImageBuffer* buffer);
    // The number of a buffer the trace holds; 0 for one it does not.
    uint32_t KnownBuffer(const ImageBuffer* buffer) const;
    void ForgetBuffer(const ImageBuffer* buffer);
    void ForgetDisplay(const void* display);
    void ForgetWindow(HWND window);
    // Ends a frame: the frame event and a flush. The frame's hash (of
    // `pixels`, when the window could be read back) is taken off the host's
    // thread as the chunk is written; the pixels must stay as they are until
    // FrameDone. A window's read-back stays as it is until the window's next
    // present or its destruction, both of which call FrameDone first.
    // A frame whose hash is already known (from the sums the device took)
    // comes with `hash` instead of pixels.
    void Frame(bool presented, const uint32_t* pixels, int width, int height, int pitch,
               const uint64_t* hash = nullptr);
    // Returns once the last frame handed over has been hashed: called before
    // anything that may change or free what a window shows.
    void FrameDone() { m_writer.WaitHashed(); }
    uint32_t Frames() const { return m_frames; }

    // Windows made through this library and not yet destroyed: only their
    // frames can be read back (any time, recording or not).
    void WindowMade(HWND window);
    void WindowGone(HWND window);
    bool WindowReadable(HWND window) const { return m_liveWindows.count(window) != 0; }

private:
    struct BufferRecord {
        uint32_t id = 0;
        int32_t header[4] = {};  // width, height, pitch, format as the trace holds them
        bool known = false;      // the trace holds its header and pixels
        std::vector<uint8_t> pixels;
    };
    void WriteBuffer(const ImageBuffer* buffer, BufferRecord& record, bool event);
    void Reset();

    RecorderLock m_lock;
    TraceWriter m_writer;
    std::unordered_map<const void*, uint32_t> m_displays;
    std::unordered_map<HWND, uint32_t> m_windows;
    std::unordered_map<const ImageBuffer*, BufferRecord> m_buffers;
    std::unordered_set<HWND> m_liveWindows;
    const void* m_selected = nullptr;
    uint32_t m_nextDisplay = 1, m_nextWindow = 1, m_nextBuffer = 1;
    uint32_t m_frames = 0;
};

// The real module's exports; null while it cannot be found (a message says
// why once). RealModule.cpp holds how it is found.
const ModuleExports* RealModule();

}  // namespace trace
