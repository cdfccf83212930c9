#include "trace/TraceReader.h"

#include <zstd.h>

#include <cstring>

#include "trace/TraceFormat.h"

namespace trace {

namespace {

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

float BitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Reads fields of one event from a chunk, refusing to pass its end.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size, size_t at) : m_data(data), m_size(size), m_at(at) {}
    bool U8(uint32_t& out) {
        if (m_size - m_at < 1) return Short();
        out = m_data[m_at++];
        return true;
    }
    bool U32(uint32_t& out) {
        if (m_size - m_at < 4) return Short();
        out = GetU32(m_data + m_at);
        m_at += 4;
        return true;
    }
    bool Take(size_t size, std::string_view& out) {
        if (m_size - m_at < size) return Short();
        out = std::string_view(reinterpret_cast<const char*>(m_data + m_at), size);
        m_at += size;
        return true;
    }
    size_t At() const { return m_at; }
    const char* why = nullptr;
    bool Refuse(const char* reason) {
        why = reason;
        return false;
    }

private:
    bool Short() { return Refuse("the event runs past the end of its chunk"); }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at;
};

bool ReadString(Cursor& c, Event& e, int& strings) {
    uint32_t length = 0;
    if (!c.U32(length)) return false;
    if (strings >= 2) return c.Refuse("too many strings");
    if (length == kNullString) {
        e.text[strings] = {};
        e.textNull[strings] = true;
    } else {
        if (!c.Take(length, e.text[strings])) return false;
        e.textNull[strings] = false;
    }
    ++strings;
    return true;
}

bool Push(Event& e, uint32_t value, Cursor& c) {
    if (e.count >= static_cast<int>(sizeof e.v / sizeof e.v[0])) return c.Refuse("too many fields");
    e.v[e.count++] = value;
    return true;
}

bool ParseOp(Cursor& c, Event& e) {
    const OpSignature& op = kOps[e.kind];
    int strings = 0;
    uint32_t value = 0;
    for (const char* a = op.args; *a != '\0'; ++a) {
        switch (*a) {
            case 'b':
            case 'm':
                if (!c.U8(value) || !Push(e, value, c)) return false;
                if (*a == 'b' && value > 1) return c.Refuse("a bool field is neither 0 nor 1");
                break;
            case 's':
                if (!ReadString(c, e, strings)) return false;
                break;
            case 'P': {
                if (!c.U32(e.pointCount)) return false;
                if (e.pointCount > kMaxPoints) return c.Refuse("too many polygon points");
                if (!c.Take(static_cast<size_t>(e.pointCount) * 8, e.points)) return false;
                break;
            }
            case 'c':
                if (!c.U8(value) || !Push(e, value, c)) return false;
                if (!c.U32(value) || !Push(e, value, c)) return false;
                break;
            default:
                if (!c.U32(value) || !Push(e, value, c)) return false;
                break;
        }
    }
    for (const char* r = op.result; *r != '\0'; ++r) {
        switch (*r) {
            case 'v':
                break;
            case 'b':
                if (!c.U8(value) || !Push(e, value, c)) return false;
                break;
            case '2':
            case '4':
                for (int k = 0; k < *r - '0'; ++k) {
                    if (!c.U32(value) || !Push(e, value, c)) return false;
                }
                break;
            case 'S':
                if (!ReadString(c, e, strings)) return false;
                break;
            default:
                if (!c.U32(value) || !Push(e, value, c)) return false;
                break;
        }
    }
    return true;
}

bool Fields(Cursor& c, Event& e, int n) {
    uint32_t value = 0;
    for (int k = 0; k < n; ++k) {
        if (!c.U32(value) || !Push(e, value, c)) return false;
    }
    return true;
}

}  // namespace

float Event::F(int k) const { return BitsToFloat(v[k]); }

float Event::Point(uint32_t k) const {
    return BitsToFloat(GetU32(reinterpret_cast<const uint8_t*>(points.data()) + 4 * static_cast<size_t>(k)));
}

TraceReader::TraceReader() = default;

