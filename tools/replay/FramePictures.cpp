#include "FramePictures.h"

#include <vector>

#include "platform/image/ImageCodec.h"

namespace {

const uint32_t* Row(const uint32_t* pixels, int pitch, int y) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                             static_cast<size_t>(y) * static_cast<size_t>(pitch));
}

// A picture in memory, handed to the PNG writer a row at a time.
struct PictureRows {
    const uint32_t* pixels;
    int width;
    int pitch;
};

void PictureRow(const void* context, int y, uint32_t* out) {
    const auto* picture = static_cast<const PictureRows*>(context);
    const uint32_t* row = Row(picture->pixels, picture->pitch, y);
    for (int x = 0; x < picture->width; ++x) out[x] = row[x];
}

}  // namespace

uint64_t CountDifferences(const uint32_t* a, int pitchA, const uint32_t* b, int pitchB, int width, int height) {
    uint64_t count = 0;
    for (int y = 0; y < height; ++y) {
        const uint32_t* ra = Row(a, pitchA, y);
        const uint32_t* rb = Row(b, pitchB, y);
        for (int x = 0; x < width; ++x) count += ((ra[x] ^ rb[x]) & 0x00FFFFFFu) != 0;
    }
    return count;
}

bool WriteFramePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitch,
                   std::string& error) {
    const PictureRows rows{pixels, width, pitch};
    return EncodePng(path, width, height, false, PictureRow, &rows, error);
}

bool WriteDifferencePng(const std::string& path, const uint32_t* a, int pitchA, const uint32_t* b, int pitchB,
                        int width, int height, std::string& error) {
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<uint32_t> picture(stride * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint32_t* ra = Row(a, pitchA, y);
        const uint32_t* rb = Row(b, pitchB, y);
        uint32_t* out = picture.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            out[x] = ra[x] | 0xFF000000u;
            out[width + x] = rb[x] | 0xFF000000u;
            if (((ra[x] ^ rb[x]) & 0x00FFFFFFu) != 0) {
                out[2 * width + x] = 0xFFFF2020u;
            } else {
                // A dim grey copy of the first frame, so the red stands out where it lies.
                const uint32_t r = (ra[x] >> 16) & 0xFF, g = (ra[x] >> 8) & 0xFF, bl = ra[x] & 0xFF;
                const uint32_t grey = (r * 77 + g * 150 + bl * 29) >> 8;
                const uint32_t dim = 24 + grey / 4;
                out[2 * width + x] = 0xFF000000u | dim << 16 | dim << 8 | dim;
            }
        }
    }
    const PictureRows rows{picture.data(), width * 3, static_cast<int>(stride * 4)};
    return EncodePng(path, width * 3, height, false, PictureRow, &rows, error);
}
