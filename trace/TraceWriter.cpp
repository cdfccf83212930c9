#include "trace/TraceWriter.h"

#include <zstd.h>

#include <system_error>

#include "trace/FrameHash.h"
#include "trace/TraceFormat.h"

namespace trace {

namespace {

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Level 3 for large chunks (mostly buffer pixels, written once): their
// repeats are found at a few milliseconds a megabyte. A frame's events are a
// few kilobytes, written on every frame while the host draws: the fastest
// level that still finds their repeats takes half the time of level 3 for
// about a fifth more bytes.
constexpr int kLevel = 3;
constexpr int kFrameLevel = -1;
constexpr size_t kFrameChunkBytes = 64 * 1024;

}  // namespace

TraceWriter::~TraceWriter() {
    StopThread();
    if (m_file != nullptr) std::fclose(m_file);
    ZSTD_freeCCtx(m_context);
}

void TraceWriter::StartThread() {
    m_head = m_count = 0;
#if DISPLAY_TRACE_THREAD
    m_stop = false;
    m_hash = Hash::kNone;
    try {
        m_thread = std::thread(&TraceWriter::ThreadMain, this);
    } catch (const std::system_error&) {
        // No thread to be had: chunks are written on the caller's thread.
    }
#endif
}

void TraceWriter::StopThread() {
#if DISPLAY_TRACE_THREAD
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
#endif
}

#if DISPLAY_TRACE_THREAD
void TraceWriter::ThreadMain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Stopping writes what was handed over first.
        m_wake.wait(lock, [this] { return m_count > 0 || m_stop; });
        if (m_count == 0) return;
        const int index = m_head;
        Slot& slot = m_slots[index];
        // The slot's frame is hashed before its chunk is written: here, or
        // by the host, who may have taken it already. Once the host is done
        // with it, it may at once hand over the next frame to hash (another
        // slot): what is waited for is this slot's hash, not a quiet moment.
        while (m_hash != Hash::kNone && m_hashSlot == index) {
            if (m_hash == Hash::kWaiting) {
                m_hash = Hash::kTaking;
                lock.unlock();
                HashSlot(slot);
                lock.lock();
                m_hash = Hash::kNone;
                m_done.notify_all();
            } else {
                m_done.wait(lock, [this, index] { return m_hash != Hash::kTaking || m_hashSlot != index; });
            }
        }
        lock.unlock();
        WriteSlot(slot);
        lock.lock();
        m_head = (m_head + 1) % kSlots;
        --m_count;
        m_done.notify_all();
    }
}
#endif

void TraceWriter::Wait() {
#if DISPLAY_TRACE_THREAD
    if (!m_thread.joinable()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_count == 0; });
#endif
}

void TraceWriter::WaitHashed() {
#if DISPLAY_TRACE_THREAD
    if (m_thread.joinable()) TakeOrAwaitHash();
#endif
}

#if DISPLAY_TRACE_THREAD
// Takes the last handed frame's hash when no one has yet, else waits until
// it is taken: the host's thread before a present, so that it never waits for
// a thread that has no core yet.
void TraceWriter::TakeOrAwaitHash() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_hash == Hash::kWaiting) {
        m_hash = Hash::kTaking;
        Slot& slot = m_slots[m_hashSlot];  // not written before its hash
        lock.unlock();
        HashSlot(slot);
        lock.lock();
        m_hash = Hash::kNone;
        m_done.notify_all();
        return;
    }
    m_done.wait(lock, [this] { return m_hash == Hash::kNone; });
}
#endif

void TraceWriter::HashSlot(Slot& slot) {
    const FrameToHash& frame = slot.frame;
    if (frame.pixels == nullptr || frame.offset + 8 > slot.size) return;
    const uint64_t hash = FrameHash(frame.pixels, frame.width, frame.height, frame.pitch);
    PutU32(slot.data.data() + frame.offset, static_cast<uint32_t>(hash));
    PutU32(slot.data.data() + frame.offset + 4, static_cast<uint32_t>(hash >> 32));
}