TraceReader::~TraceReader() {
    if (m_file != nullptr) std::fclose(m_file);
    ZSTD_freeDCtx(m_context);
}

bool TraceReader::OpenFile(const std::string& path) {
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr) return Fail("cannot open " + path);
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        const long size = std::ftell(m_file);
        m_fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    }
    std::fseek(m_file, 0, SEEK_SET);
    return true;
}

bool TraceReader::OpenMemory(const uint8_t* data, size_t size) {
    m_memory = data;
    m_memorySize = size;
    m_fileSize = size;
    return true;
}

double TraceReader::Progress() const {
    return m_fileSize == 0 ? 0.0 : static_cast<double>(m_offset) / static_cast<double>(m_fileSize);
}

size_t TraceReader::Read(void* out, size_t size) {
    size_t got = 0;
    if (m_file != nullptr) {
        got = std::fread(out, 1, size, m_file);
    } else {
        const uint64_t left = m_memorySize - m_offset;
        got = size < left ? size : static_cast<size_t>(left);
        if (got != 0) std::memcpy(out, m_memory + m_offset, got);
    }
    m_offset += got;
    return got;
}

bool TraceReader::Fail(const std::string& what) {
    m_error = what;
    m_done = true;
    return false;
}

bool TraceReader::ChunkFail(const std::string& what) {
    return Fail("chunk " + std::to_string(m_chunkIndex) + " at byte " + std::to_string(m_chunkOffset) + ": " + what);
}

bool TraceReader::NextChunk() {
    if (!m_started) {
        m_started = true;
        uint8_t header[kFileHeaderSize];
        if (Read(header, sizeof header) != sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
            return Fail("not a trace file (no trace header at byte 0)");
        }
        const uint32_t version = GetU32(header + 8);
        if (version != kVersion) {
            return Fail("trace format version " + std::to_string(version) + " (this build reads version " +
                        std::to_string(kVersion) + ")");
        }
        m_context = ZSTD_createDCtx();
        if (m_context == nullptr) return Fail("out of memory");
    }
    m_chunkOffset = m_offset;
    uint8_t header[kChunkHeaderSize];
    const size_t got = Read(header, sizeof header);
    if (got == 0 && m_chunkIndex > 0) {
        m_warning = "the trace ends after chunk " + std::to_string(m_chunkIndex - 1) +
                    " without its end chunk: the host stopped without ending the recording";
        m_done = true;
        return false;
    }
    if (got != sizeof header) {
        if (m_chunkIndex == 0) return ChunkFail("the file ends inside the first chunk's header");
        m_warning = "the trace is cut off inside the header of chunk " + std::to_string(m_chunkIndex) + " at byte " +
                    std::to_string(m_chunkOffset);
        m_done = true;
        return false;
    }
    const uint32_t type = GetU32(header), index = GetU32(header + 4);
    const uint32_t stored = GetU32(header + 8), raw = GetU32(header + 12);
    if (index != m_chunkIndex) {
        return ChunkFail("its header gives index " + std::to_string(index));
    }
    if (m_chunkIndex == 0 ? type != kChunkInfo : (type != kChunkEvents && type != kChunkEnd)) {
        return ChunkFail("unexpected chunk type");
    }
    if (raw > kMaxChunkRaw) return ChunkFail("raw size " + std::to_string(raw) + " exceeds the limit");
    if (stored == 0 || stored > ZSTD_compressBound(raw)) {
        return ChunkFail("stored size " + std::to_string(stored) + " does not fit raw size " + std::to_string(raw));
    }
    if (m_stored.size() < stored) m_stored.resize(stored);
    if (Read(m_stored.data(), stored) != stored) {
        if (m_chunkIndex == 0) return ChunkFail("the file ends inside the first chunk");
        m_warning = "the trace is cut off inside chunk " + std::to_string(m_chunkIndex) + " (at byte " +
                    std::to_string(m_chunkOffset) + "): the host stopped while writing it";
        m_done = true;
        return false;
    }
    const unsigned long long declared = ZSTD_getFrameContentSize(m_stored.data(), stored);
    if (declared != raw) return ChunkFail("its compressed data does not declare the raw size");
    if (m_chunk.size() < raw) m_chunk.resize(raw);
    const size_t size = ZSTD_decompressDCtx(m_context, m_chunk.data(), raw, m_stored.data(), stored);
    if (ZSTD_isError(size) || size != raw) {
        return ChunkFail(std::string("corrupt compressed data (") +
                         (ZSTD_isError(size) ? ZSTD_getErrorName(size) : "short") + ")");
    }
    m_chunkSize = raw;
    m_cursor = 0;
    ++m_chunkIndex;
    if (type == kChunkInfo) {
        m_info.assign(reinterpret_cast<const char*>(m_chunk.data()), raw);
        m_chunkSize = 0;
    } else if (type == kChunkEnd) {
        if (raw != 8) return ChunkFail("the end chunk is not 8 bytes");
        m_endFrames = GetU32(m_chunk.data());
        uint8_t extra = 0;
        if (Read(&extra, 1) != 0) {
            --m_chunkIndex;
            return ChunkFail("bytes follow the end chunk");
        }
        m_complete = true;
        m_done = true;
        return false;
    }
    return true;
}

