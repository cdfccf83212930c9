// The same host sequences on both platforms, each frame written to a file:
// on Linux through libdisplay.so into an offscreen window, on Windows through
// display.dll (the test build, which captures each presented frame) into a
// hidden window. The frames are then compared (FrameCompare.cpp).
//   frame-host OUTPUT-FOLDER   writes OUTPUT-FOLDER/<scene>.ppm for every scene,
//                              and frames.txt: which presented frame (counted
//                              from 1) each scene is, for comparing a replay
//                              of the sequence's trace (display-replay --compare)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <display/IDisplay.h>
#include <display/ImageBuffer.h>

#if defined(_WIN32)
#include <windows.h>
extern "C" __declspec(dllimport) int DisplayTestCaptureFrames();
extern "C" __declspec(dllimport) const uint32_t* DisplayTestFrame(int* width, int* height, unsigned* count);
#endif

#include "Scene.h"

namespace {

// ---- The host's window and the frame it was shown.
#if defined(_WIN32)
HWND MakeWindow(int width, int height) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "DisplayFrameHost";
    RegisterClassA(&windowClass);
    // Hidden: without a window manager, destroying a shown window is slow.
    return CreateWindowExA(0, "DisplayFrameHost", "frames", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}
void FreeWindow(HWND window) { DestroyWindow(window); }
bool StartCapture() { return DisplayTestCaptureFrames() != 0; }
const uint32_t* Frame(HWND, int* width, int* height, int* pitch) {
    unsigned count = 0;
    const uint32_t* pixels = DisplayTestFrame(width, height, &count);
    *pitch = *width * 4;
    return pixels;
}
#else
HWND MakeWindow(int width, int height) { return HostWindowCreateOffscreen(width, height); }
void FreeWindow(HWND window) { HostWindowDestroy(window); }
bool StartCapture() { return true; }
const uint32_t* Frame(HWND window, int* width, int* height, int* pitch) {
    return HostWindowPixels(window, width, height, pitch);
}
#endif

// ---- Images the scenes draw.
template <class Fill>
int MakeImage(IDisplay& display, int width, int height, int format, Fill fill) {
    ImageBuffer* buffer = CreateImage(width, height, format);
    if (buffer == nullptr) {
        return 0;
    }
    uint8_t* row = ImageBufferPixels(buffer);
    const int bytes = format == IMAGEFORMAT_A8R8G8B8 ? 4 : 2;
    for (int y = 0; y < height; ++y, row += buffer->nPitch) {
        for (int x = 0; x < width; ++x) {
            const uint32_t value = fill(x, y);
            std::memcpy(row + x * bytes, &value, static_cast<size_t>(bytes));
        }
    }
    const int image = display.CreateImageFromBuffer(buffer);
    DestroyImage(&buffer);
    return image;
}

// Every texel differs from its neighbours, so a texel taken twice or skipped
// shows at once.
uint32_t Distinct(int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) << 16 |
           static_cast<uint32_t>((x * 5 + y * 53) & 0xFF) << 8 | static_cast<uint32_t>((x ^ y) * 29 & 0xFF);
}

struct Images {
    int distinct = 0;  // 100 x 50, A8R8G8B8
    int wide = 0;      // 600 x 100, A8R8G8B8: two tiles
    int alpha = 0;     // 64 x 64 A8R8G8B8 with alpha ramps
    int gem = 0;       // 40 x 40 A1R5G5B5
    int panel = 0;     // 50 x 30 A4R4G4B4
};

void MakeImages(IDisplay& display, Images& images) {
    images.distinct = MakeImage(display, 100, 50, IMAGEFORMAT_A8R8G8B8, Distinct);
    images.wide = MakeImage(display, 600, 100, IMAGEFORMAT_A8R8G8B8, Distinct);
    images.alpha = MakeImage(display, 64, 64, IMAGEFORMAT_A8R8G8B8, [](int x, int y) {
        return static_cast<uint32_t>(x * 4) << 24 | 0x00FF8000u | static_cast<uint32_t>(y * 4);
    });
    images.gem = MakeImage(display, 40, 40, IMAGEFORMAT_A1R5G5B5, [](int x, int y) {
        const bool inside = std::abs(x - 20) + std::abs(y - 20) < 19;
        return inside ? 0x8000u | static_cast<uint32_t>((x & 31) << 10 | (y & 31) << 5 | ((x + y) & 31)) : 0u;
    });
    images.panel = MakeImage(display, 50, 30, IMAGEFORMAT_A4R4G4B4, [](int x, int y) {
        return 0xF000u | static_cast<uint32_t>((x & 15) << 8 | (y & 15) << 4 | ((x * y) & 15));
    });
}

void ResetState(IDisplay& display) {
    display.SetOrigin(0.0f, 0.0f);
    display.SetScale(1.0f, 1.0f);
    display.SetRotation(0.0f);
    display.SetLinearFilter(false);
    display.EnableClip(false);
    display.SetClipRect(0, 0, 640, 480);
    display.SetFontFamily(0);
}

// ---- The scenes: each draws one frame's content between Begin and End.
struct Scene {
    const char* name;
    void (*draw)(IDisplay& display, const Images& images);
};

