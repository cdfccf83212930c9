// libdisplay_image and libdisplay_sdl when memory runs out, as a host links
// them: nothing escapes their C functions, a failure answers null (or 0) with
// a reason, and once memory is back they work as before. The failing
// allocator fails operator new, malloc and calloc alike (libpng and SDL
// allocate with malloc).
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <display/HostWindow.h>
#include <display/IDisplay.h>
#include <display/ImageFile.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "FailingAlloc.h"

#ifdef DISPLAY_TEST_SDL
#include <SDL.h>
#include <display/HostWindowSdl.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

std::string TempPath(const std::string& name) {
    return "/tmp/display-hostlibs-" + std::to_string(getpid()) + "-" + name;
}

Bytes EncodePngMemory(const std::vector<uint32_t>& pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    Bytes bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
    bytes.resize(size);
    return bytes;
}

// A one-pixel PNG whose header declares width x height: a few dozen bytes.
Bytes PngDeclaring(uint32_t width, uint32_t height) {
    Bytes file = EncodePngMemory({0xFF00FF00u}, 1, 1);
    auto put = [&](size_t at, uint32_t v) {
        file[at] = v >> 24; file[at + 1] = v >> 16 & 0xFF; file[at + 2] = v >> 8 & 0xFF; file[at + 3] = v & 0xFF;
    };
    put(16, width);
    put(20, height);
    put(29, static_cast<uint32_t>(crc32(0, &file[12], 17)));
    return file;
}

uint32_t Pattern(int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(x * 7 + y * 131) | static_cast<uint32_t>(x ^ y) << 16;
}

struct BufferDeleter {
    void operator()(ImageBuffer* b) const { DestroyImage(&b); }
};
using BufferPtr = std::unique_ptr<ImageBuffer, BufferDeleter>;

BufferPtr PatternBuffer(int width, int height) {
    BufferPtr buffer(CreateImage(width, height, IMAGEFORMAT_A8R8G8B8));
    for (int y = 0; buffer && y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(ImageBufferPixels(buffer.get()) + static_cast<size_t>(y) * buffer->nPitch);
        for (int x = 0; x < width; ++x) row[x] = Pattern(x, y);
    }
    return buffer;
}

// Pixels a host could load, whatever the process has left: its pixels are
// not allocated before the file shows them to be there, and a picture too
// large for the memory left is refused with a reason. (Allocations above
// 32 MiB fail here, as under `ulimit -v`.)
TEST(ImageFileMemory, PicturesLargerThanTheMemoryLeftAreRefusedWithAReason) {
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
        bool asksForMore;  // whether a large allocation is tried (and fails) on the way
    };
    // 4096 x 4096 of one colour packs into a small file but needs 64 MiB.
    const std::vector<uint32_t> flat(4096u * 4096u, 0xFF336699u);
    // 71 bytes whose second chunk declares 0x3100000C bytes (a fuzzer's find).
    const Bytes longChunk = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0xf3, 0xff,
        0x61, 0x31, 0x00, 0x00, 0x0c, 0x74, 0x45, 0x58, 0x74, 0x43, 0x6f, 0x6d, 0x6d, 0x65, 0x6e, 0x74,
        0x00, 0x73, 0x65, 0x65, 0x64, 0xcb, 0x99, 0xb6, 0xe3, 0x00, 0x00, 0x00, 0x64, 0x49, 0x44, 0x41,
        0x54, 0x6a, 0x6a, 0x6a, 0x6a, 0x6a, 0x6a};
    const Case cases[] = {
        {"73 bytes declaring 8192 x 8192", PngDeclaring(8192, 8192), "holds only", false},
        {"73 bytes declaring 16384 x 4096", PngDeclaring(16384, 4096), "holds only", false},
        {"71 bytes with a chunk of 784 MiB", longChunk, "runs past the end", false},
        {"4096 x 4096 of one colour", EncodePngMemory(flat, 4096, 4096), "out of memory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuffer* buffer = nullptr;
        {
            failalloc::ArmAbove(32u << 20);
            buffer = ImageBufferLoadMemory(c.file.data(), c.file.size(), IMAGEFORMAT_A8R8G8B8);
            EXPECT_EQ(failalloc::Fired(), c.asksForMore);
            failalloc::Disarm();
        }
        EXPECT_EQ(buffer, nullptr);
        EXPECT_NE(std::string(ImageLastError()).find(c.reason), std::string::npos) << ImageLastError();
        DestroyImage(&buffer);
    }
}

