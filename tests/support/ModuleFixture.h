// The host-level fixture (HostFixture.h) over our software device, with the
// device's test controls reset around each test, and helpers that read what
// only that device can show: its back buffer and the calls it recorded.
#pragma once
#include <vector>

#include "HostFixture.h"
#include "platform/d3d8/d3d8_testing.h"

// Puts the module-wide state that outlives display objects back to its load
// values (draw state, linear filter), so tests do not leak into each other.
void ResetModuleDrawState();

// A pixel of the back buffer as it is now (0x00RRGGBB), without presenting.
uint32_t BackPixel(int x, int y);
// Calls recorded since recording started, with the given operation.
std::vector<d3d8test::Call> CallsOf(d3d8test::Op op);