const Scene kScenes[] = {
    {"sprite_natural",
     [](IDisplay& d, const Images& im) {
         d.DrawImage(10, 20, im.distinct, 0, 0xFFFFFFFF);
         d.DrawImage(137, 91, im.distinct, 0, 0xFFFFFFFF);
         d.DrawImage(300, 40, im.gem, 0, 0xFFFFFFFF);
         d.DrawImage(400, 40, im.panel, 0, 0xFFFFFFFF);
         d.DrawImage(20, 200, im.wide, 0, 0xFFFFFFFF);
     }},
    {"sprite_tinted_blended",
     [](IDisplay& d, const Images& im) {
         d.DrawImage(10, 10, im.distinct, 0, 0xFF80C0FF);
         d.DrawImage(130, 10, im.distinct, DRAWFLAG_ADDITIVE, 0xFFFFFFFF);
         d.DrawImage(250, 10, im.alpha, 0, 0xFFFFFFFF);
         d.DrawImage(330, 10, im.alpha, DRAWFLAG_ADDITIVE, 0x80FFFFFF);
         d.DrawImage(410, 10, im.alpha, DRAWFLAG_OPAQUE, 0xFFFFFFFF);
         d.DrawImage(10, 100, im.gem, 0, 0x80FF0000);
         d.DrawImage(60, 100, im.panel, DRAWFLAG_OPAQUE, 0xFFFFFFFF);
     }},
    {"sprite_clipped",
     [](IDisplay& d, const Images& im) {
         d.EnableClip(true);
         d.SetClipRect(30, 35, 200, 100);
         d.DrawImage(10, 20, im.distinct, 0, 0xFFFFFFFF);
         d.DrawImage(180, 110, im.distinct, 0, 0xFFFFFFFF);
         d.SetClipRect(250, 50, 300, 60);
         d.DrawImage(200, 30, im.wide, 0, 0xFFFFFFFF);
     }},
    {"sprite_quarter_turns",
     [](IDisplay& d, const Images& im) {
         const float turns[] = {90.0f, 180.0f, 270.0f, -90.0f};
         for (int i = 0; i < 4; ++i) {
             d.SetRotation(turns[i]);
             d.DrawImage(80 + i * 140, 100, im.distinct, DRAWFLAG_ROTATE, 0xFFFFFFFF);
         }
         d.SetOrigin(20.0f, 10.0f);
         d.SetRotation(90.0f);
         d.DrawImage(200, 300, im.distinct, DRAWFLAG_ROTATE, 0xFFFFFFFF);
     }},
    {"sprite_scaled",
     [](IDisplay& d, const Images& im) {
         const float scales[][2] = {{2.0f, 2.0f}, {0.5f, 0.5f}, {1.5f, 0.75f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {3.0f, 1.0f}};
         for (int i = 0; i < 6; ++i) {
             d.SetScale(scales[i][0], scales[i][1]);
             d.DrawImage(110 + (i % 3) * 200, 60 + (i / 3) * 200, im.distinct, DRAWFLAG_SCALE, 0xFFFFFFFF);
         }
     }},
    {"sprite_scaled_linear",
     [](IDisplay& d, const Images& im) {
         d.SetLinearFilter(true);
         d.SetScale(2.0f, 2.0f);
         d.DrawImage(10, 10, im.gem, DRAWFLAG_SCALE, 0xFFFFFFFF);
         d.SetScale(1.7f, 1.3f);
         d.DrawImage(150, 10, im.distinct, DRAWFLAG_SCALE, 0xFFFFFFFF);
         d.SetScale(0.8f, 0.8f);
         d.DrawImage(10, 200, im.wide, DRAWFLAG_SCALE, 0xFFFFFFFF);
     }},
    {"sprite_rotated",
     [](IDisplay& d, const Images& im) {
         d.SetOrigin(50.0f, 25.0f);
         d.SetRotation(30.0f);
         d.DrawImage(150, 120, im.distinct, DRAWFLAG_ROTATE, 0xFFFFFFFF);
         d.SetRotation(45.0f);
         d.SetScale(1.5f, 1.5f);
         d.DrawImage(400, 150, im.distinct, DRAWFLAG_ROTATE | DRAWFLAG_SCALE, 0xFFFFFFFF);
         d.SetLinearFilter(true);
         d.SetRotation(-20.0f);
         d.DrawImage(200, 350, im.gem, DRAWFLAG_ROTATE, 0xFFFFFFFF);
     }},
    {"primitives",
     [](IDisplay& d, const Images& im) {
         d.DrawImage(-1000, -1000, im.gem, 0, 0xFFFFFFFF);  // the normal alpha blend
         d.FillRect(10, 10, 100, 60, 0xFF3060A0);
         d.FillRect(50, 40, 100, 60, 0x80FF8000);
         d.DrawRect(200, 10, 80, 50, 0xFFFFFF00);
         d.DrawRect(300, 10, 1, 1, 0xFFFFFFFF);
         for (int i = 0; i < 8; ++i) {
             d.DrawPoint(10 + i * 3, 120, 0xFF00FF00);
         }
         d.DrawLine(10, 140, 200, 140, 0xFFFF0000);
         d.DrawLine(10, 150, 10, 300, 0xFF00FFFF);
         d.DrawLine(20, 150, 200, 250, 0xFFFF00FF);
         d.DrawLine(200, 260, 20, 160, 0xFFFFFFFF);
         d.DrawLine(300, 100, 620, 470, 0xFF80FF80);
         const float triangle[] = {400.0f, 150.0f, 550.0f, 180.0f, 450.0f, 300.0f};
         d.FillPolygon(3, triangle, 0xC00080FF);
         const D3DCOLOR outline = 0xFFFFFFFF;
         d.DrawPolygon(3, triangle, outline);
         const float fan[] = {100.0f, 350.0f, 200.0f, 330.0f, 250.0f, 400.0f, 180.0f, 460.0f, 90.0f, 430.0f};
         d.FillPolygon(5, fan, 0xFF40C040);
     }},
    {"text",
     [](IDisplay& d, const Images&) {
         d.DrawString(10, 10, "ASCII text 0123456789 ~!@#", 0xFFFFFFFF, 12);
         d.DrawString(10, 30, "\xD6\xD0\xCE\xC4 mixed \xBA\xBA\xD7\xD6 text", 0xFFFFD080, 16);
         d.SetFontFamily(1);
         d.DrawString(10, 60, "Anti-aliased \xD6\xD0\xCE\xC4 family", 0xFFFFFFFF, 16);
         d.DrawString(10, 85, "Small anti-aliased 12", 0xFF80FF80, 12);
         d.SetFontFamily(0);
         d.DrawTextBox(10, 120, 200, 80, "A box of text that wraps over several lines", 12, 2, 0xFFFFFFFF,
                       TEXT_HCENTER | TEXT_VCENTER);
         d.DrawMarkupBox(250, 120, 300, 80, "~C1Colour ~C2markup ~F1family one~F0 and ~~ tilde", 16, 2, TEXT_RIGHT);
         d.EnableClip(true);
         d.SetClipRect(10, 250, 120, 10);
         d.DrawString(10, 245, "Clipped text line", 0xFFFFFFFF, 16);
         d.EnableClip(false);
         d.DrawString(10, 300, "Scaled?", 0xFFFFFFFF, 24);
     }},
};

bool WritePpm(const std::string& path, const uint32_t* pixels, int width, int height, int pitch) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < width; ++x) {
            const uint8_t rgb[3] = {static_cast<uint8_t>(row[x] >> 16), static_cast<uint8_t>(row[x] >> 8),
                                    static_cast<uint8_t>(row[x])};
            std::fwrite(rgb, 1, 3, file);
        }
    }
    return std::fclose(file) == 0;
}

