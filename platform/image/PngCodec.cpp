// PNG files through libpng's simplified interface: any colour type and depth
// in, 8-bit BGRA (A8R8G8B8 in memory) out; and PNG files written.
#include <png.h>

#include <cstring>

#include "platform/image/ImageCodec.h"

bool DecodePng(const uint8_t* data, size_t size, DecodedImage& image, std::string& error, int64_t maxPixels) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        error = std::string("bad PNG file: ") + png.message;
        png_image_free(&png);
        return false;
    }
    const int64_t width = png.width, height = png.height;
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide || width * height > maxPixels) {
        error = "PNG size " + std::to_string(width) + " x " + std::to_string(height) + " is too large";
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_BGRA;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.assign(static_cast<size_t>(width * height), 0);
    // finish_read frees its state whatever it answers.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        error = std::string("bad PNG file: ") + png.message;
        image = DecodedImage{};
        return false;
    }
    return true;
}

bool EncodePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitch, bool keepAlpha,
               std::string& error) {
    if (pixels == nullptr || width < 1 || height < 1 || pitch < width * 4) {
        error = "nothing to write";
        return false;
    }
    const size_t channels = keepAlpha ? 4 : 3;
    std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * channels);
    uint8_t* out = rows.data();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                            static_cast<size_t>(y) * static_cast<size_t>(pitch));
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            *out++ = static_cast<uint8_t>(p);
            *out++ = static_cast<uint8_t>(p >> 8);
            *out++ = static_cast<uint8_t>(p >> 16);
            if (keepAlpha) *out++ = static_cast<uint8_t>(p >> 24);
        }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = keepAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    if (!png_image_write_to_file(&png, path.c_str(), 0, rows.data(), 0, nullptr)) {
        error = "cannot write " + path + ": " + png.message;
        return false;
    }
    return true;
}

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& image, std::string& error, int64_t maxPixels) {
    image = DecodedImage{};
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data != nullptr && size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) {
        return DecodePng(data, size, image, error, maxPixels);
    }
    if (data != nullptr && size >= 2 && data[0] == 'B' && data[1] == 'M') {
        return DecodeBmp(data, size, image, error, maxPixels);
    }
    error = "neither a PNG nor a BMP file";
    return false;
}
