// A long run of a realistic host: sprites from a pool of images that is
// churned every frame, text that walks through more distinct characters than
// the glyph caches hold, marked-up boxes and primitives, a lost device every
// 1,000 frames and a close and reopen of the screen every 10,000. At the end
// the resident memory must be within 5% of what it was after frame 1,000
// (and, in the sanitizer build, LeakSanitizer checks that nothing leaked).
//   display-soak [--frames N] [--report every]   (defaults 100000, 10000)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <display/HostWindow.h>
#include <display/IDisplay.h>
#include <display/ImageBuffer.h>

#include "device/DeviceState.h"
#include "platform/d3d8/d3d8_testing.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's quarantine grows the resident set
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
        resident = 0;
    }
    std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Pool {
    std::vector<int> images;
};

ImageBuffer* PatternBuffer(std::mt19937& random, int width, int height, int format) {
    ImageBuffer* buffer = CreateImage(width, height, format);
    if (buffer == nullptr) {
        return nullptr;
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer + 1);
    const uint32_t seed = static_cast<uint32_t>(random());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < buffer->nPitch; ++x) {
            bytes[static_cast<size_t>(y) * buffer->nPitch + x] = static_cast<uint8_t>(seed + x * 3 + y * 7);
        }
    }
    return buffer;
}

// Pool slot `slot` always holds an image of the same size and format (new
// pixels each time), so that the scene's memory stays the same while images
// are freed and made all the time.
int NewImage(IDisplay* display, std::mt19937& random, size_t slot) {
    const int width = 8 + static_cast<int>(slot * 37 % 180);
    const int height = 8 + static_cast<int>(slot * 53 % 140);
    ImageBuffer* buffer = PatternBuffer(random, width, height, static_cast<int>(slot % 3));
    const int handle = display->CreateImageFromBuffer(buffer);
    DestroyImage(&buffer);
    return handle;
}

// `count` GBK characters starting at character number `first` of the
// GB2312 hanzi area (rows 0xB0-0xF7, columns 0xA1-0xFE), with some ASCII.
std::string Characters(int first, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int n = (first + i) % (72 * 94);
        text.push_back(static_cast<char>(0xB0 + n / 94));
        text.push_back(static_cast<char>(0xA1 + n % 94));
        if (i % 5 == 4) {
            text += " ab";
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 100000;
    long report = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--report") == 0 && i + 1 < argc) {
            report = std::max(1L, std::strtol(argv[++i], nullptr, 10));
        }
    }
    if (frames < 1) {
        std::fprintf(stderr, "usage: display-soak [--frames N]\n");
        return 2;
    }
    std::mt19937 random(12345);
    HWND window = HostWindowCreateOffscreen(800, 600);
    IDisplay* display = CreateDisplayDXD3D8();
    if (display == nullptr || display->CreateScreen(window, SCREEN_800x600) != S_OK) {
        std::fprintf(stderr, "display-soak: no screen\n");
        return 1;
    }
    ImageBuffer* backdrop = PatternBuffer(random, 800, 600, IMAGEFORMAT_A8R8G8B8);
    int background = display->CreateImageFromBuffer(backdrop);
    Pool pool;
    for (size_t i = 0; i < 48; ++i) {
        pool.images.push_back(NewImage(display, random, i));
    }
    long residentAt1000 = 0;
    long failedFrames = 0;
    int glyph = 0;
    for (long frame = 1; frame <= frames; ++frame) {
        if (frame % 10000 == 5000) {
            // Close and reopen: every image goes and is made again. (Half-way
            // between reports, so that the last frame is not the first after one.)
            display->CloseScreen();
            if (display->CreateScreen(window, SCREEN_800x600) != S_OK) {
                std::fprintf(stderr, "display-soak: reopen failed at frame %ld\n", frame);
                return 1;
            }
            background = display->CreateImageFromBuffer(backdrop);
            for (size_t i = 0; i < pool.images.size(); ++i) {
                pool.images[i] = NewImage(display, random, i);
            }
        }
        if (frame % 1000 == 500) {
            d3d8test::LoseDevice(g_Device, static_cast<int>(random() % 3));
        }
        // Churn: two images of the pool are replaced every frame.
        for (int k = 0; k < 2; ++k) {
            const size_t slot = random() % pool.images.size();
            display->ReleaseImage(pool.images[slot]);
            pool.images[slot] = NewImage(display, random, slot);
        }
        display->BeginScreen();
        display->ClearScreen(0xFF000000u);
        display->DrawImage(0, 0, background, DRAWFLAG_OPAQUE, 0xFFFFFFFFu);
        display->SetRotation(static_cast<float>(frame % 360));
        for (size_t i = 0; i < 40; ++i) {
            const int image = pool.images[(i * 7 + static_cast<size_t>(frame)) % pool.images.size()];
            const DWORD flags = i % 5 == 0 ? DRAWFLAG_ROTATE : i % 7 == 0 ? DRAWFLAG_ADDITIVE : 0;
            display->DrawImage(static_cast<int>(random() % 800) - 50, static_cast<int>(random() % 600) - 50, image, flags,
                               0xFF000000u | static_cast<D3DCOLOR>(random()));
        }
        display->SetRotation(0.0f);
        // 60 new characters a frame: the caches turn over all the time.
        const std::string text = Characters(glyph, 60);
        glyph += 60;
        display->DrawTextBox(20, 20, 760, 200, text.c_str(), frame % 2 == 0 ? 16 : 12, 2, 0xFFFFFFFFu, TEXT_HCENTER);
        display->DrawMarkupBox(20, 420, 400, 160, "~C1Score~C0: 12345 ~F1~C2\xb5\xc3\xb7\xd6~~", 16, 0, 0);
        display->DrawString(600, 560, "FPS 60", 0xFFFFFF00u, 12);
        for (int i = 0; i < 10; ++i) {
            display->FillRect(static_cast<int>(random() % 780), static_cast<int>(random() % 580), 20, 20,
                              0x80000000u | static_cast<D3DCOLOR>(random() & 0xFFFFFF));
            display->DrawLine(static_cast<int>(random() % 800), 0, static_cast<int>(random() % 800), 599,
                              0xFF00FF00u);
        }
        if (display->EndScreen() != S_OK) {
            ++failedFrames;
        }
        if (frame == 1000) {
            residentAt1000 = ResidentKiB();
        }
        if (frame % report == 0) {
            const struct mallinfo2 heap = mallinfo2();
            std::printf("frame %ld: resident %ld KiB, heap in use %zu KiB of %zu KiB, mapped %zu KiB\n", frame,
                        ResidentKiB(), heap.uordblks / 1024, heap.arena / 1024, heap.hblkhd / 1024);
            std::fflush(stdout);
        }
    }
    const long residentAtEnd = ResidentKiB();
    for (int image : pool.images) {
        display->ReleaseImage(image);
    }
    display->ReleaseImage(background);
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    DestroyImage(&backdrop);
    HostWindowDestroy(window);

    std::printf("%ld frames, %ld not presented (lost device); resident after frame 1000: %ld KiB, at the end: %ld KiB\n",
                frames, failedFrames, residentAt1000, residentAtEnd);
    if (frames >= 1000 && !kSanitized) {
        const double growth = static_cast<double>(residentAtEnd - residentAt1000) / static_cast<double>(residentAt1000);
        std::printf("growth: %+.2f%%\n", growth * 100.0);
        if (growth > 0.05 || growth < -0.05) {
            std::fprintf(stderr, "display-soak: resident memory moved by more than 5%%\n");
            return 1;
        }
    }
    return 0;
}
