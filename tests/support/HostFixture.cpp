#include "HostFixture.h"

void DisplayTest::Present() {
    ASSERT_EQ(display->EndScreen(), S_OK);
}

uint32_t DisplayTest::Pixel(int x, int y) const {
    int width = 0, height = 0, pitch = 0;
    const uint32_t* pixels = FramePixels(&width, &height, &pitch);
    if (pixels == nullptr || x < 0 || y < 0 || x >= width || y >= height) {
        ADD_FAILURE() << "no presented pixel at " << x << "," << y;
        return 0xDEADBEEF;
    }
    return pixels[static_cast<size_t>(y) * pitch + x] & 0x00FFFFFFu;
}

int DisplayTest::CountPixels(int x, int y, int w, int h, uint32_t rgb) const {
    int count = 0;
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            if (Pixel(i, j) == (rgb & 0x00FFFFFFu)) {
                ++count;
            }
        }
    }
    return count;
}
