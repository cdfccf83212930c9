// Software pixel buffers: create, destroy, duplicate, clear and blit.
#include <display/ImageBuffer.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

int BytesPerPixel(int format) { return format == IMAGEFORMAT_A8R8G8B8 ? 4 : 2; }

size_t PixelBytes(const ImageBuffer* image) {
    return static_cast<size_t>(image->nPitch) * static_cast<size_t>(image->nHeight);
}

}  // namespace

extern "C" ImageBuffer* CreateImage(int width, int height, int format) {
    // Sizes outside the buffer invariants (zero, negative, or a byte count
    // that does not fit in 32 bits) make no buffer.
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    // Checked in steps, so no product can overflow: the pitch fits in 64
    // bits (width below 2^31, at most 4 bytes a pixel), and the byte count is
    // formed only once the height is known to keep it within 32 bits.
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    const int64_t pitch = static_cast<int64_t>(width) * BytesPerPixel(format);
    if (pitch > kLimit || height > kLimit / pitch) {
        return nullptr;
    }
    const int64_t bytes = pitch * height;
    auto* image = static_cast<ImageBuffer*>(std::calloc(1, sizeof(ImageBuffer) + static_cast<size_t>(bytes)));
    if (image == nullptr) {
        return nullptr;
    }
    image->nWidth = width;
    image->nHeight = height;
    image->nPitch = static_cast<int32_t>(pitch);
    image->nFormat = format;
    return image;
}

extern "C" void DestroyImage(ImageBuffer** image) {
    if (image == nullptr || *image == nullptr) {
        return;
    }
    std::free(*image);
    *image = nullptr;
}

extern "C" ImageBuffer* DuplicateImage(const ImageBuffer* source) {
    if (source == nullptr) {
        return nullptr;
    }
    ImageBuffer* copy = CreateImage(source->nWidth, source->nHeight, source->nFormat);
    if (copy == nullptr) {
        return nullptr;
    }
    // Row by row, each buffer at its own pitch: a buffer the host built may
    // have rows longer than its pixels. (For every buffer made here the two
    // pitches are equal and this is one contiguous copy.)
    const size_t rowBytes = static_cast<size_t>(std::clamp(source->nPitch, 0, copy->nPitch));
    const uint8_t* from = ImageBufferPixelsConst(source);
    uint8_t* to = ImageBufferPixels(copy);
    for (int32_t row = 0; row < copy->nHeight; ++row) {
        std::memcpy(to, from, rowBytes);
        from += source->nPitch;
        to += copy->nPitch;
    }
    return copy;
}

extern "C" void ClearImage(ImageBuffer* image) {
    if (image == nullptr || image->nPitch <= 0 || image->nHeight <= 0) {
        return;
    }
    std::memset(ImageBufferPixels(image), 0, PixelBytes(image));
}

extern "C" void BltImage(ImageBuffer* destination, int x, int y, const ImageBuffer* source) {
    if (destination == nullptr || source == nullptr || destination->nFormat != source->nFormat) {
        return;
    }
    if (destination->nWidth <= 0 || destination->nHeight <= 0 || source->nWidth <= 0 || source->nHeight <= 0) {
        return;
    }
    const int64_t b = destination->nPitch / destination->nWidth;

    // The source is clipped to the destination, so nothing is written outside it.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + source->nWidth, destination->nWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + source->nHeight, destination->nHeight);
    if (left >= right || top >= bottom) {
        return;
    }
    const size_t rowBytes = static_cast<size_t>((right - left) * b);
    const int64_t sourceColumn = left - x;
    uint8_t* destinationPixels = ImageBufferPixels(destination);
    const uint8_t* sourcePixels = ImageBufferPixelsConst(source);

    auto copyRow = [&](int64_t row) {
        const int64_t sourceRow = row - y;
        std::memmove(destinationPixels + row * destination->nPitch + left * b,
                     sourcePixels + sourceRow * source->nPitch + sourceColumn * b, rowBytes);
    };
    // Rows go from the last upward, as a blit onto itself moved down needs;
    // a blit onto itself moved up runs top-down instead. memmove keeps each
    // row right when it overlaps itself.
    if (destination == source && y < 0) {
        for (int64_t row = top; row < bottom; ++row) copyRow(row);
    } else {
        for (int64_t row = bottom - 1; row >= top; --row) copyRow(row);
    }
}
