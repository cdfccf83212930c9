// The Direct3D 8 the module draws through: the system's own on Windows, our
// software device elsewhere.
#pragma once
#if defined(_WIN32)
#include "platform/win32/d3d8.h"
#else
#include "platform/d3d8/d3d8.h"
#endif
