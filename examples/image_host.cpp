// A host that draws a picture from a file: loads a PNG or BMP with
// libdisplay_image, draws it at natural size and turned, and saves the frame.
//   image_host [PICTURE] [FRAME.png]
// Without a picture it first writes one (a gradient) to image_host_in.png.
#include <display/IDisplay.h>
#include <display/ImageFile.h>
#include <display/Log.h>

#include <cstdio>

namespace {
void PrintLog(void*, const char* message) { std::fprintf(stderr, "display: %s\n", message); }
}  // namespace

int main(int argc, char** argv) {
    const char* picture = argc > 1 ? argv[1] : "image_host_in.png";
    const char* output = argc > 2 ? argv[2] : "image_host_out.png";
    DisplaySetLogCallback(PrintLog, nullptr);  // say why, if something is missing

    if (argc <= 1) {
        ImageBuffer* gradient = CreateImage(96, 64, IMAGEFORMAT_A8R8G8B8);
        auto* pixels = reinterpret_cast<uint32_t*>(ImageBufferPixels(gradient));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
                pixels[y * 96 + x] = 0xFF000000u | static_cast<uint32_t>(x * 2 << 16 | y * 4 << 8 | 0x80);
        const int saved = ImageBufferSavePng(gradient, picture);
        DestroyImage(&gradient);
        if (!saved) {
            std::fprintf(stderr, "image_host: %s\n", ImageLastError());
            return 1;
        }
    }

    ImageBuffer* buffer = ImageBufferLoadFile(picture, IMAGEFORMAT_A8R8G8B8);
    if (buffer == nullptr) {
        std::fprintf(stderr, "image_host: %s\n", ImageLastError());
        return 1;
    }
    HWND window = HostWindowCreateOffscreen(320, 240);
    IDisplay* display = CreateDisplayDXD3D8();
    if (window == nullptr || display == nullptr || display->CreateScreen(window, 320) != S_OK) {
        std::fprintf(stderr, "image_host: cannot open the screen\n");
        return 1;
    }
    const int image = display->CreateImageFromBuffer(buffer);
    const uint32_t corner = *reinterpret_cast<const uint32_t*>(ImageBufferPixels(buffer));
    DestroyImage(&buffer);

    display->BeginScreen();
    display->ClearScreen(0xFF000000);
    display->DrawImage(0, 0, image, 0, 0xFFFFFFFF);
    display->SetOrigin(48.0f, 32.0f);
    display->SetRotation(30.0f);
    display->DrawImage(200, 150, image, DRAWFLAG_ROTATE, 0xFFFFFFFF);
    display->EndScreen();

    int width = 0, height = 0, pitch = 0;
    const uint32_t* frame = HostWindowPixels(window, &width, &height, &pitch);
    const bool shown = frame != nullptr && (corner >> 24) == 0xFF && (frame[0] & 0xFFFFFF) == (corner & 0xFFFFFF);
    const int written = HostWindowSavePng(window, output);
    if (!written) std::fprintf(stderr, "image_host: %s\n", ImageLastError());

    display->ReleaseImage(image);
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    HostWindowDestroy(window);
    std::printf("image_host: %s drawn %s, frame %s\n", picture, shown ? "as loaded" : "WRONG",
                written ? output : "NOT WRITTEN");
    return shown && written ? 0 : 1;
}
