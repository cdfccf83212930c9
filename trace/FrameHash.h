// The hash a trace keeps of each presented frame: 64 bits over the frame's
// size and its pixels' colour (the top byte of X8R8G8B8 ignored), row by row
// without padding. The recorder and the replay compute it the same way.
#pragma once
#include <cstdint>

namespace trace {

uint64_t FrameHash(const uint32_t* pixels, int width, int height, int pitch);

}  // namespace trace
