/*
 * Builds host buffers from a recipe and reads them back as the model's image. MakeBuffer works out
 * each texel as 8-bit ARGB from the recipe and position alone, narrows it to the buffer's format
 * and stores it row by row. ModelImageOf walks the same layout and widens what it finds, so the
 * model holds the values that survived narrowing, not the ones first computed. Nothing is kept
 * between calls, and equal recipes give equal texels.
 */
#include "HostImages.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace hostimages {

namespace {

// Unsigned arithmetic wraps, so the result depends only on the three inputs. The constant added to
// y keeps row 0 from contributing nothing.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t salt) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

uint32_t AlphaAt(const ImageRecipe& recipe, int x, int y) {
    switch (recipe.alpha) {
    case Alpha::Opaque:
        return 255;
    case Alpha::Translucent:
        // Stays within 96 to 223. Salt 3 gives 96 + 111 = 207, salt 4 gives 96 + 148 % 128 = 116;
        // in A1R5G5B5 the first keeps its alpha bit and the second loses it.
        return 96 + (recipe.salt * 37) % 128;
    case Alpha::Mixed: {
        static constexpr uint32_t kValues[8] = {0, 60, 128, 200, 255, 255, 255, 240};
        return kValues[Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), recipe.salt) & 7];
    }
    }
    return 255;
}

// The texel as 8-bit channels, before narrowing to the buffer's format.
uint32_t ColorAt(const ImageRecipe& recipe, int x, int y) {
    const uint32_t a = AlphaAt(recipe, x, y);
    uint32_t r = 0, g = 0, b = 0;
    switch (recipe.pattern) {
    case Pattern::Coordinates:
        // Narrow formats keep the low bits of x and y in red and green and
        // mix the high bits and the salt into blue.
        if (recipe.format == IMAGEFORMAT_A8R8G8B8) {
            r = x & 255;
            g = y & 255;
            // Bits 8 to 10 of x and y go here, so positions stay distinct up to 2048 in each
            // direction. With x = 300, y = 10, salt = 1, red is 44, green 10 and blue 1 | 0 | 64 =
            // 65.
            b = ((x >> 8) & 7) | (((y >> 8) & 7) << 3) | ((recipe.salt & 3) << 6);
        } else if (recipe.format == IMAGEFORMAT_A4R4G4B4) {
            r = (x & 15) << 4;
            g = (y & 15) << 4;
            // Each 4-bit value sits in the high bits, so Narrow's shift by 4 recovers it exactly.
            // With x = 35, y = 18, salt = 1, blue is (2 + 5 + 1) << 4 = 128.
            b = (((x >> 4) + 5 * (y >> 4) + recipe.salt) & 15) << 4;
        } else {
            r = (x & 31) << 3;
            g = (y & 31) << 3;
            b = (((x >> 5) + 7 * (y >> 5) + recipe.salt) & 31) << 3;
        }
        break;
    case Pattern::Ramp:
        // The divisor makes the last column exactly 255; max avoids dividing by zero when the
        // image is one texel wide.
        r = static_cast<uint32_t>(x * 255 / std::max(1, recipe.width - 1));
        g = static_cast<uint32_t>(y * 255 / std::max(1, recipe.height - 1));
        b = static_cast<uint32_t>((x + y) * 255 / std::max(1, recipe.width + recipe.height - 2));
        b = (b + recipe.salt * 29) & 255;
        break;
    case Pattern::Flat:
        r = (recipe.salt * 71) & 255;
        g = (recipe.salt * 13 + 90) & 255;
        b = (recipe.salt * 151 + 30) & 255;
        break;
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

uint32_t Narrow(uint32_t argb, int format) {
    const uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    switch (format) {
    case IMAGEFORMAT_A1R5G5B5:
        // The single alpha bit is a threshold at 128, while colours just drop their low three
        // bits.
        return ((a >= 128 ? 1u : 0u) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case IMAGEFORMAT_A4R4G4B4:
        return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    default:
        return argb;
    }
}

}  // namespace

BufferPtr MakeBuffer(const ImageRecipe& recipe) {
    BufferPtr buffer(CreateImage(recipe.width, recipe.height, recipe.format));
    if (buffer == nullptr) {
        return buffer;
    }
    const int bytes = recipe.format == IMAGEFORMAT_A8R8G8B8 ? 4 : 2;
    uint8_t* row = ImageBufferPixels(buffer.get());
    // Rows advance by the pitch in bytes, which can exceed the width times the texel size.
    for (int y = 0; y < recipe.height; ++y, row += buffer->nPitch) {
        for (int x = 0; x < recipe.width; ++x) {
            const uint32_t raw = Narrow(ColorAt(recipe, x, y), recipe.format);
            if (bytes == 4) {
                std::memcpy(row + x * 4, &raw, 4);
            } else {
                const uint16_t narrow = static_cast<uint16_t>(raw);
                std::memcpy(row + x * 2, &narrow, 2);
            }
        }
    }
    return buffer;
}

std::shared_ptr<const spritemodel::Image> ModelImageOf(const ImageBuffer& buffer) {
    auto image = std::make_shared<spritemodel::Image>();
    image->width = buffer.nWidth;
    image->height = buffer.nHeight;
    image->format = buffer.nFormat;
    // The model's copy is packed without row padding, so it is indexed by width, not by pitch.
    image->argb.resize(static_cast<size_t>(buffer.nWidth) * buffer.nHeight);
    const int bytes = buffer.nFormat == IMAGEFORMAT_A8R8G8B8 ? 4 : 2;
    const uint8_t* row = ImageBufferPixelsConst(&buffer);
    for (int y = 0; y < buffer.nHeight; ++y, row += buffer.nPitch) {
        for (int x = 0; x < buffer.nWidth; ++x) {
            uint32_t raw = 0;
            if (bytes == 4) {
                std::memcpy(&raw, row + x * 4, 4);
            } else {
                uint16_t narrow = 0;
                std::memcpy(&narrow, row + x * 2, 2);
                raw = narrow;
            }
            image->argb[static_cast<size_t>(y) * buffer.nWidth + x] = spritemodel::WidenTexel(raw, buffer.nFormat);
        }
    }
    return image;
}

std::string Describe(const ImageRecipe& recipe) {
    static const char* const kFormats[3] = {"A1R5G5B5", "A4R4G4B4", "A8R8G8B8"};
    static const char* const kPatterns[3] = {"coordinates", "ramp", "flat"};
    static const char* const kAlphas[3] = {"opaque", "translucent", "mixed alpha"};
    std::ostringstream out;
    // The format indexes kFormats directly, so it must be 0, 1 or 2 in that table's order.
    out << recipe.width << "x" << recipe.height << " " << kFormats[recipe.format] << " "
        << kPatterns[static_cast<int>(recipe.pattern)] << " " << kAlphas[static_cast<int>(recipe.alpha)] << " salt "
        << recipe.salt;
    return out.str();
}

}  // namespace hostimages
