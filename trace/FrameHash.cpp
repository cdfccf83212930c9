#include "trace/FrameHash.h"

#include <cstring>

namespace trace {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kColour = 0x00FFFFFF00FFFFFFull;

inline uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
inline uint64_t Round(uint64_t acc, uint64_t lane) { return Rotl(acc + lane * kPrime2, 31) * kPrime1; }
inline uint64_t Load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v & kColour;  // pixels are little-endian in memory on every platform we run on
}

}  // namespace

uint64_t FrameHash(const uint32_t* pixels, int width, int height, int pitch) {
    // Four independent lanes, two pixels each per step, so the loop runs at
    // memory speed; a trailing odd pixel goes into lane 0.
    uint64_t lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        size_t x = 0;
        for (; x + 32 <= rowBytes; x += 32) {
            lane[0] = Round(lane[0], Load(row + x));
            lane[1] = Round(lane[1], Load(row + x + 8));
            lane[2] = Round(lane[2], Load(row + x + 16));
            lane[3] = Round(lane[3], Load(row + x + 24));
        }
        for (; x + 4 <= rowBytes; x += 4) {
            uint32_t v;
            std::memcpy(&v, row + x, 4);
            lane[0] = Round(lane[0], (v & 0x00FFFFFFu) + 1);
        }
    }
    uint64_t h = Rotl(lane[0], 1) + Rotl(lane[1], 7) + Rotl(lane[2], 12) + Rotl(lane[3], 18);
    h ^= (static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height)) * kPrime3;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

}  // namespace trace
