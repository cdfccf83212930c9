// Small scenes, one feature each, for the host's guide. Every picture is
// drawn on a 640 x 480 offscreen screen and the top-left part it uses is kept.
#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>


namespace {

struct Assets {
    int sprite = 0;   // 64 x 64 round sprite, soft edge (A8R8G8B8)
    int checker = 0;  // 8 x 8 checkerboard (A8R8G8B8), for filtering
    int wide = 0;     // 700 x 160 gradient, wider than one texture tile
};

constexpr D3DCOLOR kWhite = 0xFFFFFFFF;
constexpr D3DCOLOR kBackground = 0xFF283848;

uint32_t SpritePixel(int x, int y) {
    const int dx = 2 * x - 63, dy = 2 * y - 63, d2 = dx * dx + dy * dy;
    const int a = d2 >= 4096 ? 0 : std::min(255, (4096 - d2) * 510 / 4096);
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(4 * x) << 16 | static_cast<uint32_t>(4 * y) << 8 |
           static_cast<uint32_t>(255 - 2 * (x + y));
}

uint32_t CheckerPixel(int x, int y) { return ((x + y) % 2 == 0) ? 0xFFFFFFFFu : 0xFF3050C0u; }

uint32_t WidePixel(int x, int y) {
    const bool edge = x < 3 || y < 3 || x >= 697 || y >= 157;
    if (edge) return 0xFFFFFFFFu;
    // A tile boundary at x = 512 would show as a seam here if tiles did not join.
    const bool stripe = (x / 20) % 2 == 0;
    const uint32_t r = static_cast<uint32_t>(x * 255 / 700), g = static_cast<uint32_t>(y * 255 / 160);
    return 0xFF000000u | r << 16 | g << 8 | (stripe ? 0xC0u : 0x40u);
}

template <class Fill>
int MakeImage(IDisplay& display, const ModuleApi& api, int width, int height, Fill fill) {
    ImageBuffer* buffer = api.CreateImage(width, height, IMAGEFORMAT_A8R8G8B8);
    if (buffer == nullptr) return 0;
    auto* pixels = reinterpret_cast<uint32_t*>(ImageBufferPixels(buffer));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels[y * width + x] = fill(x, y);
    }
    const int image = display.CreateImageFromBuffer(buffer);
    api.DestroyImage(&buffer);
    return image;
}

void Label(IDisplay& display, int x, int y, const char* text) { display.DrawString(x, y, text, 0xFFE0E0E0, 12); }

// ---- The scenes ------------------------------------------------------------

void Primitives(IDisplay& d, const Assets&) {
    d.FillRect(20, 20, 120, 70, 0xFFE04040);
    d.DrawRect(160, 20, 120, 70, 0xFFFFFFFF);
    d.DrawLine(300, 20, 420, 90, 0xFF40E0FF);
    d.DrawLine(300, 90, 420, 20, 0xFFFFE040);
    for (int i = 0; i < 10; ++i) d.DrawPoint(440 + i * 8, 55, 0xFFFFFFFF);
    const float triangle[] = {560, 20, 620, 90, 500, 90};
    d.FillPolygon(3, triangle, 0xFF40E080);
    const D3DCOLOR outline = 0xFFFFFFFF;
    d.DrawPolygon(3, triangle, outline);
    Label(d, 20, 100, "FillRect");
    Label(d, 160, 100, "DrawRect");
    Label(d, 300, 100, "DrawLine");
    Label(d, 440, 100, "DrawPoint");
    Label(d, 520, 100, "Fill/DrawPolygon");
}

void DrawFlags(IDisplay& d, const Assets& a) {
    d.FillRect(0, 0, 640, 60, 0xFF808080);
    const struct { DWORD flags; const char* label; } cases[] = {
        {0, "0 (normal)"}, {DRAWFLAG_ADDITIVE, "ADDITIVE"}, {DRAWFLAG_OPAQUE, "OPAQUE"}};
    for (int i = 0; i < 3; ++i) {
        d.DrawImage(30 + i * 200, 20, a.sprite, cases[i].flags, kWhite);
        d.DrawImage(110 + i * 200, 20, a.sprite, cases[i].flags, kWhite);
        Label(d, 30 + i * 200, 92, cases[i].label);
    }
}

