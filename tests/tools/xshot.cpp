// Test tool: takes a screenshot of a region of an X screen and compares it,
// pixel for pixel, with a PNG.
//   display-xshot X Y WIDTH HEIGHT EXPECTED.png [SHOT.png] [--scale N --at PX PY]
// With --scale and --at, the region must show EXPECTED.png enlarged N times
// by repeating each pixel, its top-left corner at (PX, PY) of the region, and
// black everywhere else.
// Exit 0 when equal, 1 when they differ (the count and first difference are
// printed), 2 on errors.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Decodes to the form the screen pixels have in main, 0xRRGGBB with the top byte clear, so that
// the two can be compared with a plain !=.
bool ReadPng(const char* path, std::vector<uint32_t>& pixels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_BGRA;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.assign(static_cast<size_t>(width) * height, 0);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    // Alpha is cleared here because the captured pixels carry none; a leftover 0xFF would make
    // every pixel differ.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return true;
}

// Takes pixels with a clear top byte, as main captures them, and returns false when the file
// cannot be written.
bool WritePng(const char* path, const std::vector<uint32_t>& pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> opaque(pixels);
    // The format has an alpha channel and the capture leaves it 0, so without this the saved
    // picture would be fully transparent. It is done on a copy, since main still compares the
    // original.
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    return png_image_write_to_file(&image, path, 0, opaque.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: display-xshot X Y WIDTH HEIGHT EXPECTED.png [SHOT.png] [--scale N --at PX PY]\n");
        return 2;
    }
    int scale = 0, atX = 0, atY = 0;
    const char* shotPath = nullptr;
    // Options may come in any order after the five required arguments. What matches neither option
    // is the shot path, and a later one replaces an earlier one.
    for (int i = 6; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) {
            scale = std::atoi(argv[++i]);
        } else if (arg == "--at" && i + 2 < argc) {
            atX = std::atoi(argv[++i]);
            atY = std::atoi(argv[++i]);
        } else {
            shotPath = argv[i];
        }
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "display-xshot: cannot open the X display\n");
        return 2;
    }
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "display-xshot: XGetImage failed\n");
        XCloseDisplay(display);
        return 2;
    }
    std::vector<uint32_t> shot(static_cast<size_t>(width) * height);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            // XGetPixel deals with the image's byte order and depth; the mask drops bits above the
            // low 24, which the expected pixels have cleared too.
            shot[static_cast<size_t>(j) * width + i] = static_cast<uint32_t>(XGetPixel(image, i, j)) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    // Saved before EXPECTED.png is read, so the shot is there to look at even when that fails. A
    // failed write is only reported: the comparison still decides the exit status.
    if (shotPath != nullptr && !WritePng(shotPath, shot, width, height)) {
        std::fprintf(stderr, "display-xshot: cannot write %s\n", shotPath);
    }
    std::vector<uint32_t> expected;
    int ew = 0, eh = 0;
    // Without a scale the picture must have exactly the region's size, because the comparison uses
    // one index for both. With a scale its size is free, as it is first placed on a canvas of the
    // region's size.
    if (!ReadPng(argv[5], expected, ew, eh) || (scale == 0 && (ew != width || eh != height))) {
        std::fprintf(stderr, "display-xshot: cannot read %s at %dx%d\n", argv[5], width, height);
        return 2;
    }
    if (scale > 0) {
        // The enlarged picture on black.
        std::vector<uint32_t> placed(static_cast<size_t>(width) * height, 0);
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < width; ++i) {
                const int sx = i - atX, sy = j - atY;
                // With N 3, PX 10 and a picture 4 wide, columns 10 to 12 show source column 0,
                // column 21 shows 3, and column 22 stays black. The tests for negative values are
                // needed because division rounds towards zero: -1 / 3 is 0 and would repeat the
                // first column outside the picture.
                if (sx >= 0 && sy >= 0 && sx < ew * scale && sy < eh * scale) {
                    placed[static_cast<size_t>(j) * width + i] =
                        expected[static_cast<size_t>(sy / scale) * ew + static_cast<size_t>(sx / scale)];
                }
            }
        }
        // From here expected has width * height pixels in both modes, as the loop below requires.
        expected.swap(placed);
    }
    long differing = 0;
    for (size_t i = 0; i < shot.size(); ++i) {
        if (shot[i] != expected[i]) {
            if (differing == 0) {
                // The position is relative to the region's top-left corner, not the screen's.
                std::printf("first difference at (%zu, %zu): screen %06X, expected %06X\n", i % width, i / width,
                            shot[i], expected[i]);
            }
            ++differing;
        }
    }
    std::printf("%ld of %d pixels differ\n", differing, width * height);
    return differing == 0 ? 0 : 1;
}
