// libdisplay_image as a host uses it: files read into buffers of each format,
// buffers and frames written and read back, and bad files refused with a
// reason.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <display/IDisplay.h>
#include <display/ImageFile.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string TempPath(const std::string& name) {
    return "/tmp/display-imagefile-" + std::to_string(getpid()) + "-" + name;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

struct BufferDeleter {
    void operator()(ImageBuffer* b) const { DestroyImage(&b); }
};
using BufferPtr = std::unique_ptr<ImageBuffer, BufferDeleter>;

// Pixel (x, y) of a buffer as a 32-bit integer (2 or 4 bytes).
uint32_t At(const ImageBuffer* b, int x, int y) {
    const uint8_t* row = ImageBufferPixelsConst(b) + static_cast<size_t>(y) * b->nPitch;
    if (b->nFormat == IMAGEFORMAT_A8R8G8B8) {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}

// A pattern in which every channel takes many values, alpha included.
uint32_t Pattern(int x, int y) {
    return static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) << 24 | static_cast<uint32_t>((x * 7) & 0xFF) << 16 |
           static_cast<uint32_t>((y * 13) & 0xFF) << 8 | static_cast<uint32_t>((x * y) & 0xFF);
}

// The value an 8-bit ARGB pixel takes in each format, rounded to nearest.
uint32_t Expected(uint32_t p, int format) {
    const uint32_t a = p >> 24, r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    auto n4 = [](uint32_t v) { return (v * 15 + 127) / 255; };
    auto n5 = [](uint32_t v) { return (v * 31 + 127) / 255; };
    switch (format) {
        case IMAGEFORMAT_A4R4G4B4: return n4(a) << 12 | n4(r) << 8 | n4(g) << 4 | n4(b);
        case IMAGEFORMAT_A1R5G5B5: return (a >= 128 ? 0x8000u : 0u) | n5(r) << 10 | n5(g) << 5 | n5(b);
        default: return p;
    }
}

// ---- BMP files made by hand ---------------------------------------------------

void Put16(Bytes& b, size_t at, uint32_t v) { b[at] = v & 0xFF; b[at + 1] = v >> 8 & 0xFF; }
void Put32(Bytes& b, size_t at, uint32_t v) { Put16(b, at, v & 0xFFFF); Put16(b, at + 2, v >> 16); }

// A BMP of width x height from ARGB pixels; bits 8 (the pixels must be in the
// palette), 24 or 32; masks != 0 writes a 124-byte header with bit fields.
Bytes MakeBmp(int width, int height, int bits, const std::vector<uint32_t>& pixels, bool topDown = false,
              const std::vector<uint32_t>& palette = {}, bool fields = false) {
    const uint32_t infoSize = fields ? 124 : 40;
    const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * 4;
    const uint32_t stride = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
    const uint32_t offset = 14 + infoSize + paletteBytes;
    Bytes b(offset + stride * static_cast<uint32_t>(height), 0);
    b[0] = 'B'; b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, offset);
    Put32(b, 14, infoSize);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(topDown ? -height : height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bits));
    Put32(b, 30, fields ? 3 : 0);
    Put32(b, 46, static_cast<uint32_t>(palette.size()));
    if (fields) {
        // Channels in an unusual order: A B G R from the top byte down.
        Put32(b, 54, 0x000000FFu); Put32(b, 58, 0x0000FF00u); Put32(b, 62, 0x00FF0000u); Put32(b, 66, 0xFF000000u);
    }
    for (size_t i = 0; i < palette.size(); ++i) Put32(b, 14 + infoSize + 4 * i, palette[i] & 0xFFFFFF);
    for (int y = 0; y < height; ++y) {
        const size_t row = offset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            if (bits == 8) {
                size_t index = 0;
                while (index < palette.size() && (palette[index] & 0xFFFFFF) != (p & 0xFFFFFF)) ++index;
                b[row + x] = static_cast<uint8_t>(index);
            } else if (bits == 24) {
                b[row + 3 * x] = p & 0xFF; b[row + 3 * x + 1] = p >> 8 & 0xFF; b[row + 3 * x + 2] = p >> 16 & 0xFF;
            } else if (fields) {
                const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, bl = p & 0xFF, a = p >> 24;
                Put32(b, row + 4 * x, a << 24 | bl << 16 | g << 8 | r);
            } else {
                Put32(b, row + 4 * x, p);
            }
        }
    }
    return b;
}