void Tint(IDisplay& d, const Assets& a) {
    const struct { D3DCOLOR color; const char* label; } cases[] = {
        {0xFFFFFFFF, "FFFFFFFF"}, {0xFFFF4040, "FFFF4040"}, {0xFF40A0FF, "FF40A0FF"}, {0x80FFFFFF, "80FFFFFF"},
        {0x40FFD040, "40FFD040"}};
    for (int i = 0; i < 5; ++i) {
        d.DrawImage(20 + i * 120, 16, a.sprite, 0, cases[i].color);
        Label(d, 20 + i * 120, 88, cases[i].label);
    }
}

void Transform(IDisplay& d, const Assets& a) {
    // The origin is the image point placed on (x, y); scale and rotation turn about it.
    d.SetOrigin(32.0f, 32.0f);
    d.DrawImage(70, 60, a.sprite, 0, kWhite);
    Label(d, 30, 110, "origin 32,32");
    d.SetScale(1.6f, 0.8f);
    d.DrawImage(220, 60, a.sprite, DRAWFLAG_SCALE, kWhite);
    Label(d, 180, 110, "SCALE 1.6 x 0.8");
    d.SetRotation(30.0f);
    d.DrawImage(380, 60, a.sprite, DRAWFLAG_ROTATE, kWhite);
    Label(d, 340, 110, "ROTATE 30");
    d.DrawImage(530, 60, a.sprite, DRAWFLAG_SCALE | DRAWFLAG_ROTATE, kWhite);
    Label(d, 480, 110, "SCALE | ROTATE");
    for (int x : {70, 220, 380, 530}) {
        d.DrawLine(x - 4, 60, x + 5, 60, 0xFFFFFF00);
        d.DrawLine(x, 56, x, 65, 0xFFFFFF00);
    }
    d.SetOrigin(0.0f, 0.0f);
    d.SetScale(1.0f, 1.0f);
    d.SetRotation(0.0f);
}

void Tiles(IDisplay& d, const Assets& a) {
    d.DrawImage(10, 10, a.wide, 0, kWhite);
    d.DrawLine(10 + 512, 172, 10 + 512, 180, 0xFFFFFF00);
    Label(d, 10 + 520, 172, "tile edge at 512");
    Label(d, 10, 172, "one 700 x 160 image: two tiles, no seam");
}

void Clip(IDisplay& d, const Assets& a) {
    d.SetClipRect(40, 20, 200, 90);
    d.DrawRect(39, 19, 202, 92, 0xFFFFFF00);
    d.EnableClip(true);
    d.DrawImage(10, 10, a.sprite, 0, kWhite);      // cut
    d.DrawImage(200, 60, a.sprite, 0, kWhite);     // cut
    d.SetOrigin(32.0f, 32.0f);
    d.SetRotation(45.0f);
    d.DrawImage(120, 110, a.sprite, DRAWFLAG_ROTATE, kWhite);  // rotated: whole
    d.EnableClip(false);
    d.SetRotation(0.0f);
    d.SetOrigin(0.0f, 0.0f);
    Label(d, 260, 30, "clip rectangle (yellow):");
    Label(d, 260, 46, "unrotated sprites are cut,");
    Label(d, 260, 62, "a rotated sprite is drawn");
    Label(d, 260, 78, "whole once it touches it");
}

