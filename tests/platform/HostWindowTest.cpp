// Host windows: the offscreen window, the callback window and null handling.
#include <vector>

#include "platform/window/HostWindowImpl.h"

#include <gtest/gtest.h>

namespace {

// Drives host windows through their whole life: create, present frames, read back what the window
// reports, destroy. An offscreen window is read through its pixels and present count, while a
// callback window is checked through what its function received. Every window a test creates it
// also destroys, and the null handle goes through the same calls without a window behind it.
TEST(HostWindowTest, OffscreenWindowKeepsTheLastFrame) {
    EXPECT_EQ(HostWindowCreateOffscreen(0, 10), nullptr);
    EXPECT_EQ(HostWindowCreateOffscreen(10, -1), nullptr);
    HWND window = HostWindowCreateOffscreen(4, 4);
    ASSERT_NE(window, nullptr);
    int w = 1, h = 1, pitch = 1;
    // The sizes start at 1, so the zeroes below show that the call writes them even when there is
    // no frame to return.
    EXPECT_EQ(HostWindowPixels(window, &w, &h, &pitch), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(pitch, 0);
    EXPECT_EQ(HostWindowPresentCount(window), 0u);
    // A 3 x 2 frame whose rows are padded to 5 pixels.
    std::vector<uint32_t> frame(10);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = 0xFF000000u + static_cast<uint32_t>(i);
    }
    // The pitch is in bytes: 20 / 4 = 5 pixels a row, so row 1 starts at frame[5].
    HostWindowPresentFrame(window, frame.data(), 3, 2, 20);
    const uint32_t* pixels = HostWindowPixels(window, &w, &h, &pitch);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 3);  // the frame's size, not the window's
    EXPECT_EQ(h, 2);
    EXPECT_EQ(pixels[0], 0xFF000000u);
    // Row 1, column 2 is frame[7]; the index uses the pitch the window reports, not the one passed
    // in.
    EXPECT_EQ(pixels[pitch / 4 + 2], 0xFF000007u);
    frame[0] = 0xFFABCDEFu;
    HostWindowPresentFrame(window, frame.data(), 3, 2, 20);
    pixels = HostWindowPixels(window, nullptr, nullptr, nullptr);
    EXPECT_EQ(pixels[0], 0xFFABCDEFu);
    EXPECT_EQ(HostWindowPresentCount(window), 2u);
    HostWindowDestroy(window);
}

TEST(HostWindowTest, CallbackWindowHandsOverEveryFrame) {
    struct Seen {
        int frames = 0, width = 0, height = 0, pitch = 0;
        uint32_t first = 0;
    } seen;
    // The lambda captures nothing, so it converts to a plain function pointer; its state arrives
    // through the user pointer.
    auto present = [](void* user, const uint32_t* pixels, int width, int height, int pitch) {
        Seen* s = static_cast<Seen*>(user);
        ++s->frames;
        s->width = width;
        s->height = height;
        s->pitch = pitch;
        s->first = pixels[0];
    };
    EXPECT_EQ(HostWindowCreateCallback(nullptr, &seen), nullptr);
    HWND window = HostWindowCreateCallback(present, &seen);
    ASSERT_NE(window, nullptr);
    const uint32_t frame[6] = {0xFF112233u, 0, 0, 0, 0, 0};
    HostWindowPresentFrame(window, frame, 2, 3, 8);
    HostWindowPresentFrame(window, frame, 2, 3, 8);
    EXPECT_EQ(seen.frames, 2);
    EXPECT_EQ(seen.width, 2);
    EXPECT_EQ(seen.height, 3);
    EXPECT_EQ(seen.pitch, 8);
    EXPECT_EQ(seen.first, 0xFF112233u);
    EXPECT_EQ(HostWindowPresentCount(window), 2u);
    HostWindowDestroy(window);
}

TEST(HostWindowTest, NullWindowsAreHarmless) {
    HostWindowDestroy(nullptr);
    EXPECT_EQ(HostWindowPresentCount(nullptr), 0u);
    int w = 5;
    EXPECT_EQ(HostWindowPixels(nullptr, &w, nullptr, nullptr), nullptr);
    EXPECT_EQ(w, 0);
    const uint32_t pixel = 0;
    HostWindowPresentFrame(nullptr, &pixel, 1, 1, 4);
}

}  // namespace
