// Reads a trace file chunk by chunk and hands out its events, checking every
// size against what is there: a corrupt, cut or hostile file gives an error
// naming the chunk and the byte, never a fault or a large allocation (a chunk
// holds at most kMaxChunkRaw bytes).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct ZSTD_DCtx_s;

namespace trace {

// One event. Fixed-size fields are in `v` in the order the format gives them
// (for an operation: its arguments, then its result and outputs); strings,
// polygon points and pixels point into the reader's chunk and stay valid
// until the next call of Next.
struct Event {
    uint8_t kind = 0;
    uint32_t v[16] = {};
    int count = 0;
    std::string_view text[2];
    bool textNull[2] = {true, true};
    std::string_view points;  // pairs of little-endian f32
    uint32_t pointCount = 0;
    std::string_view bytes;   // kBufferPixels: the pixels
    uint64_t hash = 0;        // kFrame

    int32_t I(int k) const { return static_cast<int32_t>(v[k]); }
    float F(int k) const;
    float Point(uint32_t k) const;  // the k-th float of `points`
};

class TraceReader {
public:
    enum Status { kEvent, kEnd, kError };

    TraceReader();
    ~TraceReader();
    TraceReader(const TraceReader&) = delete;
    TraceReader& operator=(const TraceReader&) = delete;

    bool OpenFile(const std::string& path);
    bool OpenMemory(const uint8_t* data, size_t size);
    // kEvent with `event` filled; kEnd after the last event (Complete() says
    // whether the trace was ended properly, Warning() why not); kError with
    // Error() set.
    Status Next(Event& event);

    const std::string& Error() const { return m_error; }
    const std::string& Warning() const { return m_warning; }
    bool Complete() const { return m_complete; }
    const std::string& Info() const { return m_info; }
    uint32_t RecordedFrames() const { return m_endFrames; }
    // Where the last event handed out lies: "chunk N at byte X, event at byte Y".
    std::string Position() const;
    // How far through the file the reader is, 0 to 1 (for progress).
    double Progress() const;

private:
    size_t Read(void* out, size_t size);
    bool NextChunk();
    bool Fail(const std::string& what);
    bool ChunkFail(const std::string& what);
    bool ParseEvent(Event& event);

    FILE* m_file = nullptr;
    const uint8_t* m_memory = nullptr;
    size_t m_memorySize = 0;
    uint64_t m_offset = 0;  // bytes of the file consumed
    uint64_t m_fileSize = 0;
    ZSTD_DCtx_s* m_context = nullptr;
    std::vector<uint8_t> m_stored;
    std::vector<uint8_t> m_chunk;
    size_t m_chunkSize = 0;
    size_t m_cursor = 0;
    size_t m_eventStart = 0;
    uint32_t m_chunkIndex = 0;   // index of the chunk being read
    uint64_t m_chunkOffset = 0;  // its offset in the file
    bool m_started = false;
    bool m_complete = false;
    bool m_done = false;
    uint32_t m_endFrames = 0;
    std::string m_info;
    std::string m_error;
    std::string m_warning;
};

}  // namespace trace