void Filter(IDisplay& d, const Assets& a) {
    d.SetScale(12.0f, 12.0f);
    d.DrawImage(20, 10, a.checker, DRAWFLAG_SCALE, kWhite);
    d.SetLinearFilter(true);
    d.DrawImage(140, 10, a.checker, DRAWFLAG_SCALE, kWhite);
    d.SetLinearFilter(false);
    d.SetScale(1.0f, 1.0f);
    // Text at three times its font's size, both ways.
    d.DrawString(290, 36, "Ag\xb0\xa1", kWhite, 48);
    d.SetLinearFilter(true);
    d.DrawString(400, 36, "Ag\xb0\xa1", kWhite, 48);
    d.SetLinearFilter(false);
    Label(d, 20, 112, "point");
    Label(d, 140, 112, "SetLinearFilter(true)");
    Label(d, 290, 112, "text: point");
    Label(d, 400, 112, "linear");
}

// Frame 1 drawn both ways: primitives before any image draw blend with the
// device's start-up blend (source colour); after a flag-0 sprite they show
// the colours asked for. Drawn without the key sprite RenderPicture draws first.
void FirstFrame(IDisplay& d, const Assets& a) {
    auto panel = [&d](int x) {
        d.FillRect(x, 10, 300, 60, 0xFF182038);   // the demo's backdrop (24, 32, 56)
        d.FillRect(x + 20, 24, 120, 32, 0xFFE0A020);
        d.FillRect(x + 160, 24, 120, 32, 0x80FFFFFF);  // half-transparent white
    };
    panel(10);
    d.DrawImage(-100, -100, a.checker, 0, kWhite);  // the remedy: a flag-0 sprite out of sight
    panel(330);
    Label(d, 10, 76, "first primitives: start-up blend");
    Label(d, 10, 90, "colours mixed with what lies below");
    Label(d, 330, 76, "after DrawImage(..., flags 0, ...)");
    Label(d, 330, 90, "the colours asked for");
}

// GBK bytes: 中文 (Chinese), 你好 (hello).
const char kSample[] = "\xd6\xd0\xce\xc4 Text \xc4\xe3\xba\xc3";

void TextSizes(IDisplay& d, const Assets&) {
    int y = 8;
    for (int size : {12, 16, 20, 24, 32}) {
        char line[64];
        std::snprintf(line, sizeof line, "%d: %s", size, kSample);
        d.DrawString(10, y, line, 0xFFFFFFFF, size);
        d.SetFontFamily(1);
        d.DrawString(330, y, line, 0xFFA0FFA0, size);
        d.SetFontFamily(0);
        y += size + 6;
    }
}

// ~C1红色~C0 and ~F1黑体~F0, ~C2green~C0, a ~~ tilde.
const char kMarkupText[] =
    "~C1\xba\xec\xc9\xab~C0 and ~F1\xba\xda\xcc\xe5~F0, ~C2green~C0, ~C3yellow ~F1mixed~F0~C0 and a ~~ tilde; "
    "long lines wrap inside the box.";

void Markup(IDisplay& d, const Assets&) {
    D3DCOLOR saved[4];
    const D3DCOLOR colors[4] = {0xFFFFFFFF, 0xFFFF6060, 0xFF60FF80, 0xFFFFD040};
    for (int i = 0; i < 4; ++i) saved[i] = d.SetTextColor(i, colors[i]);
    d.DrawRect(10, 10, 300, 70, 0xFF808080);
    d.DrawMarkupBox(10, 10, 300, 70, kMarkupText, 16, 4, 0);
    for (int i = 0; i < 4; ++i) d.SetTextColor(i, saved[i]);
}

void Alignment(IDisplay& d, const Assets&) {
    const struct { int flags; const char* text; } cases[] = {
        {0, "left, top"}, {TEXT_HCENTER, "HCENTER"}, {TEXT_RIGHT, "RIGHT"},
        {TEXT_VCENTER, "VCENTER"}, {TEXT_HCENTER | TEXT_VCENTER, "HCENTER | VCENTER"},
        {TEXT_RIGHT | TEXT_BOTTOM, "RIGHT | BOTTOM"}};
    for (int i = 0; i < 6; ++i) {
        const int x = 10 + (i % 3) * 210, y = 10 + (i / 3) * 80;
        d.DrawRect(x, y, 200, 70, 0xFF808080);
        d.DrawTextBox(x, y, 200, 70, cases[i].text, 12, 2, 0xFFFFFFFF, cases[i].flags);
    }
}

