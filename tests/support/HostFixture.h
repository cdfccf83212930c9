// A fixture for host-level tests: a display object with an 800 x 600 screen
// on a window of the test's own, and the frames it presents, read as the host
// sees them. What needs the platform (the window, where a presented frame is
// read from) is in its support file: ModuleFixture.cpp over our software
// device, tests/windows/WineFixture.cpp over the real one.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <display/IDisplay.h>

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ends the scene, presents, and keeps the presented frame for Pixel().
    void Present();
    // The last frame this test presented (X8R8G8B8, top row first), its size,
    // and its pitch in pixels; null before the first.
    const uint32_t* FramePixels(int* width, int* height, int* pitchPixels) const;
    // A pixel of the last presented frame, X byte dropped (0x00RRGGBB).
    uint32_t Pixel(int x, int y) const;
    // Counts the pixels of the presented frame inside (x, y, w, h) that equal rgb.
    int CountPixels(int x, int y, int w, int h, uint32_t rgb) const;

    // How finely the device under test places samples, as a fraction of a
    // pixel (the outline) and of a texel (texel edges): 0 where it computes
    // exactly. Checks of exact pixel values leave samples nearer than this
    // to an edge unchecked.
    static double DevicePrecision();

    IDisplay* display = nullptr;
    HWND window = nullptr;
    int screenSizeCode = SCREEN_800x600;

private:
    unsigned m_framesBefore = 0;  // frames captured before this test (real device only)
};
