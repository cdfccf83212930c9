// Replays a trace's events on one build of the module: display objects,
// buffers and windows are made again under the trace's numbers, recorded
// image handles are mapped to the ones this run hands out, and every result
// is compared with the recorded one.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "trace/ModuleExports.h"
#include "trace/TraceReader.h"

class Replayer {
public:
    explicit Replayer(const trace::ModuleExports& module) : m_module(module) {}
    ~Replayer();
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;

    // Runs one event other than a frame event. False with `error` set when
    // the trace asks for something no recording can hold (a buffer or
    // display it never made).
    bool Apply(const trace::Event& event, std::string& error);

    // The frame the last EndScreen presented; null pixels when it presented none.
    struct Frame {
        const uint32_t* pixels = nullptr;
        int width = 0, height = 0, pitch = 0;
    };
    Frame LastFrame() const { return m_frame; }
    // Called at each frame event: the next frame's number.
    void NextFrame() { ++m_frameNumber; }

    // Results that differ from the recording: how many, and the first few.
    uint64_t Mismatches() const { return m_mismatches; }
    const std::vector<std::string>& FirstMismatches() const { return m_firstMismatches; }

private:
    struct Buffer {
        ImageBuffer* buffer = nullptr;
        bool own = false;  // allocated here (a header the module's allocator would not make)
    };
    bool Op(const trace::Event& e, std::string& error);
    bool Pixels(const trace::Event& e, std::string& error);
    bool FindBuffer(uint32_t id, ImageBuffer*& out, std::string& error);
    void FreeBuffer(Buffer& b);
    void NewBuffer(uint32_t recorded, ImageBuffer* made, const char* what);
    HWND WindowFor(uint32_t id, int sizeCode);
    int Image(int32_t recorded) const;
    const char* Text(const trace::Event& e, int k);
    void Expect(const char* what, int64_t recorded, int64_t got);

    const trace::ModuleExports& m_module;
    std::unordered_map<uint32_t, IDisplay*> m_displays;
    std::unordered_map<uint32_t, HWND> m_windows;
    std::unordered_map<uint32_t, Buffer> m_buffers;
    std::unordered_map<int32_t, int32_t> m_images;
    std::unordered_map<IDisplay*, HWND> m_screens;  // each display's screen window
    IDisplay* m_current = nullptr;
    uint32_t m_currentId = 0;
    Frame m_frame;
    uint32_t m_frameNumber = 1;
    uint64_t m_mismatches = 0;
    std::vector<std::string> m_firstMismatches;
    std::string m_text[2];
    std::vector<float> m_points;
    std::vector<char> m_plain;
};
