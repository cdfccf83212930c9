// The trace file's layout, shared by the recorder, the reader and the
// replay tool (docs/trace-format.md describes it for readers of the file).
//
// Every number is little-endian with a fixed size on every platform. Host
// addresses never appear: display objects, buffers and windows are numbered
// by the recorder, image handles are the module's own ints.
#pragma once
#include <cstddef>
#include <cstdint>

namespace trace {

// File header: magic, format version, flags (none yet).
constexpr char kMagic[8] = {'D', 'S', 'P', 'T', 'R', 'A', 'C', 'E'};
constexpr uint32_t kVersion = 1;
constexpr size_t kFileHeaderSize = 16;

// Chunk header: type, index (0, 1, 2, ...), stored size, raw size; then the
// stored bytes, one zstd frame of exactly `raw size` bytes.
constexpr size_t kChunkHeaderSize = 16;
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kChunkInfo = FourCC('I', 'N', 'F', 'O');    // text lines "key=value"
constexpr uint32_t kChunkEvents = FourCC('E', 'V', 'T', 'S');  // events, see below
constexpr uint32_t kChunkEnd = FourCC('E', 'N', 'D', ' ');     // u32 frames, u32 events: a complete trace

// Largest raw chunk a reader accepts; the writer starts a new chunk well
// before it (kChunkTarget) and cuts buffer pixels into parts of kPixelPart.
constexpr uint32_t kMaxChunkRaw = 16u << 20;
constexpr uint32_t kChunkTarget = 4u << 20;
constexpr uint32_t kPixelPart = 4u << 20;
// Largest pixel area of one buffer a replay makes.
constexpr uint64_t kMaxBufferBytes = 256ull << 20;
// Most polygon points a trace holds for one draw. The recorder takes a
// polygon's points only when it has at most kPolygonPoints, the most a
// polygon has: for a larger count the module reads none, and neither may the
// recorder (the host's array may be shorter than its count says).
constexpr uint32_t kMaxPoints = 256;
constexpr int kPolygonPoints = 10;

// Event kinds. 0-46 are the interface's operations by slot, on the display
// selected last; the rest are the exports around it.
enum EventKind : uint8_t {
    kOpLast = 46,
    kDisplayCreate = 0x40,   // u32 display (0: the factory answered null)
    kDisplayDestroy = 0x41,  // u32 display (0: null)
    kDisplaySelect = 0x42,   // u32 display: the operations that follow act on it
    kBufferCreate = 0x48,    // i32 width, i32 height, i32 format, u32 buffer (0: null)
    kBufferDestroy = 0x49,   // u32 buffer (0: a null buffer; kNullSlot: a null pointer to it)
    kBufferDuplicate = 0x4A, // u32 source, u32 buffer made (0: null)
    kBufferClear = 0x4B,     // u32 buffer
    kBufferBlt = 0x4C,       // u32 destination, i32 x, i32 y, u32 source
    kBufferPixels = 0x4D,    // u32 buffer, i32 width, i32 height, i32 pitch, i32 format,
                             // u32 offset, u32 count, count bytes of pixels
    kWindowOffscreen = 0x50, // i32 width, i32 height, u32 window (0: null)
    kWindowCallback = 0x51,  // u32 window (0: null)
    kWindowDestroy = 0x52,   // u32 window
    kFrame = 0x58,           // u32 frame (from 1), u8 presented, u8 hashed, i32 width, i32 height, u64 hash
    kSample = 0x60,          // u8 which (kSample*), i32 result
};
constexpr uint32_t kNullSlot = 0xFFFFFFFFu;
constexpr uint32_t kNullString = 0xFFFFFFFFu;
enum SampleKind : uint8_t { kSampleFunction = 0, kSampleConstruct = 1, kSampleAssign = 2 };

// An operation's fields, in order. Arguments:
//   i  i32          u  u32 (colour, flags)   f  f32 (as its bits)   b  u8 bool
//   w  u32 window   B  u32 buffer            I  i32 image handle
//   s  string: u32 length (kNullString: null) and its bytes, without the zero
//   P  points: u32 n (at most kMaxPoints), then n pairs of f32
//   c  colour by reference: u8 present, u32 colour
//   m  u8: which output pointers were given (bit k: the k-th)
// Results (after the arguments): v none, i i32, u u32, h u16 (as u32),
// b u8 bool, H i32 image handle; then outputs: 2 / 4 that many i32 values
// (0 where the pointer was null), S a string as above.
struct OpSignature {
    const char* name;
    const char* args;
    const char* result;
};
constexpr int kOpCount = 47;
constexpr OpSignature kOps[kOpCount] = {
    {"IsScreenFlagged", "", "i"},
    {"GetScreenWidth", "", "h"},
    {"GetScreenHeight", "", "h"},
    {"CreateScreen", "wi", "i"},
    {"CreateScreenFlagged", "wi", "i"},
    {"Reserved5", "", "i"},
    {"CloseScreen", "", "i"},
    {"Reserved7", "", "i"},
    {"ClearScreen", "u", "i"},
    {"BeginScreen", "", "i"},
    {"EndScreen", "", "i"},
    {"CreateImageFromBuffer", "B", "H"},
    {"CreateBlankImage", "iii", "H"},
    {"UpdateImage", "IiiB", "v"},
    {"ReleaseImage", "I", "v"},
    {"GetImageWidth", "I", "i"},
    {"GetImageHeight", "I", "i"},
    {"DrawImage", "iiIuu", "v"},
    {"SetOrigin", "ff", "v"},
    {"SetScale", "ff", "v"},
    {"SetRotation", "f", "v"},
    {"Reserved21", "iiii", "i"},
    {"Reserved22", "iiii", "i"},
    {"SetLinearFilter", "b", "b"},
    {"SetClipRect", "iiii", "v"},
    {"GetClipRect", "m", "v4"},
    {"EnableClip", "b", "b"},
    {"IsClipEnabled", "", "b"},
    {"Reserved28", "i", "v"},
    {"DrawPoint", "iiu", "i"},
    {"DrawLine", "iiiiu", "i"},
    {"DrawPolygon", "iPc", "i"},
    {"FillPolygon", "iPu", "i"},
    {"FillRect", "iiiiu", "i"},
    {"DrawRect", "iiiiu", "i"},
    {"DrawString", "iisui", "i"},
    {"DrawTextBox", "iiiisiiui", "i"},
    {"DrawMarkupBox", "iiiisiii", "i"},
    {"SetTextColor", "iu", "u"},
    {"SetFontFamily", "i", "i"},
    {"ParseMarkup", "sm", "vS"},
    {"MeasureText", "siim", "i2"},
    {"WrapText", "siii", "i"},
    {"GetTextColor", "i", "u"},
    {"Reserved44", "iii", "v"},
    {"Reserved45", "iiii", "i"},
    {"Reserved46", "iii", "i"},
};

// Bytes of a buffer's pixel area as its header states it; 0 for a header
// that states none (a size or pitch not positive, or more than kMaxBufferBytes).
inline uint64_t BufferBytes(int32_t width, int32_t height, int32_t pitch) {
    if (width <= 0 || height <= 0 || pitch <= 0) return 0;
    const uint64_t bytes = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
    return bytes > kMaxBufferBytes ? 0 : bytes;
}

}  // namespace trace
