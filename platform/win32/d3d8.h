// Direct3D 8 on Windows: the toolchain's headers, and the one extension
// library helper the module uses, which is ours (the toolchain has no
// extension library).
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <d3d8.h>

#include <display/Types.h>

D3DMATRIX* D3DXMatrixOrthoLH(D3DMATRIX* out, float width, float height, float zNear, float zFar);

// How far (in pixels, down and right) the module moves where each pixel of a
// textured quad samples its texture. Sprite corners lie on whole pixels, so
// every sample of a sprite drawn at natural size lies exactly on a texel edge,
// and a real device decides such a tie by its own float arithmetic (devices
// differ). Sampling as if at (x + 1/1024, y + 1/1024) picks the texel our
// software device picks. 1/1024 px is well above the float error of the
// interpolated coordinates (about 1e-4 texel on a 512-texel tile) and below
// half a step of the 1/256-texel grid that graphics cards round texture
// coordinates to, so on such a card the shift settles only the ties: it can
// never carry a sample across a whole step.
inline constexpr float kTexelSampleShift = 1.0f / 1024.0f;
