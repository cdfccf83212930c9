// A fixture for tests of the module: a display object with an 800 x 600
// screen on an offscreen window, the device's test controls reset, and
// helpers to present a frame and read what the host sees.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <display/IDisplay.h>

#include "platform/d3d8/d3d8_testing.h"

// Puts the module-wide state that outlives display objects back to its load
// values (draw state, linear filter), so tests do not leak into each other.
void ResetModuleDrawState();

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ends the scene, presents, and keeps the presented frame for Pixel().
    void Present();
    // A pixel of the last presented frame, X byte dropped (0x00RRGGBB).
    uint32_t Pixel(int x, int y) const;
    // A pixel of the back buffer as it is now (0x00RRGGBB), without presenting.
    uint32_t BackPixel(int x, int y) const;
    // Counts the pixels of the presented frame inside (x, y, w, h) that equal rgb.
    int CountPixels(int x, int y, int w, int h, uint32_t rgb) const;
    // Calls recorded since recording started, with the given operation.
    static std::vector<d3d8test::Call> CallsOf(d3d8test::Op op);

    IDisplay* display = nullptr;
    HWND window = nullptr;
    int screenSizeCode = SCREEN_800x600;
};
