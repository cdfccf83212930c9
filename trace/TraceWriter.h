// Writes a trace file: events go into the current chunk, which is compressed
// and written at every frame (and when it grows large), so a host that stops
// abruptly leaves a file that reads up to its last frame.
//
// A frame's chunk of a few kilobytes whose hash is known is compressed and
// written at once on the caller's thread. Larger chunks (buffer pixels), and
// chunks whose frame is still to be hashed, are compressed and written (and
// the frame hashed) on a thread of the writer's own while the host goes on
// drawing. They wait for it in a short queue, so a host that draws while that
// thread has no core is not held up until the queue is full; a chunk that
// follows them waits its turn there. Where the standard library has no
// threads, all of it runs on the caller's thread.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define DISPLAY_TRACE_THREAD 0
#else
#define DISPLAY_TRACE_THREAD 1
#endif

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
    // Counts an event without ever starting a new chunk after it.
    void CountEvent() { ++m_events; }
    // Bytes gathered in the current chunk.
    size_t Pending() const { return m_size; }

    // A presented frame whose hash goes into the chunk at `offset` (8 bytes,
    // little-endian) as the chunk is written. Its pixels must stay as they
    // are until WaitHashed (or Wait) returns.
    struct FrameToHash {
        const uint32_t* pixels = nullptr;
        int width = 0, height = 0, pitch = 0;
        size_t offset = 0;
    };
    // Hands the current chunk over to be compressed and written (nothing
    // when it is empty), with the frame to hash into it, if any.
    void Flush(const FrameToHash* frame = nullptr);
    // Returns once every chunk handed over is written and its frame hashed.
    void Wait();
    // Returns once the frame handed over last has been hashed: its pixels are
    // no longer read, though its chunk may still be being written. When the
    // writing thread has not started on the hash yet, the caller takes it
    // itself rather than wait for that thread to be given a core.
    void WaitHashed();
    // Writes what is pending and the end chunk, and closes the file.
    void Close(uint32_t frames);

private:
    // A chunk handed over, and the frame to hash into it.
    struct Slot {
        std::vector<uint8_t> data;
        size_t size = 0;
        FrameToHash frame;
    };
    static constexpr int kSlots = 4;

    uint8_t* Grow(size_t n) {
        if (m_size + n > m_raw.size()) Reserve(m_size + n);
        uint8_t* p = m_raw.data() + m_size;
        m_size += n;
        return p;
    }
    void Reserve(size_t size);
    void WriteChunk(uint32_t type, const uint8_t* raw, size_t size);
    static void HashSlot(Slot& slot);
    // Compresses and writes a handed chunk whose frame is hashed.
    void WriteSlot(const Slot& slot);
    void TakeOrAwaitHash();
    void StartThread();
    void StopThread();
    void ThreadMain();

    FILE* m_file = nullptr;
    ZSTD_CCtx_s* m_context = nullptr;
    int m_level = 0;  // the context's compression level
    std::vector<uint8_t> m_raw;
    size_t m_size = 0;
    // Handed chunks, oldest first from m_head. The chunks buffers change
    // hands by swapping with m_raw: no copy, and each keeps its capacity.
    // While a slot is counted, it and what follows belong to the writing
    // thread (the hash excepted: see m_hash).
    Slot m_slots[kSlots];
    int m_head = 0, m_count = 0;
    std::vector<uint8_t> m_stored;
    uint32_t m_chunkIndex = 0;
    uint32_t m_events = 0;
    bool m_failed = false;
#if DISPLAY_TRACE_THREAD
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    bool m_stop = false;
    // The last handed frame's hash (in slot m_hashSlot): none to take (or
    // taken), waiting, being taken by either thread.
    enum class Hash { kNone, kWaiting, kTaking } m_hash = Hash::kNone;
    int m_hashSlot = 0;
#endif
};

}  // namespace trace
