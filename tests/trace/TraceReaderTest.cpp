// The trace reader against cut, corrupt and hostile files: each gives a clear
// answer naming the chunk and byte, a cut file reads up to its last whole
// chunk, and no size in the file is taken on trust.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TraceTestSupport.h"
#include "trace/FrameHash.h"
#include "trace/TraceFormat.h"
#include "trace/TraceReader.h"
#include "trace/TraceWriter.h"

namespace {

using trace::TraceReader;
using trace::TraceWriter;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A trace made with the writer; `events` writes the events of each chunk.
template <typename Events>
std::vector<uint8_t> MakeTrace(Events events, bool end = true) {
    const std::string path = TempPath("reader.trace");
    std::vector<uint8_t> bytes;
    {
        TraceWriter w;
        std::string error;
        EXPECT_TRUE(w.Open(path, "recorder=test\n", error)) << error;
        events(w);
        if (end) {
            w.Close(3);
        } else {
            w.Flush();
        }
    }
    bytes = ReadFile(path);
    std::remove(path.c_str());
    return bytes;
}

// Three frames of a few operations each, one chunk per frame.
void ThreeFrames(TraceWriter& w) {
    w.U8(trace::kDisplayCreate);
    w.U32(1);
    w.U8(trace::kDisplaySelect);
    w.U32(1);
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        w.U8(33);  // FillRect
        for (int v : {1, 2, 3, 4}) w.I32(v);
        w.U32(0xFF00FF00u);
        w.I32(0);
        w.U8(35);  // DrawString
        w.I32(5);
        w.I32(6);
        w.String("text");
        w.U32(0xFFFFFFFFu);
        w.I32(16);
        w.I32(0);
        w.U8(trace::kFrame);
        w.U32(frame);
        w.U8(1);
        w.U8(1);
        w.I32(8);
        w.I32(8);
        w.U64(0x0123456789ABCDEFull * frame);
        w.Flush();
    }
}

struct ReadResult {
    TraceReader::Status status;
    int events = 0;
    int frames = 0;
    std::string error, warning;
    bool complete = false;
};

ReadResult ReadAll(const std::vector<uint8_t>& bytes, size_t size) {
    TraceReader reader;
    reader.OpenMemory(bytes.data(), size);
    ReadResult r;
    trace::Event e;
    while ((r.status = reader.Next(e)) == TraceReader::kEvent) {
        ++r.events;
        r.frames += e.kind == trace::kFrame;
    }
    r.error = reader.Error();
    r.warning = reader.Warning();
    r.complete = reader.Complete();
    return r;
}

TEST(TraceReader, ReadsWhatTheWriterWrote) {
    const std::vector<uint8_t> bytes = MakeTrace(ThreeFrames);
    TraceReader reader;
    reader.OpenMemory(bytes.data(), bytes.size());
    trace::Event e;
    std::vector<int> kinds;
    while (reader.Next(e) == TraceReader::kEvent) {
        kinds.push_back(e.kind);
        if (e.kind == 35) {
            EXPECT_EQ(e.I(0), 5);
            EXPECT_EQ(e.text[0], "text");
            EXPECT_EQ(e.v[2], 0xFFFFFFFFu);
            EXPECT_EQ(e.I(4), 0);
        }
        if (e.kind == trace::kFrame) {
            EXPECT_EQ(e.hash, 0x0123456789ABCDEFull * e.v[0]);
        }
    }
    EXPECT_TRUE(reader.Error().empty()) << reader.Error();
    EXPECT_TRUE(reader.Complete());
    EXPECT_EQ(reader.RecordedFrames(), 3u);
    EXPECT_EQ(reader.Info(), "recorder=test\n");
    EXPECT_EQ(kinds.size(), 2u + 3 * 3);
}