// Writing needs a row's worth of memory, not a copy of the picture.
TEST(ImageFileMemory, LargePicturesAreWrittenWithoutACopyOfThem) {
    BufferPtr buffer = PatternBuffer(2048, 2048);
    ASSERT_NE(buffer, nullptr);
    IDisplay* display = CreateDisplayDXD3D8();
    HWND window = HostWindowCreateOffscreen(1024, 768);
    ASSERT_EQ(display->CreateScreen(window, SCREEN_1024x768), S_OK);
    display->BeginScreen();
    display->ClearScreen(0xFF405060u);
    ASSERT_EQ(display->EndScreen(), S_OK);

    const std::string bufferPath = TempPath("large.png"), framePath = TempPath("frame.png");
    failalloc::ArmAbove(1u << 20);
    const int bufferSaved = ImageBufferSavePng(buffer.get(), bufferPath.c_str());
    const int frameSaved = HostWindowSavePng(window, framePath.c_str());
    failalloc::Disarm();
    EXPECT_EQ(bufferSaved, 1) << ImageLastError();
    EXPECT_EQ(frameSaved, 1) << ImageLastError();

    BufferPtr back(ImageBufferLoadFile(bufferPath.c_str(), IMAGEFORMAT_A8R8G8B8));
    ASSERT_NE(back, nullptr) << ImageLastError();
    EXPECT_EQ(std::memcmp(ImageBufferPixelsConst(back.get()), ImageBufferPixelsConst(buffer.get()),
                          static_cast<size_t>(2048) * 2048 * 4),
              0);
    BufferPtr frame(ImageBufferLoadFile(framePath.c_str(), IMAGEFORMAT_A8R8G8B8));
    ASSERT_NE(frame, nullptr) << ImageLastError();
    EXPECT_EQ(frame->nWidth, 1024);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(ImageBufferPixelsConst(frame.get()))[5000], 0xFF405060u);
    std::remove(bufferPath.c_str());
    std::remove(framePath.c_str());
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    HostWindowDestroy(window);
}