Bytes EncodePngMemory(const void* pixels, int width, int height, png_uint_32 format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr));
    Bytes bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr));
    bytes.resize(size);
    return bytes;
}

std::vector<uint32_t> PatternPixels(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = Pattern(x, y);
    return pixels;
}

void ExpectPixels(const ImageBuffer* buffer, int width, int height, const std::vector<uint32_t>& argb, int format) {
    ASSERT_NE(buffer, nullptr) << ImageLastError();
    ASSERT_EQ(buffer->nWidth, width);
    ASSERT_EQ(buffer->nHeight, height);
    ASSERT_EQ(buffer->nFormat, format);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (At(buffer, x, y) != Expected(argb[static_cast<size_t>(y) * width + x], format) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << At(buffer, x, y) << " expected "
                              << Expected(argb[static_cast<size_t>(y) * width + x], format);
    EXPECT_EQ(wrong, 0);
}

// ---- Reading good files ---------------------------------------------------------

TEST(ImageFile, PngAndBmpReadIntoEveryFormat) {
    const int w = 13, h = 7;  // odd width: BMP rows are padded
    const std::vector<uint32_t> argb = PatternPixels(w, h);
    std::vector<uint32_t> opaque = argb;
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    std::vector<uint32_t> palette;
    std::vector<uint32_t> paletted(argb.size());
    for (size_t i = 0; i < argb.size(); ++i) {
        paletted[i] = 0xFF000000u | static_cast<uint32_t>(i % 5) * 0x334411u;
        if (i < 5) palette.push_back(paletted[i]);
    }
    std::vector<uint32_t> noAlpha = argb;
    for (uint32_t& p : noAlpha) p &= 0x00FFFFFFu;

    struct Case {
        const char* name;
        Bytes file;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"png rgba", EncodePngMemory(argb.data(), w, h, PNG_FORMAT_BGRA), argb},
        {"bmp 8-bit paletted", MakeBmp(w, h, 8, paletted, false, palette), paletted},
        {"bmp 24-bit", MakeBmp(w, h, 24, opaque), opaque},
        {"bmp 24-bit top-down", MakeBmp(w, h, 24, opaque, true), opaque},
        {"bmp 32-bit with alpha", MakeBmp(w, h, 32, argb), argb},
        {"bmp 32-bit, alpha all zero: opaque", MakeBmp(w, h, 32, noAlpha), opaque},
        {"bmp 32-bit bit fields", MakeBmp(w, h, 32, argb, false, {}, true), argb},
    };
    for (const Case& c : cases) {
        for (int format : {IMAGEFORMAT_A1R5G5B5, IMAGEFORMAT_A4R4G4B4, IMAGEFORMAT_A8R8G8B8}) {
            SCOPED_TRACE(std::string(c.name) + ", format " + std::to_string(format));
            const std::string path = TempPath("good");
            WriteFile(path, c.file);
            BufferPtr fromFile(ImageBufferLoadFile(path.c_str(), format));
            ExpectPixels(fromFile.get(), w, h, c.expected, format);
            EXPECT_STREQ(ImageLastError(), "");
            BufferPtr fromMemory(ImageBufferLoadMemory(c.file.data(), c.file.size(), format));
            ExpectPixels(fromMemory.get(), w, h, c.expected, format);
            std::remove(path.c_str());
        }
    }
}

TEST(ImageFile, GreyPngIsGreyAndOpaque) {
    const uint8_t grey[6] = {0, 50, 100, 150, 200, 255};
    const Bytes file = EncodePngMemory(grey, 3, 2, PNG_FORMAT_GRAY);
    BufferPtr buffer(ImageBufferLoadMemory(file.data(), file.size(), IMAGEFORMAT_A8R8G8B8));
    ASSERT_NE(buffer, nullptr) << ImageLastError();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At(buffer.get(), i % 3, i / 3), 0xFF000000u | grey[i] * 0x010101u);
}

