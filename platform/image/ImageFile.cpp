// libdisplay_image: the exported functions. Buffers are made with the
// module's CreateImage, so the host frees them with DestroyImage as usual.
#include <display/ImageFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/image/ImageCodec.h"

namespace {

constexpr long kMaxFileBytes = 1L << 30;

thread_local char t_LastError[512] = "";

void SetError(const std::string& message) { std::snprintf(t_LastError, sizeof t_LastError, "%s", message.c_str()); }
void ClearError() { t_LastError[0] = '\0'; }
// Allocates nothing: the reason when memory ran out.
void SetOutOfMemory(const char* doing) { std::snprintf(t_LastError, sizeof t_LastError, "out of memory %s", doing); }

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

ImageBuffer* LoadMemory(const void* data, size_t size, int format) {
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

ImageBuffer* LoadFile(const char* path, int format) {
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
    ImageBuffer* buffer = LoadMemory(bytes.data(), bytes.size(), format);
    if (buffer == nullptr) {
        SetError(std::string(path) + ": " + t_LastError);
    }
    return buffer;
}

// Rows of a buffer of any format as A8R8G8B8.
void BufferRow(const void* context, int y, uint32_t* out) {
    const auto* buffer = static_cast<const ImageBuffer*>(context);
    const int format = buffer->nFormat;
    const uint8_t* row = ImageBufferPixelsConst(buffer) + static_cast<size_t>(y) * static_cast<size_t>(buffer->nPitch);
    for (int x = 0; x < buffer->nWidth; ++x) {
        if (format == IMAGEFORMAT_A8R8G8B8) {
            std::memcpy(&out[x], row + 4 * x, 4);
            continue;
        }
        uint16_t v = 0;
        std::memcpy(&v, row + 2 * x, 2);
        if (format == IMAGEFORMAT_A4R4G4B4) {
            out[x] = Widen4To8(v >> 12u & 15u) << 24 | Widen4To8(v >> 8u & 15u) << 16 | Widen4To8(v >> 4u & 15u) << 8 |
                     Widen4To8(v & 15u);
        } else {
            out[x] = ((v & 0x8000u) != 0 ? 0xFF000000u : 0u) | Widen5To8(v >> 10u & 31u) << 16 |
                     Widen5To8(v >> 5u & 31u) << 8 | Widen5To8(v & 31u);
        }
    }
}

// Rows of a presented frame.
struct FrameRows {
    const uint32_t* pixels;
    int width;
    int pitch;
};
void FrameRow(const void* context, int y, uint32_t* out) {
    const auto* frame = static_cast<const FrameRows*>(context);
    std::memcpy(out, reinterpret_cast<const uint8_t*>(frame->pixels) + static_cast<size_t>(y) * static_cast<size_t>(frame->pitch),
                static_cast<size_t>(frame->width) * 4);
}

int SaveBuffer(const ImageBuffer* buffer, const char* path) {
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
    std::string error;
    if (!EncodePng(path, width, height, true, BufferRow, buffer, error)) {
        SetError(error);
        return 0;
    }
    return 1;
}

int SaveWindow(HWND window, const char* path) {
    if (window == nullptr || path == nullptr) {
        SetError("no window or no path");
        return 0;
    }
    FrameRows frame{};
    int height = 0;
    frame.pixels = HostWindowPixels(window, &frame.width, &height, &frame.pitch);
    if (frame.pixels == nullptr) {
        SetError("the window has presented no frame yet");
        return 0;
    }
    std::string error;
    if (!EncodePng(path, frame.width, height, false, FrameRow, &frame, error)) {
        SetError(error);
        return 0;
    }
    return 1;
}

}  // namespace

// Nothing is thrown out of these: running out of memory gives null (or 0)
// and a reason, like any other failure.
extern "C" {

ImageBuffer* ImageBufferLoadMemory(const void* data, size_t size, int format) {
    ClearError();
    try {
        return LoadMemory(data, size, format);
    } catch (const std::bad_alloc&) {
        SetOutOfMemory("reading the picture");
        return nullptr;
    }
}

ImageBuffer* ImageBufferLoadFile(const char* path, int format) {
    ClearError();
    try {
        return LoadFile(path, format);
    } catch (const std::bad_alloc&) {
        SetOutOfMemory("reading the file");
        return nullptr;
    }
}

int ImageBufferSavePng(const ImageBuffer* buffer, const char* path) {
    ClearError();
    try {
        return SaveBuffer(buffer, path);
    } catch (const std::bad_alloc&) {
        SetOutOfMemory("writing the file");
        return 0;
    }
}

int HostWindowSavePng(HWND window, const char* path) {
    ClearError();
    try {
        return SaveWindow(window, path);
    } catch (const std::bad_alloc&) {
        SetOutOfMemory("writing the file");
        return 0;
    }
}

const char* ImageLastError(void) { return t_LastError; }

}  // extern "C"