TEST(TraceReader, CutAnywhereReadsUpToTheLastWholeChunk) {
    const std::vector<uint8_t> bytes = MakeTrace(ThreeFrames);
    // Where each chunk ends: the info chunk, three frames, the end chunk.
    std::vector<size_t> ends;
    size_t at = trace::kFileHeaderSize;
    while (at + trace::kChunkHeaderSize <= bytes.size()) {
        uint32_t stored = 0;
        std::memcpy(&stored, &bytes[at + 8], 4);
        at += trace::kChunkHeaderSize + stored;
        ends.push_back(at);
    }
    ASSERT_EQ(at, bytes.size());
    ASSERT_EQ(ends.size(), 5u);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const ReadResult r = ReadAll(bytes, cut);
        EXPECT_FALSE(r.complete) << cut;
        if (cut < ends[0]) {
            // Not even the info chunk: not a trace to replay at all.
            EXPECT_EQ(r.status, TraceReader::kError) << cut;
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        int whole = 0;
        for (int k = 1; k <= 3; ++k) whole += ends[k] <= cut;
        EXPECT_EQ(r.status, TraceReader::kEnd) << cut << ": " << r.error;
        EXPECT_EQ(r.frames, whole) << cut;
        EXPECT_FALSE(r.warning.empty()) << cut;
    }
    const ReadResult whole = ReadAll(bytes, bytes.size());
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.frames, 3);
}

TEST(TraceReader, CorruptOrHostileFilesNameTheChunkAndByte) {
    const std::vector<uint8_t> good = MakeTrace(ThreeFrames);
    uint32_t infoStored = 0;
    std::memcpy(&infoStored, &good[trace::kFileHeaderSize + 8], 4);
    const size_t chunk1 = trace::kFileHeaderSize + trace::kChunkHeaderSize + infoStored;
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;  // written at offset
        const char* expected;        // part of the error
    };
    auto u32 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
    const Case cases[] = {
        {"magic", 0, {'X'}, "not a trace file"},
        {"version", 8, u32(7), "format version 7"},
        {"chunk index", chunk1 + 4, u32(9), "gives index 9"},
        {"chunk type", chunk1, u32(0x41414141), "unexpected chunk type"},
        {"huge raw size", chunk1 + 12, u32(0xFFFFFFF0u), "exceeds the limit"},
        {"stored size beyond bound", chunk1 + 8, u32(0x7FFFFFFFu), "does not fit"},
        {"compressed bytes", chunk1 + trace::kChunkHeaderSize + 6, {0xFF, 0x00, 0xAA}, "chunk 1 at byte"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.offset));
        const ReadResult r = ReadAll(bytes, bytes.size());
        EXPECT_EQ(r.status, TraceReader::kError) << c.name;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.name << ": " << r.error;
        if (c.offset >= chunk1) {
            EXPECT_NE(r.error.find("chunk 1 at byte " + std::to_string(chunk1)), std::string::npos) << r.error;
        }
    }

    // Events whose fields claim more than their chunk holds.
    struct EventCase {
        const char* name;
        void (*write)(TraceWriter&);
        const char* expected;
    };
    const EventCase events[] = {
        {"string longer than the chunk",
         [](TraceWriter& w) {
             w.U8(35);
             w.I32(0);
             w.I32(0);
             w.U32(0x7FFFFFF0u);
         },
         "runs past the end"},
        {"pixels beyond the buffer",
         [](TraceWriter& w) {
             w.U8(trace::kBufferPixels);
             for (uint32_t v : {1u, 4u, 4u, 16u, 2u, 60u, 8u}) w.U32(v);
             w.Bytes("12345678", 8);
         },
         "beyond the buffer"},
        {"too many points",
         [](TraceWriter& w) {
             w.U8(32);
             w.I32(3);
             w.U32(100000);
         },
         "too many polygon points"},
        {"unknown kind", [](TraceWriter& w) { w.U8(0x7F); }, "unknown event kind"},
        {"bool not 0 or 1",
         [](TraceWriter& w) {
             w.U8(26);
             w.U8(2);
             w.U8(1);
         },
         "neither 0 nor 1"},
    };
    for (const EventCase& c : events) {
        const std::vector<uint8_t> bytes = MakeTrace([&](TraceWriter& w) {
            w.U8(trace::kDisplaySelect);
            w.U32(1);
            c.write(w);
        });
        const ReadResult r = ReadAll(bytes, bytes.size());
        EXPECT_EQ(r.status, TraceReader::kError) << c.name;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.name << ": " << r.error;
        // The info chunk is the same, so the events' chunk starts where it does above.
        EXPECT_NE(r.error.find("chunk 1 at byte " + std::to_string(chunk1) + ": event at byte 5"), std::string::npos)
            << c.name << ": " << r.error;
    }
}