// Saving a buffer of any format and reading it into the same format gives the
// same pixels back.
TEST(ImageFile, SavedBuffersReadBackUnchanged) {
    for (int format : {IMAGEFORMAT_A1R5G5B5, IMAGEFORMAT_A4R4G4B4, IMAGEFORMAT_A8R8G8B8}) {
        SCOPED_TRACE(format);
        const int w = 31, h = 9;
        BufferPtr buffer(CreateImage(w, h, format));
        ASSERT_NE(buffer, nullptr);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t p = Pattern(x * 3, y * 5) ^ static_cast<uint32_t>(x * 2654435761u);
                uint8_t* row = ImageBufferPixels(buffer.get()) + static_cast<size_t>(y) * buffer->nPitch;
                if (format == IMAGEFORMAT_A8R8G8B8) std::memcpy(row + 4 * x, &p, 4);
                else std::memcpy(row + 2 * x, &p, 2);
            }
        }
        const std::string path = TempPath("saved.png");
        ASSERT_EQ(ImageBufferSavePng(buffer.get(), path.c_str()), 1) << ImageLastError();
        BufferPtr back(ImageBufferLoadFile(path.c_str(), format));
        ASSERT_NE(back, nullptr) << ImageLastError();
        ASSERT_EQ(back->nWidth, w);
        ASSERT_EQ(back->nHeight, h);
        EXPECT_EQ(std::memcmp(ImageBufferPixels(back.get()), ImageBufferPixels(buffer.get()),
                              static_cast<size_t>(buffer->nPitch) * h),
                  0);
        std::remove(path.c_str());
    }
}

TEST(ImageFile, WindowFrameIsSavedAsPresented) {
    HWND window = HostWindowCreateOffscreen(64, 64);
    IDisplay* display = CreateDisplayDXD3D8();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->CreateScreen(window, 64), S_OK);
    const std::string path = TempPath("frame.png");
    EXPECT_EQ(HostWindowSavePng(window, path.c_str()), 0);
    EXPECT_NE(std::string(ImageLastError()).find("no frame"), std::string::npos) << ImageLastError();
    display->BeginScreen();
    display->ClearScreen(0xFF102030);
    display->FillRect(10, 20, 5, 5, 0xFFFFFFFF);
    ASSERT_EQ(display->EndScreen(), S_OK);
    ASSERT_EQ(HostWindowSavePng(window, path.c_str()), 1) << ImageLastError();
    BufferPtr saved(ImageBufferLoadFile(path.c_str(), IMAGEFORMAT_A8R8G8B8));
    ASSERT_NE(saved, nullptr) << ImageLastError();
    int width = 0, height = 0, pitch = 0;
    const uint32_t* frame = HostWindowPixels(window, &width, &height, &pitch);
    ASSERT_EQ(saved->nWidth, width);
    ASSERT_EQ(saved->nHeight, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(At(saved.get(), x, y), 0xFF000000u | frame[y * (pitch / 4) + x]) << x << "," << y;
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    HostWindowDestroy(window);
    std::remove(path.c_str());
}

// ---- Bad files --------------------------------------------------------------------

// A PNG whose IHDR declares the given size, with a correct checksum.
Bytes PngWithSize(uint32_t width, uint32_t height) {
    const uint32_t pixel = 0xFF00FF00u;
    Bytes file = EncodePngMemory(&pixel, 1, 1, PNG_FORMAT_BGRA);
    auto put = [&](size_t at, uint32_t v) {
        file[at] = v >> 24; file[at + 1] = v >> 16 & 0xFF; file[at + 2] = v >> 8 & 0xFF; file[at + 3] = v & 0xFF;
    };
    put(16, width);
    put(20, height);
    put(29, static_cast<uint32_t>(crc32(0, &file[12], 17)));  // over "IHDR" and its 13 bytes
    return file;
}

