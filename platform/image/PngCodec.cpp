// PNG files: read through libpng's simplified interface (any colour type and
// depth in, 8-bit BGRA, A8R8G8B8 in memory, out), written row by row.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/image/ImageCodec.h"

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

// Whether the file's image data chunks can hold a width x height picture.
// Deflate packs at most 1032 bytes into one, so a file whose data could not
// unpack to the rows its header declares is refused before its pixels are
// allocated. Chunks cut short by the end of the file count as far as they go.
bool HoldsPixelData(const uint8_t* data, size_t size, int64_t width, int64_t height, std::string& error) {
    if (size < 33) {
        return true;  // libpng has already read the header: nothing more to check here
    }
    const int depth = data[24];
    const int colorType = data[25];
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    const int64_t rowBytes = 1 + (width * channels * depth + 7) / 8;  // with its filter byte
    const int64_t needed = rowBytes * height;
    int64_t packed = 0;
    for (size_t at = 8; at + 8 <= size;) {
        const uint32_t length = BigEndian32(data + at);
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
            packed += std::min<int64_t>(length, static_cast<int64_t>(size - at - 8));
        }
        if (length > size - at - 8 || size - at - 8 - length < 4) {
            break;
        }
        at += 12 + static_cast<size_t>(length);
    }
    if (packed * 1032 + 64 >= needed) {
        return true;
    }
    error = "bad PNG file: it declares " + std::to_string(width) + " x " + std::to_string(height) + " pixels but holds only " +
            std::to_string(packed) + " bytes of image data";
    return false;
}

// Whether every chunk fits inside the file. The reader allocates a chunk's
// declared length before it reads it, so a few bytes that declare hundreds of
// megabytes are refused here instead.
bool ChunksFitTheFile(const uint8_t* data, size_t size, std::string& error) {
    for (size_t at = 8; at + 8 <= size;) {
        const uint32_t length = BigEndian32(data + at);
        if (length > 0x7FFFFFFFu || length > size - at - 8) {
            char type[5] = {};
            for (int i = 0; i < 4; ++i) {
                const uint8_t c = data[at + 4 + static_cast<size_t>(i)];
                type[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
            }
            error = std::string("bad PNG file: chunk ") + type + " declares " + std::to_string(length) +
                    " bytes and runs past the end of the file";
            return false;
        }
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) {
            break;
        }
        at += 12 + static_cast<size_t>(length);
    }
    return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, DecodedImage& image, std::string& error, int64_t maxPixels) {
    if (!ChunksFitTheFile(data, size, error)) {
        return false;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        error = std::string("bad PNG file: ") + png.message;
        png_image_free(&png);
        return false;
    }
    const int64_t width = png.width, height = png.height;
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide || width * height > maxPixels) {
        png_image_free(&png);
        error = "PNG size " + std::to_string(width) + " x " + std::to_string(height) + " is too large";
        return false;
    }
    try {
        if (!HoldsPixelData(data, size, width, height, error)) {
            png_image_free(&png);
            return false;
        }
        png.format = PNG_FORMAT_BGRA;
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        image.pixels.assign(static_cast<size_t>(width * height), 0);
    } catch (...) {
        png_image_free(&png);
        image = DecodedImage{};
        throw;
    }
    // finish_read frees its state whatever it answers.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        image = DecodedImage{};
        error = std::string("bad PNG file: ") + png.message;
        return false;
    }
    return true;
}

namespace {

struct PngWriteState {
    char message[256];
};

void OnWriteError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message != nullptr ? message : "error");
    png_longjmp(png, 1);
}

void OnWriteWarning(png_structp, png_const_charp) {}

// libpng's writing, row by row. Its errors jump back here, so nothing in this
// function has a destructor; the two row buffers are the caller's.
bool WriteRows(FILE* file, int width, int height, bool keepAlpha, PngRowSource source, const void* context,
               uint32_t* argb, uint8_t* row, PngWriteState* state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, OnWriteError, OnWriteWarning);
    if (png == nullptr) {
        std::snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 keepAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        source(context, y, argb);
        uint8_t* out = row;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = argb[x];
            *out++ = static_cast<uint8_t>(p >> 16);
            *out++ = static_cast<uint8_t>(p >> 8);
            *out++ = static_cast<uint8_t>(p);
            if (keepAlpha) *out++ = static_cast<uint8_t>(p >> 24);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool EncodePng(const std::string& path, int width, int height, bool keepAlpha, PngRowSource source,
               const void* context, std::string& error) {
    if (source == nullptr || width < 1 || height < 1) {
        error = "nothing to write";
        return false;
    }
    const size_t channels = keepAlpha ? 4 : 3;
    std::unique_ptr<uint32_t[]> argb(new (std::nothrow) uint32_t[static_cast<size_t>(width)]);
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(width) * channels]);
    if (!argb || !row) {
        error = "out of memory for a row of " + std::to_string(width) + " pixels";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    PngWriteState state{};
    bool written = WriteRows(file, width, height, keepAlpha, source, context, argb.get(), row.get(), &state);
    if (std::fclose(file) != 0 && written) {
        written = false;
        std::snprintf(state.message, sizeof state.message, "%s", std::strerror(errno));
    }
    if (!written) {
        std::remove(path.c_str());
        error = "cannot write " + path + ": " + state.message;
    }
    return written;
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