TEST(TraceReader, MissingEndChunkIsToldApart) {
    const std::vector<uint8_t> bytes = MakeTrace(ThreeFrames, false);
    const ReadResult r = ReadAll(bytes, bytes.size());
    EXPECT_EQ(r.status, TraceReader::kEnd);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.frames, 3);
    EXPECT_NE(r.warning.find("without its end chunk"), std::string::npos) << r.warning;
}

// The writer hashes each frame as it writes the frame's chunk, off the
// caller's thread: the hash must be that of the pixels as they were handed
// over (the caller changes them only after Wait), land in its own frame's
// event whatever the chunk's size, and the file must come out the same every
// time, whether it is closed, or dropped unclosed, right after the last frame.
struct HashedFrame {
    int width, height, pitch;  // pitch in bytes
    size_t filler;             // bytes of pixels written into the chunk before the frame
};
constexpr HashedFrame kHashedFrames[] = {
    {8, 8, 32, 0}, {33, 7, 160, 100}, {1, 1, 4, 0}, {640, 480, 2624, 3u << 20}, {17, 300, 68, 0},
};

std::vector<uint8_t> WriteHashedFrames(bool close, std::vector<uint64_t>& expected) {
    const std::string path = TempPath("hashed.trace");
    expected.clear();
    // One area rewritten for every frame once WaitHashed has returned (the
    // chunk may still be being written): each hash must be of what it held
    // when its frame was handed over. It outlives the writer, which may
    // still be hashing from it when dropped.
    std::vector<uint32_t> area(2624 * 480 / 4 + 64);
    const std::vector<uint8_t> filler(3u << 20);
    {
        TraceWriter w;
        std::string error;
        EXPECT_TRUE(w.Open(path, "recorder=test\n", error)) << error;
        uint32_t frameNo = 0;
        for (const HashedFrame& f : kHashedFrames) {
            ++frameNo;
            for (size_t k = 0; k < area.size(); ++k) area[k] = static_cast<uint32_t>(k * 2654435761u) ^ frameNo;
            expected.push_back(trace::FrameHash(area.data(), f.width, f.height, f.pitch));
            if (f.filler != 0) {
                w.U8(trace::kBufferPixels);
                w.U32(1);
                for (int32_t v : {1024, 1024, 4096, 2}) w.I32(v);
                w.U32(0);
                w.U32(static_cast<uint32_t>(f.filler));
                w.Bytes(filler.data(), f.filler);
                w.CountEvent();
            }
            w.U8(trace::kFrame);
            w.U32(frameNo);
            w.U8(1);
            w.U8(1);
            w.I32(f.width);
            w.I32(f.height);
            const TraceWriter::FrameToHash hash{area.data(), f.width, f.height, f.pitch, w.Pending()};
            w.U64(0);
            w.CountEvent();
            w.Flush(&hash);
            if (frameNo == std::size(kHashedFrames)) break;  // closed or dropped while in hand
            w.WaitHashed();
        }
        if (close) w.Close(frameNo);
    }
    std::vector<uint8_t> bytes = ReadFile(path);
    std::remove(path.c_str());
    return bytes;
}

TEST(TraceWriter, HashesEachFrameAsHandedOverAndWritesTheSameFileEveryTime) {
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "dropped unclosed");
        std::vector<uint64_t> expected, again;
        const std::vector<uint8_t> bytes = WriteHashedFrames(close, expected);
        TraceReader reader;
        reader.OpenMemory(bytes.data(), bytes.size());
        trace::Event e;
        size_t frame = 0;
        TraceReader::Status status;
        while ((status = reader.Next(e)) == TraceReader::kEvent) {
            if (e.kind != trace::kFrame) continue;
            ASSERT_LT(frame, expected.size());
            EXPECT_EQ(e.v[0], frame + 1);
            EXPECT_EQ(e.hash, expected[frame]) << "frame " << frame + 1;
            ++frame;
        }
        ASSERT_EQ(status, TraceReader::kEnd) << reader.Error();
        EXPECT_EQ(frame, expected.size());
        EXPECT_EQ(reader.Complete(), close);
        EXPECT_EQ(WriteHashedFrames(close, again), bytes);
    }
}

}  // namespace
