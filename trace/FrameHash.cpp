#include "trace/FrameHash.h"

namespace trace {

namespace {

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

SumsWay WayOf(HashWay way) {
    switch (way) {
        case HashWay::kPlain: return SumsWay::kPlain;
        case HashWay::kSse2: return SumsWay::kSse2;
        case HashWay::kAvx2: return SumsWay::kAvx2;
        case HashWay::kAvx512: return SumsWay::kAvx512;
        case HashWay::kWidest: break;
    }
    return SumsWay::kWidest;
}

}  // namespace

// The frame's running sums, and its size, mixed into 64 bits.
uint64_t FrameHashOfSums(int width, int height, const FrameSums& sums) {
    uint64_t h = Mix(static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height));
    for (int j = 0; j < FrameSums::kLanes; ++j) {
        h = Mix(h ^ (static_cast<uint64_t>(sums.first[j]) << 32 | sums.second[j])) + 0x9E3779B97F4A7C15ull;
    }
    return h;
}

uint64_t FrameHash(const uint32_t* pixels, int width, int height, int pitch, HashWay way) {
    FrameSums sums;
    FrameSumsAddRows(sums, pixels, width, height, pitch, WayOf(way));
    return FrameHashOfSums(width, height, sums);
}

uint64_t FrameHash(const uint32_t* pixels, int width, int height, int pitch) {
    return FrameHash(pixels, width, height, pitch, HashWay::kWidest);
}

}  // namespace trace
