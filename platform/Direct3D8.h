// The Direct3D 8 the module draws through: the system's own on Windows, our
// software device elsewhere.
#pragma once
#if defined(_WIN32)
#include "platform/win32/d3d8.h"
#else
#include "platform/d3d8/d3d8.h"

// How far (in pixels, down and right) the module moves where each pixel of a
// textured quad samples its texture. Our device resolves a sample that lies
// exactly on a texel edge by its own rule, so nothing is moved here.
inline constexpr float kTexelSampleShift = 0.0f;
#endif
