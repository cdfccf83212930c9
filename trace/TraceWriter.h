// Writes a trace file: events go into the current chunk, which is compressed
// and written at every frame (and when it grows large), so a host that stops
// abruptly leaves a file that reads up to its last frame.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "trace/TraceFormat.h"

struct ZSTD_CCtx_s;

namespace trace {

class TraceWriter {
public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Creates the file and writes its header and info chunk (`info`: lines of
    // "key=value"). False with `error` set when it cannot.
    bool Open(const std::string& path, const std::string& info, std::string& error);
    bool IsOpen() const { return m_file != nullptr; }

    void U8(uint8_t v) { *Grow(1) = v; }
    void U32(uint32_t v) {
        uint8_t* p = Grow(4);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Bytes(const void* data, size_t size) {
        if (size != 0) std::memcpy(Grow(size), data, size);
    }
    // A string field: its length and bytes, or kNullString for null.
    void String(const char* text);

    // Ends one event: counts it (for the end chunk) and starts a new chunk
    // when this one has grown large (a host that draws without ending frames).
    void Event() {
        ++m_events;
        if (m_size > kChunkTarget) Flush();
    }
    // Bytes gathered in the current chunk.
    size_t Pending() const { return m_size; }
    // Compresses and writes the current chunk (nothing when it is empty).
    void Flush();
    // Writes what is pending and the end chunk, and closes the file.
    void Close(uint32_t frames);

private:
    uint8_t* Grow(size_t n) {
        if (m_size + n > m_raw.size()) Reserve(m_size + n);
        uint8_t* p = m_raw.data() + m_size;
        m_size += n;
        return p;
    }
    void Reserve(size_t size);
    void WriteChunk(uint32_t type, const uint8_t* raw, size_t size);

    FILE* m_file = nullptr;
    ZSTD_CCtx_s* m_context = nullptr;
    std::vector<uint8_t> m_raw;
    size_t m_size = 0;
    std::vector<uint8_t> m_stored;
    uint32_t m_chunkIndex = 0;
    uint32_t m_events = 0;
    bool m_failed = false;
};

}  // namespace trace
