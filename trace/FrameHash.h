// The hash a trace keeps of each presented frame: 64 bits over the frame's
// size and its pixels' colour (the top byte of X8R8G8B8 ignored), row by row
// without padding: the frame's running sums (FrameSums) mixed with its size.
// The recorder and the replay compute it the same way.
#pragma once
#include <cstdint>

#include "platform/window/FrameSums.h"

namespace trace {

uint64_t FrameHash(const uint32_t* pixels, int width, int height, int pitch);

// The same hash from the frame's sums, as a device that summed the frame
// while drawing it gives them.
uint64_t FrameHashOfSums(int width, int height, const FrameSums& sums);

// The same hash by one way of reading the frame (a way the processor lacks
// falls back to a narrower one): every way must give the same value.
enum class HashWay { kWidest, kPlain, kSse2, kAvx2, kAvx512 };
uint64_t FrameHash(const uint32_t* pixels, int width, int height, int pitch, HashWay way);

}  // namespace trace