bool TraceWriter::Open(const std::string& path, const std::string& info, std::string& error) {
    if (m_file != nullptr) {
        error = "a trace is already open";
        return false;
    }
    if (m_context == nullptr) {
        m_context = ZSTD_createCCtx();
        if (m_context == nullptr) {
            error = "out of memory";
            return false;
        }
        ZSTD_CCtx_setParameter(m_context, ZSTD_c_compressionLevel, kLevel);
        m_level = kLevel;
        ZSTD_CCtx_setParameter(m_context, ZSTD_c_checksumFlag, 1);
    }
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    // Chunks are written whole, each in one call: no copy through a buffer.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    uint8_t header[kFileHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    PutU32(header + 8, kVersion);
    m_chunkIndex = 0;
    m_events = 0;
    m_size = 0;
    m_failed = std::fwrite(header, 1, sizeof header, m_file) != sizeof header;
    WriteChunk(kChunkInfo, reinterpret_cast<const uint8_t*>(info.data()), info.size());
    std::fflush(m_file);
    if (m_failed) {
        error = "cannot write " + path;
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    StartThread();
    return true;
}

void TraceWriter::String(const char* text) {
    if (text == nullptr) {
        U32(kNullString);
        return;
    }
    const size_t length = std::strlen(text);
    U32(static_cast<uint32_t>(length));
    Bytes(text, length);
}

void TraceWriter::Reserve(size_t size) {
    size_t capacity = m_raw.size() < 65536 ? 65536 : m_raw.size();
    while (capacity < size) capacity *= 2;
    m_raw.resize(capacity);
}

void TraceWriter::WriteChunk(uint32_t type, const uint8_t* raw, size_t size) {
    if (m_file == nullptr || m_failed) return;
    const size_t bound = ZSTD_compressBound(size);
    if (m_stored.size() < kChunkHeaderSize + bound) m_stored.resize(kChunkHeaderSize + bound);
    const int level = size <= kFrameChunkBytes ? kFrameLevel : kLevel;
    if (level != m_level) {
        ZSTD_CCtx_setParameter(m_context, ZSTD_c_compressionLevel, level);
        m_level = level;
    }
    const size_t stored = ZSTD_compress2(m_context, m_stored.data() + kChunkHeaderSize, bound, raw, size);
    if (ZSTD_isError(stored)) {
        m_failed = true;
        return;
    }
    PutU32(m_stored.data(), type);
    PutU32(m_stored.data() + 4, m_chunkIndex++);
    PutU32(m_stored.data() + 8, static_cast<uint32_t>(stored));
    PutU32(m_stored.data() + 12, static_cast<uint32_t>(size));
    const size_t total = kChunkHeaderSize + stored;
    if (std::fwrite(m_stored.data(), 1, total, m_file) != total) m_failed = true;
}

void TraceWriter::Flush(const FrameToHash* frame) {
    if (m_file == nullptr || m_size == 0) return;
#if DISPLAY_TRACE_THREAD
    if (m_thread.joinable()) {
        // One frame's hash is pending at a time: its pixels may be replaced
        // once the next frame is handed over.
        const bool hashing = frame != nullptr && frame->pixels != nullptr;
        if (hashing) TakeOrAwaitHash();
        std::unique_lock<std::mutex> lock(m_mutex);
        // A frame's few kilobytes, with nothing queued ahead and no hash to
        // take, are compressed and written here: that takes less than
        // waking the writing thread, which would then take a core from the
        // drawing. The writing thread is idle while nothing is queued.
        if (m_count == 0 && !hashing && m_size <= kFrameChunkBytes) {
            lock.unlock();
            WriteChunk(kChunkEvents, m_raw.data(), m_size);
            if (!m_failed && std::fflush(m_file) != 0) m_failed = true;
            m_size = 0;
            return;
        }
        m_done.wait(lock, [this] { return m_count < kSlots; });
        const int index = (m_head + m_count) % kSlots;
        Slot& slot = m_slots[index];
        slot.data.swap(m_raw);
        slot.size = m_size;
        slot.frame = frame != nullptr ? *frame : FrameToHash{};
        m_size = 0;
        if (slot.frame.pixels != nullptr) {
            m_hash = Hash::kWaiting;
            m_hashSlot = index;
        }
        ++m_count;
        lock.unlock();
        m_wake.notify_one();
        return;
    }
#endif
    Slot& slot = m_slots[0];
    slot.data.swap(m_raw);
    slot.size = m_size;
    slot.frame = frame != nullptr ? *frame : FrameToHash{};
    m_size = 0;
    HashSlot(slot);
    WriteSlot(slot);
}

void TraceWriter::WriteSlot(const Slot& slot) {
    WriteChunk(kChunkEvents, slot.data.data(), slot.size);
    if (!m_failed && std::fflush(m_file) != 0) m_failed = true;
}

void TraceWriter::Close(uint32_t frames) {
    if (m_file == nullptr) return;
    Flush();
    Wait();
    StopThread();
    uint8_t end[8];
    PutU32(end, frames);
    PutU32(end + 4, m_events);
    WriteChunk(kChunkEnd, end, sizeof end);
    std::fclose(m_file);
    m_file = nullptr;
}

}  // namespace trace