TEST(ImageFile, BadFilesGiveNullAndAReason) {
    const std::vector<uint32_t> pixels = PatternPixels(8, 4);
    const Bytes png = EncodePngMemory(pixels.data(), 8, 4, PNG_FORMAT_BGRA);
    const Bytes bmp = MakeBmp(8, 4, 32, pixels);
    auto with = [](Bytes b, size_t at, uint32_t v, int bytes = 4) {
        if (bytes == 2) Put16(b, at, v); else Put32(b, at, v);
        return b;
    };
    auto cut = [](Bytes b, size_t size) { b.resize(size); return b; };
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;  // a part of ImageLastError()
    };
    const Case cases[] = {
        {"empty", {}, "neither a PNG nor a BMP"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "neither a PNG nor a BMP"},
        {"png signature only", cut(png, 8), "bad PNG"},
        {"png cut in its header", cut(png, 20), "bad PNG"},
        {"png cut in its data", cut(png, png.size() - 20), "bad PNG"},
        {"png with a wrong header checksum", with(png, 29, 0), "bad PNG"},
        {"png 100000 x 100000", PngWithSize(100000, 100000), "too large"},
        {"png 20000 x 1", PngWithSize(20000, 1), "too large"},
        {"png 0 x 5", PngWithSize(0, 5), "bad PNG"},
        {"bmp cut in its header", cut(bmp, 30), "truncated BMP header"},
        {"bmp cut in its pixels", cut(bmp, bmp.size() - 1), "truncated BMP pixel data"},
        {"bmp pixels past the end", with(bmp, 10, 0x7FFFFFFF), "truncated BMP pixel data"},
        {"bmp width 0", with(bmp, 18, 0), "is not a picture"},
        {"bmp negative width", with(bmp, 18, 0xFFFFFFF0u), "is not a picture"},
        {"bmp height 0", with(bmp, 22, 0), "is not a picture"},
        {"bmp most negative height", with(bmp, 22, 0x80000000u), "is not a picture"},
        {"bmp 100000 x 100000", with(with(bmp, 18, 100000), 22, 100000), "too large"},
        {"bmp 16384 x 16384", with(with(bmp, 18, 16384), 22, 16384), "too large"},
        {"bmp 16 bits", with(bmp, 28, 16, 2), "16 bits per pixel"},
        {"bmp 1 bit", with(bmp, 28, 1, 2), "1 bits per pixel"},
        {"bmp RLE", with(bmp, 30, 1), "compression 1"},
        {"bmp core header", with(bmp, 14, 12), "header of 12 bytes"},
        {"bmp header larger than the file", with(bmp, 14, 100000), "truncated BMP header"},
        {"bmp palette of 300", with(with(MakeBmp(2, 2, 8, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}, false,
                                                 {0xFF000000u}), 46, 300), 28, 8, 2),
         "palette of 300"},
        {"bmp palette past the end", cut(MakeBmp(2, 2, 8, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u},
                                                 false, {0xFF000000u, 0xFFFFFFFFu}), 14 + 40 + 5),
         "truncated BMP palette"},
        {"bmp bit fields not contiguous", with(MakeBmp(2, 2, 32, {0, 0, 0, 0}, false, {}, true), 54, 0x00000F0Fu),
         "not contiguous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int format : {IMAGEFORMAT_A1R5G5B5, IMAGEFORMAT_A8R8G8B8}) {
            EXPECT_EQ(ImageBufferLoadMemory(c.file.data(), c.file.size(), format), nullptr);
            EXPECT_NE(std::string(ImageLastError()).find(c.reason), std::string::npos) << ImageLastError();
        }
        const std::string path = TempPath("bad");
        WriteFile(path, c.file);
        EXPECT_EQ(ImageBufferLoadFile(path.c_str(), IMAGEFORMAT_A4R4G4B4), nullptr);
        const std::string reason = ImageLastError();
        EXPECT_NE(reason.find(path), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        std::remove(path.c_str());
    }
}

TEST(ImageFile, BadArgumentsGiveNullAndAReason) {
    const uint32_t pixel = 0xFFFFFFFFu;
    const Bytes png = EncodePngMemory(&pixel, 1, 1, PNG_FORMAT_BGRA);
    EXPECT_EQ(ImageBufferLoadMemory(png.data(), png.size(), 3), nullptr);
    EXPECT_NE(std::string(ImageLastError()).find("unknown image format 3"), std::string::npos);
    EXPECT_EQ(ImageBufferLoadMemory(nullptr, 10, IMAGEFORMAT_A8R8G8B8), nullptr);
    EXPECT_STRNE(ImageLastError(), "");
    EXPECT_EQ(ImageBufferLoadFile("/nonexistent/folder/x.png", IMAGEFORMAT_A8R8G8B8), nullptr);
    EXPECT_NE(std::string(ImageLastError()).find("cannot open /nonexistent/folder/x.png"), std::string::npos);
    EXPECT_EQ(ImageBufferLoadFile(nullptr, IMAGEFORMAT_A8R8G8B8), nullptr);
    EXPECT_EQ(ImageBufferLoadFile("/tmp", IMAGEFORMAT_A8R8G8B8), nullptr);
    EXPECT_STRNE(ImageLastError(), "");
    EXPECT_EQ(ImageBufferSavePng(nullptr, "/tmp/x.png"), 0);
    BufferPtr buffer(CreateImage(2, 2, IMAGEFORMAT_A8R8G8B8));
    EXPECT_EQ(ImageBufferSavePng(buffer.get(), "/nonexistent/folder/x.png"), 0);
    EXPECT_NE(std::string(ImageLastError()).find("cannot write"), std::string::npos) << ImageLastError();
    EXPECT_EQ(HostWindowSavePng(nullptr, "/tmp/x.png"), 0);
}

}  // namespace