// Each allocation of each of the library's functions fails in turn.
TEST(ImageFileMemory, EachSingleAllocationFailsWithAReason) {
    const int width = 40, height = 30;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = Pattern(x, y);
    const Bytes png = EncodePngMemory(pixels, width, height);
    const std::string pngPath = TempPath("in.png"), outPath = TempPath("out.png");
    {
        FILE* file = std::fopen(pngPath.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(png.data(), 1, png.size(), file);
        std::fclose(file);
    }
    BufferPtr buffer = PatternBuffer(width, height);
    IDisplay* display = CreateDisplayDXD3D8();
    HWND window = HostWindowCreateOffscreen(64, 64);
    ASSERT_EQ(display->CreateScreen(window, 64), S_OK);
    display->BeginScreen();
    ASSERT_EQ(display->EndScreen(), S_OK);

    struct Operation {
        const char* name;
        // Runs it; true when it succeeded (and checks what it made).
        bool (*run)(const Bytes& png, const std::string& in, const std::string& out, const ImageBuffer* b, HWND w);
    };
    const Operation operations[] = {
        {"ImageBufferLoadMemory",
         [](const Bytes& file, const std::string&, const std::string&, const ImageBuffer*, HWND) {
             ImageBuffer* loaded = ImageBufferLoadMemory(file.data(), file.size(), IMAGEFORMAT_A4R4G4B4);
             const bool ok = loaded != nullptr && loaded->nWidth == 40 && loaded->nHeight == 30;
             DestroyImage(&loaded);
             return ok;
         }},
        {"ImageBufferLoadFile",
         [](const Bytes&, const std::string& in, const std::string&, const ImageBuffer*, HWND) {
             ImageBuffer* loaded = ImageBufferLoadFile(in.c_str(), IMAGEFORMAT_A8R8G8B8);
             const bool ok = loaded != nullptr && loaded->nWidth == 40 && loaded->nHeight == 30;
             DestroyImage(&loaded);
             return ok;
         }},
        {"ImageBufferSavePng",
         [](const Bytes&, const std::string&, const std::string& out, const ImageBuffer* b, HWND) {
             return ImageBufferSavePng(b, out.c_str()) == 1;
         }},
        {"HostWindowSavePng",
         [](const Bytes&, const std::string&, const std::string& out, const ImageBuffer*, HWND w) {
             return HostWindowSavePng(w, out.c_str()) == 1;
         }},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        failalloc::Arm(LONG_MAX);
        ASSERT_TRUE(operation.run(png, pngPath, outPath, buffer.get(), window));
        const long total = failalloc::Count();
        failalloc::Disarm();
        ASSERT_GT(total, 0);
        int failures = 0;
        for (long n = 1; n <= total + 1; ++n) {
            failalloc::Arm(n);
            const bool ok = operation.run(png, pngPath, outPath, buffer.get(), window);
            const bool fired = failalloc::Fired();
            failalloc::Disarm();
            if (!ok) {
                ++failures;
                EXPECT_TRUE(fired) << n;
                EXPECT_STRNE(ImageLastError(), "") << n;
            }
            ASSERT_TRUE(operation.run(png, pngPath, outPath, buffer.get(), window)) << "after allocation " << n;
        }
        EXPECT_GT(failures, 0);
    }
    std::remove(pngPath.c_str());
    std::remove(outPath.c_str());
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    HostWindowDestroy(window);
}

#ifdef DISPLAY_TEST_SDL
// Joining an SDL window to the module, and the frames shown through it, with
// each operator new failing in turn (the module's, the library's own handle
// map). SDL's own malloc is left alone: SDL itself does not survive every one
// of them (its renderer faults, its loader leaks).
TEST(SdlWindowMemory, EachSingleAllocationFailsCleanly) {
    failalloc::FailCFunctions(false);
    struct Restore {
        ~Restore() { failalloc::FailCFunctions(true); }
    } restore;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* sdlWindow = SDL_CreateWindow("test", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(sdlWindow, nullptr) << SDL_GetError();
    IDisplay* display = CreateDisplayDXD3D8();

    // Makes the window, shows two frames through it, and destroys it; the
    // screen's answers as a host would see them.
    auto run = [&]() {
        HWND window = HostWindowFromSdl(sdlWindow);
        if (window == nullptr) {
            return false;
        }
        bool ok = display->CreateScreen(window, 64) == S_OK;
        for (int frame = 0; ok && frame < 2; ++frame) {
            display->BeginScreen();
            display->ClearScreen(0xFF000000u | static_cast<uint32_t>(frame * 0x404040));
            ok = display->EndScreen() == S_OK;
        }
        HostWindowSdlRepaint(window);
        display->CloseScreen();
        HostWindowSdlDestroy(window);
        return ok;
    };
    ASSERT_TRUE(run());  // warm: SDL's renderer is made once
    failalloc::Arm(LONG_MAX);
    ASSERT_TRUE(run());
    const long total = failalloc::Count();
    failalloc::Disarm();
    ASSERT_GT(total, 0);
    for (long n = 1; n <= total + 1; ++n) {
        failalloc::Arm(n);
        run();  // any answer; nothing may escape or crash
        failalloc::Disarm();
        ASSERT_TRUE(run()) << "after allocation " << n;
    }
    DestroyDisplayDXD3D8(display);
    SDL_DestroyWindow(sdlWindow);
    SDL_Quit();
}
#endif

}  // namespace
