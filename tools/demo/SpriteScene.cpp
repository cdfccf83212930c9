// Sprites of the demo scene, in the upper-left two thirds of the screen:
// a large picture (more than one texture tile) scaled and rotated with linear
// filtering, an opaque panel, additive glows, tinted and mirrored copies of a
// small sprite, and a clipped window into the large picture.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Scene.h"

namespace {

struct SpriteImages {
    int picture = 0;  // 1000 x 700, A8R8G8B8: two by two tiles
    int panel = 0;    // 160 x 100, A4R4G4B4, drawn opaque
    int glow = 0;     // 64 x 64 radial glow, A8R8G8B8
    int gem = 0;      // 40 x 40 diamond, A1R5G5B5
};
SpriteImages g_Images;

constexpr D3DCOLOR kWhite = 0xFFFFFFFF;

uint8_t Clamp255(int value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

// Makes a buffer with the module's allocator, fills it with fill(x, y) -> pixel,
// turns it into an image and hands the buffer back.
template <class Pixel, class Fill>
int MakeImage(IDisplay& display, const ModuleApi& api, int width, int height, int format, Fill fill) {
    ImageBuffer* buffer = api.CreateImage(width, height, format);
    if (buffer == nullptr) {
        return 0;
    }
    uint8_t* row = ImageBufferPixels(buffer);
    for (int y = 0; y < height; ++y, row += buffer->nPitch) {
        for (int x = 0; x < width; ++x) {
            const Pixel value = fill(x, y);
            std::memcpy(row + x * sizeof(Pixel), &value, sizeof(Pixel));
        }
    }
    const int image = display.CreateImageFromBuffer(buffer);
    api.DestroyImage(&buffer);
    return image;
}

// A diagonal gradient with a checker pattern, rings about the centre and a
// white frame, so scaling, rotation and the tile joins are easy to judge.
uint32_t PicturePixel(int x, int y) {
    const int dx = x - 500, dy = y - 350;
    const bool frame = x < 6 || y < 6 || x >= 994 || y >= 694;
    if (frame) {
        return 0xFFFFFFFFu;
    }
    const bool checker = ((x / 50) + (y / 50)) % 2 == 0;
    const int ring = static_cast<int>(std::sqrt(static_cast<float>(dx * dx + dy * dy))) % 80;
    int r = x * 255 / 1000, g = y * 255 / 700, b = 255 - (x + y) * 255 / 1700;
    if (checker) {
        r = r * 3 / 4;
        g = g * 3 / 4;
        b = b * 3 / 4;
    }
    if (ring < 6) {
        r = 255 - r / 4;
        g = 240;
        b = 80;
    }
    return 0xFF000000u | static_cast<uint32_t>(Clamp255(r)) << 16 | static_cast<uint32_t>(Clamp255(g)) << 8 |
           Clamp255(b);
}

// A4R4G4B4 panel: a dark body with a lighter two-pixel border and stripes.
uint16_t PanelPixel(int x, int y) {
    const bool border = x < 2 || y < 2 || x >= 158 || y >= 98;
    if (border) {
        return 0xFCDF;
    }
    const bool stripe = ((x + y) / 8) % 2 == 0;
    return stripe ? 0xF235 : 0xF124;
}

// A soft round glow: white, alpha falling from the centre to the edge.
uint32_t GlowPixel(int x, int y) {
    const float dx = static_cast<float>(x) - 31.5f, dy = static_cast<float>(y) - 31.5f;
    const float d = std::sqrt(dx * dx + dy * dy) / 32.0f;
    const float a = d >= 1.0f ? 0.0f : (1.0f - d) * (1.0f - d);
    return static_cast<uint32_t>(a * 255.0f + 0.5f) << 24 | 0x00FFFFFFu;
}

// A1R5G5B5 diamond with a light upper-left facet; transparent outside.
uint16_t GemPixel(int x, int y) {
    const int dx = x - 20, dy = y - 20;
    if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) > 19) {
        return 0;
    }
    const bool light = dx + dy < 0;
    const uint16_t r = light ? 31 : 20, g = light ? 31 : 22, b = light ? 31 : 26;
    return static_cast<uint16_t>(0x8000 | r << 10 | g << 5 | b);
}

}  // namespace

