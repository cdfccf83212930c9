// BMP files: 8-bit paletted, 24-bit and 32-bit, uncompressed or with bit
// fields, bottom-up or top-down. Every offset is checked against the file
// before it is read.
#include <bit>
#include <cstdlib>

#include "platform/image/ImageCodec.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

// One channel described by a bit mask, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;

    explicit Channel(uint32_t m) : mask(m) {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            max = (uint64_t{mask} >> shift);
        }
    }
    bool Contiguous() const { return mask == 0 || ((max + 1) & max) == 0; }
    uint32_t Get(uint32_t pixel) const {
        if (mask == 0) return 0;
        const uint64_t value = (pixel & mask) >> shift;
        return static_cast<uint32_t>((value * 255 + max / 2) / max);
    }
};

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, DecodedImage& image, std::string& error, int64_t maxPixels) {
    if (size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') {
        error = "not a BMP file (or shorter than its header)";
        return false;
    }
    const uint32_t dataOffset = U32(data + 10);
    const uint32_t infoSize = U32(data + 14);
    if (infoSize < 40) {
        error = "BMP header of " + std::to_string(infoSize) + " bytes is not supported (40 and up are)";
        return false;
    }
    if (size < kFileHeaderSize + uint64_t{infoSize}) {
        error = "truncated BMP header";
        return false;
    }
    const uint8_t* info = data + kFileHeaderSize;
    const int32_t width = static_cast<int32_t>(U32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(U32(info + 8));
    const uint32_t bits = U16(info + 14);
    const uint32_t compression = U32(info + 16);
    const uint32_t colorsUsed = U32(info + 32);
    if (width < 1 || rawHeight == 0 || rawHeight == INT32_MIN) {
        error = "BMP size " + std::to_string(width) + " x " + std::to_string(rawHeight) + " is not a picture";
        return false;
    }
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width > kMaxImageSide || height > kMaxImageSide || int64_t{width} * height > maxPixels) {
        error = "BMP size " + std::to_string(width) + " x " + std::to_string(height) + " is too large";
        return false;
    }
    if (bits != 8 && bits != 24 && bits != 32) {
        error = "BMP with " + std::to_string(bits) + " bits per pixel is not supported (8, 24 and 32 are)";
        return false;
    }
    const bool fields = compression == kBitFields || compression == kAlphaBitFields;
    if (compression != kRgb && !(fields && bits == 32)) {
        error = "BMP compression " + std::to_string(compression) + " is not supported";
        return false;
    }

    // Bit masks: inside a header of 52 bytes and up, else right after it.
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    if (fields) {
        const int count = compression == kAlphaBitFields || infoSize >= 56 ? 4 : 3;
        const uint64_t at = infoSize >= 52 ? kFileHeaderSize + 40 : kFileHeaderSize + uint64_t{infoSize};
        if (at + 4u * count > size) {
            error = "truncated BMP bit masks";
            return false;
        }
        masks[3] = 0;
        for (int i = 0; i < count; ++i) masks[i] = U32(data + at + 4u * i);
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    if (!red.Contiguous() || !green.Contiguous() || !blue.Contiguous() || !alpha.Contiguous()) {
        error = "BMP bit masks are not contiguous";
        return false;
    }

    // Palette of an 8-bit file: BGRX entries after the header.
    uint32_t palette[256] = {};
    if (bits == 8) {
        const uint32_t entries = colorsUsed == 0 ? 256 : colorsUsed;
        if (entries > 256) {
            error = "BMP palette of " + std::to_string(entries) + " colours (at most 256)";
            return false;
        }
        const uint64_t at = kFileHeaderSize + uint64_t{infoSize};
        if (at + 4u * entries > size) {
            error = "truncated BMP palette";
            return false;
        }
        for (uint32_t i = 0; i < entries; ++i) {
            palette[i] = 0xFF000000u | (U32(data + at + 4u * i) & 0x00FFFFFFu);
        }
    }

    const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
    if (uint64_t{dataOffset} + stride * static_cast<uint64_t>(height) > size) {
        error = "truncated BMP pixel data";
        return false;
    }
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    bool anyAlpha = false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + dataOffset + stride * static_cast<uint64_t>(topDown ? y : height - 1 - y);
        uint32_t* out = &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
        for (int32_t x = 0; x < width; ++x) {
            if (bits == 8) {
                out[x] = palette[row[x]];
            } else if (bits == 24) {
                const uint8_t* p = row + 3 * x;
                out[x] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
            } else {
                const uint32_t pixel = U32(row + 4 * x);
                const uint32_t a = alpha.Get(pixel);
                anyAlpha = anyAlpha || a != 0;
                out[x] = a << 24 | red.Get(pixel) << 16 | green.Get(pixel) << 8 | blue.Get(pixel);
            }
        }
    }
    // A 32-bit file whose alpha is zero everywhere (or absent) is opaque: many
    // writers leave the fourth byte unused.
    if (bits == 32 && !anyAlpha) {
        for (uint32_t& p : image.pixels) p |= 0xFF000000u;
    }
    return true;
}
