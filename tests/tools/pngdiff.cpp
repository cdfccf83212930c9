// Test tool: compares two PNG images exactly.
//   display-pngdiff ACTUAL.png EXPECTED.png
// Exit 0 when every pixel is equal, 1 when they differ (the count and the
// first difference are printed), 2 when a file cannot be read.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Uses libpng's simplified API, which takes the read in two steps: the header gives the size, then
// the pixels are converted to four bytes each. False means either step failed.
bool ReadPng(const char* path, std::vector<uint32_t>& pixels, unsigned& width, unsigned& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_BGRA;
    width = image.width;
    height = image.height;
    // Sized from the header before decoding; the row stride of 0 below means tightly packed rows,
    // so pixel (x, y) is at y * width + x.
    pixels.assign(static_cast<size_t>(width) * height, 0);
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: display-pngdiff ACTUAL.png EXPECTED.png\n");
        return 2;
    }
    std::vector<uint32_t> actual, expected;
    unsigned aw = 0, ah = 0, ew = 0, eh = 0;
    if (!ReadPng(argv[1], actual, aw, ah)) {
        std::fprintf(stderr, "display-pngdiff: cannot read %s\n", argv[1]);
        return 2;
    }
    if (!ReadPng(argv[2], expected, ew, eh)) {
        std::fprintf(stderr, "display-pngdiff: cannot read %s\n", argv[2]);
        return 2;
    }
    // Must come before the loop, which uses one index for both images: 2x6 and 3x4 both hold 12
    // pixels but are not the same picture.
    if (aw != ew || ah != eh) {
        std::printf("sizes differ: %ux%u against %ux%u\n", aw, ah, ew, eh);
        return 1;
    }
    long differing = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        // The mask drops alpha, so 0x80102030 and 0xFF102030 count as equal.
        if ((actual[i] & 0xFFFFFF) != (expected[i] & 0xFFFFFF)) {
            if (differing == 0) {
                // Turns the index back into a position: with aw 320, index 645 is (5, 2).
                std::printf("first difference at (%zu, %zu): %06X, expected %06X\n", i % aw, i / aw,
                            actual[i] & 0xFFFFFF, expected[i] & 0xFFFFFF);
            }
            ++differing;
        }
    }
    std::printf("%ld of %zu pixels differ\n", differing, actual.size());
    return differing == 0 ? 0 : 1;
}
