#include "trace/StoredZstd.h"

#include <cstring>

namespace trace {

namespace {

constexpr uint32_t kMagic = 0xFD2FB528u;
// Frame header descriptor: a 4-byte content size, single segment (no window
// descriptor), a content checksum, no dictionary.
constexpr uint8_t kDescriptor = 2u << 6 | 1u << 5 | 1u << 2;
constexpr size_t kHeaderSize = 4 + 1 + 4;
constexpr size_t kBlockHeaderSize = 3;
constexpr size_t kChecksumSize = 4;
constexpr size_t kMaxBlock = 128 * 1024;  // and never more than the window: the content itself

constexpr uint64_t kP1 = 11400714785074694791ull, kP2 = 14029467366897019727ull, kP3 = 1609587929392839161ull,
                   kP4 = 9650029242287828579ull, kP5 = 2870177450012600261ull;

uint64_t Rotl(uint64_t v, int n) { return v << n | v >> (64 - n); }
uint64_t Read64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t Round(uint64_t acc, uint64_t input) { return Rotl(acc + input * kP2, 31) * kP1; }
uint64_t Merge(uint64_t acc, uint64_t v) { return (acc ^ Round(0, v)) * kP1 + kP4; }

}  // namespace

uint64_t Xxh64(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* const end = p + size;
    uint64_t h;
    if (size >= 32) {
        uint64_t v1 = kP1 + kP2, v2 = kP2, v3 = 0, v4 = 0 - kP1;
        for (; end - p >= 32; p += 32) {
            v1 = Round(v1, Read64(p));
            v2 = Round(v2, Read64(p + 8));
            v3 = Round(v3, Read64(p + 16));
            v4 = Round(v4, Read64(p + 24));
        }
        h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
        h = Merge(Merge(Merge(Merge(h, v1), v2), v3), v4);
    } else {
        h = kP5;
    }
    h += size;
    for (; end - p >= 8; p += 8) h = Rotl(h ^ Round(0, Read64(p)), 27) * kP1 + kP4;
    if (end - p >= 4) {
        h = Rotl(h ^ static_cast<uint64_t>(Read32(p)) * kP1, 23) * kP2 + kP3;
        p += 4;
    }
    for (; p < end; ++p) h = Rotl(h ^ *p * kP5, 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

size_t StoredZstdBound(size_t size) {
    const size_t blocks = size == 0 ? 1 : (size + kMaxBlock - 1) / kMaxBlock;
    return kHeaderSize + blocks * kBlockHeaderSize + size + kChecksumSize;
}

size_t StoreZstdFrame(void* out, size_t capacity, const void* content, size_t size) {
    if (size > 0xFFFFFFFFu || capacity < StoredZstdBound(size)) return 0;
    uint8_t* p = static_cast<uint8_t*>(out);
    const uint8_t* from = static_cast<const uint8_t*>(content);
    Put32(p, kMagic);
    p[4] = kDescriptor;
    Put32(p + 5, static_cast<uint32_t>(size));
    p += kHeaderSize;
    size_t left = size;
    do {
        const size_t block = left < kMaxBlock ? left : kMaxBlock;
        const bool last = block == left;
        // Last-block bit, block type 0 (raw), then the size.
        const uint32_t header = (last ? 1u : 0u) | static_cast<uint32_t>(block) << 3;
        p[0] = static_cast<uint8_t>(header);
        p[1] = static_cast<uint8_t>(header >> 8);
        p[2] = static_cast<uint8_t>(header >> 16);
        if (block != 0) std::memcpy(p + kBlockHeaderSize, from, block);
        p += kBlockHeaderSize + block;
        from += block;
        left -= block;
    } while (left != 0);
    Put32(p, static_cast<uint32_t>(Xxh64(content, size)));
    p += kChecksumSize;
    return static_cast<size_t>(p - static_cast<uint8_t*>(out));
}

}  // namespace trace