// Saves the frame just presented as `scene`; `frame` is its number.
bool SaveFrame(HWND window, const std::string& folder, const char* scene, int frame) {
    const std::string path = folder + "/" + scene + ".ppm";
    if (FILE* index = std::fopen((folder + "/frames.txt").c_str(), frame == 1 ? "w" : "a")) {
        std::fprintf(index, "%d %s\n", frame, scene);
        std::fclose(index);
    }
    int width = 0, height = 0, pitch = 0;
    const uint32_t* pixels = Frame(window, &width, &height, &pitch);
    if (pixels == nullptr || !WritePpm(path, pixels, width, height, pitch)) {
        std::fprintf(stderr, "frame-host: no frame for %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame-host OUTPUT-FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    IDisplay* display = CreateDisplayDXD3D8();
    HWND window = MakeWindow(800, 600);
    if (display == nullptr || window == nullptr || display->CreateScreen(window, SCREEN_640x480) != S_OK ||
        !StartCapture()) {
        std::fprintf(stderr, "frame-host: no screen\n");
        return 1;
    }
    Images images;
    MakeImages(*display, images);
    int failed = 0;
    int frame = 0;  // EndScreen calls so far
    for (const Scene& scene : kScenes) {
        ResetState(*display);
        display->BeginScreen();
        display->ClearScreen(0xFF203040);
        scene.draw(*display, images);
        const HRESULT ended = display->EndScreen();
        ++frame;
        if (ended != S_OK || !SaveFrame(window, folder, scene.name, frame)) {
            ++failed;
        }
    }
    display->CloseScreen();

    // The demo's scene, as the demo host draws its first frame.
    ModuleApi api;
    api.CreateImage = CreateImage;
    api.DestroyImage = DestroyImage;
    if (display->CreateScreen(window, SCREEN_800x600) != S_OK || !StartCapture()) {
        return 1;
    }
    ResetState(*display);
    SpriteSceneSetup(*display, api);
    const HRESULT drawn = DemoFrameDraw(*display, 0);  // one BeginScreen ... EndScreen
    ++frame;
    if (drawn != S_OK || !SaveFrame(window, folder, "demo", frame)) {
        ++failed;
    }
    SpriteSceneTeardown(*display);
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
    FreeWindow(window);
    return failed == 0 ? 0 : 1;
}
