// libdisplay_image: the exported functions. Buffers are made with the
// module's CreateImage, so the host frees them with DestroyImage as usual.
#include <display/ImageFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/image/ImageCodec.h"

namespace {

constexpr long kMaxFileBytes = 1L << 30;

thread_local char t_LastError[512] = "";

void SetError(const std::string& message) { std::snprintf(t_LastError, sizeof t_LastError, "%s", message.c_str()); }
void ClearError() { t_LastError[0] = '\0'; }

ImageBuffer* ToBuffer(const DecodedImage& image, int format) {
    ImageBuffer* buffer = CreateImage(image.width, image.height, format);
    if (buffer == nullptr) {
        SetError("out of memory for a " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 " buffer");
        return nullptr;
    }
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* in = &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width)];
        uint8_t* row = ImageBufferPixels(buffer) + static_cast<size_t>(y) * static_cast<size_t>(buffer->nPitch);
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = in[x];
            const uint32_t a = p >> 24, r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            if (format == IMAGEFORMAT_A8R8G8B8) {
                std::memcpy(row + 4 * x, &p, 4);
                continue;
            }
            uint16_t value = 0;
            if (format == IMAGEFORMAT_A4R4G4B4) {
                value = static_cast<uint16_t>(Narrow8To4(a) << 12 | Narrow8To4(r) << 8 | Narrow8To4(g) << 4 |
                                              Narrow8To4(b));
            } else {
                value = static_cast<uint16_t>((a >= 128 ? 0x8000u : 0u) | Narrow8To5(r) << 10 | Narrow8To5(g) << 5 |
                                              Narrow8To5(b));
            }
            std::memcpy(row + 2 * x, &value, 2);
        }
    }
    return buffer;
}

bool ValidFormat(int format) {
    return format == IMAGEFORMAT_A1R5G5B5 || format == IMAGEFORMAT_A4R4G4B4 || format == IMAGEFORMAT_A8R8G8B8;
}

}  // namespace

extern "C" {

ImageBuffer* ImageBufferLoadMemory(const void* data, size_t size, int format) {
    ClearError();
    if (!ValidFormat(format)) {
        SetError("unknown image format " + std::to_string(format));
        return nullptr;
    }
    DecodedImage image;
    std::string error;
    if (!DecodeImage(static_cast<const uint8_t*>(data), size, image, error)) {
        SetError(error);
        return nullptr;
    }
    return ToBuffer(image, format);
}

ImageBuffer* ImageBufferLoadFile(const char* path, int format) {
    ClearError();
    if (path == nullptr) {
        SetError("no path");
        return nullptr;
    }
    if (!ValidFormat(format)) {
        SetError("unknown image format " + std::to_string(format));
        return nullptr;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) {
        SetError(std::string("cannot open ") + path + ": " + std::strerror(errno));
        return nullptr;
    }
    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
    if (size < 0 || size > kMaxFileBytes || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        SetError(std::string("cannot read ") + path + ": not a regular file of at most 1 GiB");
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        SetError(std::string("cannot read ") + path);
        return nullptr;
    }
    ImageBuffer* buffer = ImageBufferLoadMemory(bytes.data(), bytes.size(), format);
    if (buffer == nullptr) {
        SetError(std::string(path) + ": " + t_LastError);
    }
    return buffer;
}

int ImageBufferSavePng(const ImageBuffer* buffer, const char* path) {
    ClearError();
    if (buffer == nullptr || path == nullptr) {
        SetError("no buffer or no path");
        return 0;
    }
    const int width = buffer->nWidth, height = buffer->nHeight, format = buffer->nFormat;
    const int bytes = format == IMAGEFORMAT_A8R8G8B8 ? 4 : 2;
    if (width < 1 || height < 1 || !ValidFormat(format) || buffer->nPitch < width * bytes) {
        SetError("not a buffer this library can write (size, format or pitch)");
        return 0;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = ImageBufferPixelsConst(buffer) + static_cast<size_t>(y) * static_cast<size_t>(buffer->nPitch);
        uint32_t* out = &pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
        for (int x = 0; x < width; ++x) {
            if (format == IMAGEFORMAT_A8R8G8B8) {
                std::memcpy(&out[x], row + 4 * x, 4);
                continue;
            }
            uint16_t v = 0;
            std::memcpy(&v, row + 2 * x, 2);
            if (format == IMAGEFORMAT_A4R4G4B4) {
                out[x] = Widen4To8(v >> 12u & 15u) << 24 | Widen4To8(v >> 8u & 15u) << 16 |
                         Widen4To8(v >> 4u & 15u) << 8 | Widen4To8(v & 15u);
            } else {
                out[x] = ((v & 0x8000u) != 0 ? 0xFF000000u : 0u) | Widen5To8(v >> 10u & 31u) << 16 |
                         Widen5To8(v >> 5u & 31u) << 8 | Widen5To8(v & 31u);
            }
        }
    }
    std::string error;
    if (!EncodePng(path, pixels.data(), width, height, width * 4, true, error)) {
        SetError(error);
        return 0;
    }
    return 1;
}

int HostWindowSavePng(HWND window, const char* path) {
    ClearError();
    if (window == nullptr || path == nullptr) {
        SetError("no window or no path");
        return 0;
    }
    int width = 0, height = 0, pitch = 0;
    const uint32_t* pixels = HostWindowPixels(window, &width, &height, &pitch);
    if (pixels == nullptr) {
        SetError("the window has presented no frame yet");
        return 0;
    }
    std::string error;
    if (!EncodePng(path, pixels, width, height, pitch, false, error)) {
        SetError(error);
        return 0;
    }
    return 1;
}

const char* ImageLastError(void) { return t_LastError; }

}  // extern "C"
