// A minimal host: opens a window, draws an image and a line of Chinese text,
// presents, and checks what landed on screen. Build it against an installed
// module with find_package(display) or pkg-config (see docs/guide.md).
#include <display/IDisplay.h>

#include <cstdio>

int main() {
    // An offscreen window keeps the presented frame in memory; a real host
    // would join its own window (see HostWindowCreateCallback, HostWindowSdl.h).
    HWND window = HostWindowCreateOffscreen(320, 240);
    IDisplay* display = CreateDisplayDXD3D8();
    if (window == nullptr || display == nullptr || display->CreateScreen(window, 320) != S_OK) {
        std::fprintf(stderr, "minimal_host: cannot open the screen\n");
        return 1;
    }

    // A 64 x 64 image from a software buffer: a red-to-blue gradient.
    ImageBuffer* buffer = CreateImage(64, 64, IMAGEFORMAT_A8R8G8B8);
    auto* pixels = reinterpret_cast<uint32_t*>(ImageBufferPixels(buffer));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            pixels[y * 64 + x] = 0xFF000000u | static_cast<uint32_t>((255 - x * 4) << 16 | (y * 4));
        }
    }
    const int image = display->CreateImageFromBuffer(buffer);
    DestroyImage(&buffer);

    display->BeginScreen();
    display->ClearScreen(0xFF000000);
    display->DrawImage(10, 10, image, 0, 0xFFFFFFFF);
    // "你好，世界" in GBK, then ASCII.
    const int textResult = display->DrawString(10, 100, "\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7 hello", 0xFFFFFF00, 16);
    display->EndScreen();

    int width = 0, height = 0, pitch = 0;
    const uint32_t* frame = HostWindowPixels(window, &width, &height, &pitch);
    const bool imageShown = frame != nullptr && (frame[10 * (pitch / 4) + 10] & 0xFFFFFF) == 0xFF0000u;
    int textPixels = 0;
    for (int y = 100; frame != nullptr && y < 116; ++y) {
        for (int x = 10; x < 200; ++x) {
            if ((frame[y * (pitch / 4) + x] & 0xFFFFFF) == 0xFFFF00u) ++textPixels;
        }
    }

    display->ReleaseImage(image);
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    HostWindowDestroy(window);

    std::printf("minimal_host: %dx%d frame, image %s, text %s (%d pixels)\n", width, height,
                imageShown ? "shown" : "MISSING", textResult == 0 ? "drawn" : "NOT DRAWN (no font)", textPixels);
    return imageShown && textResult == 0 && textPixels > 0 ? 0 : 1;
}