TraceReader::Status TraceReader::Next(Event& event) {
    while (m_cursor >= m_chunkSize) {
        if (m_done || !NextChunk()) {
            return m_error.empty() ? kEnd : kError;
        }
    }
    return ParseEvent(event) ? kEvent : kError;
}

bool TraceReader::ParseEvent(Event& e) {
    e = Event{};
    Cursor c(m_chunk.data(), m_chunkSize, m_cursor);
    const size_t start = m_cursor;
    uint32_t kind = 0;
    c.U8(kind);
    e.kind = static_cast<uint8_t>(kind);
    bool ok = false;
    uint32_t value = 0;
    if (kind <= kOpLast) {
        ok = ParseOp(c, e);
    } else {
        switch (kind) {
            case kDisplayCreate:
            case kDisplayDestroy:
            case kDisplaySelect:
            case kBufferDestroy:
            case kBufferClear:
            case kWindowCallback:
            case kWindowDestroy:
                ok = Fields(c, e, 1);
                break;
            case kBufferDuplicate:
                ok = Fields(c, e, 2);
                break;
            case kWindowOffscreen:
                ok = Fields(c, e, 3);
                break;
            case kBufferCreate:
            case kBufferBlt:
                ok = Fields(c, e, 4);
                break;
            case kBufferPixels: {
                ok = Fields(c, e, 7);
                if (!ok) break;
                const uint64_t bytes = BufferBytes(e.I(1), e.I(2), e.I(3));
                const uint64_t offset = e.v[5], count = e.v[6];
                if (offset + count > bytes) {
                    ok = c.Refuse("pixels beyond the buffer's stated size");
                    break;
                }
                ok = c.Take(count, e.bytes);
                break;
            }
            case kFrame: {
                ok = Fields(c, e, 1) && c.U8(value) && Push(e, value, c) && c.U8(value) && Push(e, value, c) &&
                     Fields(c, e, 4);
                if (ok) e.hash = static_cast<uint64_t>(e.v[5]) | static_cast<uint64_t>(e.v[6]) << 32;
                break;
            }
            case kSample:
                ok = c.U8(value) && Push(e, value, c) && Fields(c, e, 1);
                if (ok && e.v[0] > kSampleAssign) ok = c.Refuse("unknown sample export");
                break;
            default:
                c.Refuse("unknown event kind");
                break;
        }
    }
    if (!ok) {
        --m_chunkIndex;
        ChunkFail("event at byte " + std::to_string(start) + " of the chunk (kind " + std::to_string(kind) +
                  "): " + (c.why != nullptr ? c.why : "malformed"));
        ++m_chunkIndex;
        return false;
    }
    m_eventStart = start;
    m_cursor = c.At();
    return true;
}

std::string TraceReader::Position() const {
    return "chunk " + std::to_string(m_chunkIndex - 1) + " at byte " + std::to_string(m_chunkOffset) +
           ", event at byte " + std::to_string(m_eventStart) + " of the chunk";
}

}  // namespace trace