void SpriteSceneSetup(IDisplay& display, const ModuleApi& api) {
    g_Images.picture = MakeImage<uint32_t>(display, api, 1000, 700, IMAGEFORMAT_A8R8G8B8, PicturePixel);
    g_Images.panel = MakeImage<uint16_t>(display, api, 160, 100, IMAGEFORMAT_A4R4G4B4, PanelPixel);
    g_Images.glow = MakeImage<uint32_t>(display, api, 64, 64, IMAGEFORMAT_A8R8G8B8, GlowPixel);
    g_Images.gem = MakeImage<uint16_t>(display, api, 40, 40, IMAGEFORMAT_A1R5G5B5, GemPixel);
}

void SpriteSceneUseNormalBlend(IDisplay& display) {
    display.SetOrigin(0.0f, 0.0f);
    display.DrawImage(-100, -100, g_Images.gem, 0, kWhite);
}

void SpriteSceneDraw(IDisplay& display, int frame) {
    int savedClipX = 0, savedClipY = 0, savedClipW = 0, savedClipH = 0;
    display.GetClipRect(&savedClipX, &savedClipY, &savedClipW, &savedClipH);
    const bool savedClip = display.IsClipEnabled();
    display.EnableClip(false);

    // The large picture, scaled to 0.3 and turned about its centre, filtered.
    display.SetLinearFilter(true);
    display.SetOrigin(500.0f, 350.0f);
    display.SetScale(0.3f, 0.3f);
    display.SetRotation(-8.0f + static_cast<float>(frame) * 0.5f);
    display.DrawImage(180, 150, g_Images.picture, DRAWFLAG_SCALE | DRAWFLAG_ROTATE, kWhite);
    display.SetLinearFilter(false);

    // An opaque panel at natural size: its texels replace the pixels.
    display.SetOrigin(0.0f, 0.0f);
    display.DrawImage(350, 24, g_Images.panel, DRAWFLAG_OPAQUE, kWhite);

    // Additive glows in a few colours, one over the panel and one over the picture.
    display.SetOrigin(32.0f, 32.0f);
    const D3DCOLOR glowColors[] = {0xFFFF6020, 0xFF40FF60, 0xFF4080FF, 0xC0FFFFFF};
    for (int i = 0; i < 4; ++i) {
        display.DrawImage(380 + i * 34, 74, g_Images.glow, DRAWFLAG_ADDITIVE, glowColors[i]);
    }
    display.SetScale(2.0f, 2.0f);
    display.DrawImage(180, 150, g_Images.glow, DRAWFLAG_ADDITIVE | DRAWFLAG_SCALE, 0x80FFE080);

    // A clipped window into the picture at natural size, with a turned gem
    // that crosses the window's edge and so is drawn whole.
    display.SetOrigin(0.0f, 0.0f);
    display.SetScale(1.0f, 1.0f);
    display.SetClipRect(360, 150, 160, 110);
    display.EnableClip(true);
    display.DrawImage(360 - 420, 150 - 300, g_Images.picture, 0, kWhite);
    display.SetOrigin(20.0f, 20.0f);
    display.SetRotation(static_cast<float>(frame) * 3.0f + 30.0f);
    display.DrawImage(515, 200, g_Images.gem, DRAWFLAG_ROTATE, kWhite);
    display.DrawImage(500, 250, g_Images.glow, DRAWFLAG_ADDITIVE, 0xFFFF40FF);  // partly outside: cut
    display.EnableClip(false);
    display.SetRotation(0.0f);

    // Tinted copies of the gem: white keeps its texels, opaque colours tint it,
    // a translucent colour fades it; one is mirrored. Drawn last with normal
    // blending, which the primitives and text drawn after them then use too.
    display.SetOrigin(0.0f, 0.0f);
    display.SetScale(-1.0f, 1.5f);
    display.DrawImage(24 + 7 * 52, 300, g_Images.gem, DRAWFLAG_SCALE, 0xFFC080FF);
    display.SetScale(1.0f, 1.0f);
    const D3DCOLOR gemColors[] = {kWhite, 0xFFFF4040, 0xFF40FF40, 0xFF4060FF, 0x80FFFFFF, 0xFFFFD040};
    for (int i = 0; i < 6; ++i) {
        display.DrawImage(24 + i * 52, 300, g_Images.gem, 0, gemColors[i]);
    }

    // Back to the state the other parts of the scene expect.
    display.SetOrigin(0.0f, 0.0f);
    display.SetScale(1.0f, 1.0f);
    display.SetRotation(0.0f);
    display.SetClipRect(savedClipX, savedClipY, savedClipW, savedClipH);
    display.EnableClip(savedClip);
}

void SpriteSceneTeardown(IDisplay& display) {
    for (int* image : {&g_Images.picture, &g_Images.panel, &g_Images.glow, &g_Images.gem}) {
        display.ReleaseImage(*image);
        *image = 0;
    }
}