void Wrapping(IDisplay& d, const Assets&) {
    // 文字按宽度换行，中文与English混排。 (text wraps to the width, Chinese mixed with English)
    const char text[] = "\xce\xc4\xd7\xd6\xb0\xb4\xbf\xed\xb6\xc8\xbb\xbb\xd0\xd0\xa3\xac\xd6\xd0\xce\xc4\xd3\xeb"
                        "English\xbb\xec\xc5\xc5\xa1\xa3 A newline\nstarts a new line.";
    for (int i = 0; i < 2; ++i) {
        const int width = i == 0 ? 150 : 260;
        const int x = 10 + i * 200;
        d.DrawRect(x, 10, width, 110, 0xFF808080);
        d.DrawTextBox(x, 10, width, 110, text, 16, 2, 0xFFFFFFFF, 0);
    }
}

struct Picture {
    const char* name;
    int width, height;
    void (*draw)(IDisplay&, const Assets&);
    bool startupBlend = false;  // drawn from the device's start-up blend
};

const Picture kPictures[] = {
    {"primitives", 640, 120, Primitives},  {"draw-flags", 640, 110, DrawFlags},
    {"tint", 640, 104, Tint},              {"transform", 640, 126, Transform},
    {"tiles", 720, 190, Tiles},            {"clip", 460, 150, Clip},
    {"filter", 510, 128, Filter},          {"text-sizes", 640, 150, TextSizes},
    {"markup", 320, 90, Markup},           {"alignment", 640, 170, Alignment},
    {"wrapping", 480, 130, Wrapping},      {"first-frame", 640, 106, FirstFrame, true},
};

const char* g_Names[sizeof kPictures / sizeof kPictures[0]];

}  // namespace

const char* const* PictureNames(int* count) {
    *count = static_cast<int>(sizeof kPictures / sizeof kPictures[0]);
    for (int i = 0; i < *count; ++i) g_Names[i] = kPictures[i].name;
    return g_Names;
}

bool RenderPicture(ModuleApi& api, const std::string& name, const std::string& path, std::string& error) {
    const Picture* picture = nullptr;
    for (const Picture& p : kPictures) {
        if (name == p.name) picture = &p;
    }
    if (picture == nullptr) {
        error = "no picture named " + name;
        return false;
    }
    HWND window = api.CreateOffscreen(picture->width, picture->height);
    IDisplay* display = api.CreateDisplay();
    const int sizeCode = picture->width > 640 ? SCREEN_800x600 : SCREEN_640x480;
    if (window == nullptr || display == nullptr || display->CreateScreen(window, sizeCode) != S_OK) {
        error = "cannot open a screen";
        return false;
    }
    Assets assets;
    assets.sprite = MakeImage(*display, api, 64, 64, SpritePixel);
    assets.checker = MakeImage(*display, api, 8, 8, CheckerPixel);
    assets.wide = MakeImage(*display, api, 700, 160, WidePixel);
    display->BeginScreen();
    display->ClearScreen(kBackground);
    // Primitives first draw with the device's starting blend; switch to the
    // normal alpha blend the sprites use, so the pictures show plain colours.
    if (!picture->startupBlend) display->DrawImage(-100, -100, assets.checker, 0, kWhite);
    picture->draw(*display, assets);
    display->EndScreen();
    const bool written = api.SaveFrame(window, picture->width, picture->height, path, error);
    for (int image : {assets.sprite, assets.checker, assets.wide}) display->ReleaseImage(image);
    display->CloseScreen();
    api.DestroyDisplay(display);
    api.DestroyWindow(window);
    return written;
}
