// Text of the demo scene, in the right third and along the bottom: both font
// families at several sizes, mixed Chinese and ASCII, a marked-up box with
// colour and font codes, the alignments of a text box, and text cut by the
// clip rectangle. Strings are GBK bytes; each carries its text in a comment.
#include "Scene.h"

namespace {

// 你好，世界！Hello
const char kTitle[] = "\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7\xa3\xa1Hello";
// 12点阵：汉字与ASCII混排 abc
const char kSong12[] = "12\xb5\xe3\xd5\xf3\xa3\xba\xba\xba\xd7\xd6\xd3\xeb" "ASCII\xbb\xec\xc5\xc5 abc";
// 16点阵：中文 Chinese
const char kSong16[] = "16\xb5\xe3\xd5\xf3\xa3\xba\xd6\xd0\xce\xc4 Chinese";
// 黑体12：抗锯齿 anti-aliased
const char kHei12[] = "\xba\xda\xcc\xe5" "12\xa3\xba\xbf\xb9\xbe\xe2\xb3\xdd anti-aliased";
// 黑体16：平滑字形 Smooth
const char kHei16[] = "\xba\xda\xcc\xe5" "16\xa3\xba\xc6\xbd\xbb\xac\xd7\xd6\xd0\xce Smooth";
// 放大20 Scaled
const char kHei20[] = "\xb7\xc5\xb4\xf3" "20 Scaled";
// ~C1彩色~C2标记~C3文本~C0，~F1换字体~F0再换回。~C4Colour~C0 codes and ~F1fonts~F0 wrap in the box; ~~ is a tilde.
const char kMarkup[] =
    "~C1\xb2\xca\xc9\xab~C2\xb1\xea\xbc\xc7~C3\xce\xc4\xb1\xbe~C0\xa3\xac~F1\xbb\xbb\xd7\xd6\xcc\xe5~F0\xd4\xd9"
    "\xbb\xbb\xbb\xd8\xa1\xa3~C4Colour~C0 codes and ~F1fonts~F0 wrap in the box; ~~ is a tilde.";
// 左上 TL, 右上 TR, 居中 Centre, 左下 BL, 右下 BR
const char kTopLeft[] = "\xd7\xf3\xc9\xcf TL";
const char kTopRight[] = "\xd3\xd2\xc9\xcf TR";
const char kCentre[] = "\xbe\xd3\xd6\xd0 Centre";
const char kBottomLeft[] = "\xd7\xf3\xcf\xc2 BL";
const char kBottomRight[] = "\xd3\xd2\xcf\xc2 BR";
// 裁剪矩形中的文字 Clipped text scrolls by
const char kClipped[] = "\xb2\xc3\xbc\xf4\xbe\xd8\xd0\xce\xd6\xd0\xb5\xc4\xce\xc4\xd7\xd6 Clipped text scrolls by";
// 字体由 display-fontc 生成 · GBK 12/16
const char kFooter[] = "\xd7\xd6\xcc\xe5\xd3\xc9 display-fontc \xc9\xfa\xb3\xc9 \xa1\xa4 GBK 12/16";

constexpr int kLeft = 545;   // the right third of an 800-pixel frame
constexpr int kWidth = 240;

// The colours the marked-up box uses, set for it and put back afterwards.
constexpr D3DCOLOR kMarkupColors[5] = {0xFFFFFFFF, 0xFFFF6060, 0xFF60FF80, 0xFFFFD040, 0xFF60D0FF};

void DrawSamples(IDisplay& display) {
    display.SetFontFamily(0);
    display.DrawString(kLeft, 20, kTitle, 0xFFFFE080, 24);
    display.DrawString(kLeft, 52, kSong12, 0xFFFFFFFF, 12);
    display.DrawString(kLeft, 68, kSong16, 0xFFC0E0FF, 16);
    display.SetFontFamily(1);
    display.DrawString(kLeft, 92, kHei12, 0xFFFFFFFF, 12);
    display.DrawString(kLeft, 108, kHei16, 0xFFA0FFA0, 16);
    display.DrawString(kLeft, 128, kHei20, 0xC0FFFFFF, 20);
}

void DrawMarkup(IDisplay& display) {
    const int x = kLeft, y = 160, width = kWidth, height = 88;
    display.FillRect(x - 4, y - 4, width + 8, height + 8, 0xA0101828);
    display.DrawRect(x - 4, y - 4, width + 8, height + 8, 0xFF8090B0);
    D3DCOLOR saved[5];
    for (int i = 0; i < 5; ++i) {
        saved[i] = display.SetTextColor(i, kMarkupColors[i]);
    }
    display.DrawMarkupBox(x, y, width, height, kMarkup, 16, 2, TEXT_VCENTER);
    for (int i = 0; i < 5; ++i) {
        display.SetTextColor(i, saved[i]);
    }
}

void DrawAlignments(IDisplay& display) {
    const int x = kLeft, y = 268, width = kWidth, height = 96;
    display.DrawRect(x - 1, y - 1, width + 2, height + 2, 0xFF607090);
    display.DrawLine(x + width / 2, y, x + width / 2, y + height, 0x60607090);
    display.DrawLine(x, y + height / 2, x + width, y + height / 2, 0x60607090);
    display.SetFontFamily(0);
    display.DrawTextBox(x + 2, y + 2, width - 4, height - 4, kTopLeft, 12, 0, 0xFFFFFFFF, 0);
    display.DrawTextBox(x + 2, y + 2, width - 4, height - 4, kTopRight, 12, 0, 0xFFFFFFFF, TEXT_RIGHT);
    display.DrawTextBox(x + 2, y + 2, width - 4, height - 4, kCentre, 16, 0, 0xFFFFE080,
                        TEXT_HCENTER | TEXT_VCENTER);
    display.DrawTextBox(x + 2, y + 2, width - 4, height - 4, kBottomLeft, 12, 0, 0xFFFFFFFF, TEXT_BOTTOM);
    display.DrawTextBox(x + 2, y + 2, width - 4, height - 4, kBottomRight, 12, 0, 0xFFFFFFFF,
                        TEXT_BOTTOM | TEXT_RIGHT);
}

void DrawClipped(IDisplay& display, int frame) {
    // A window inside the translucent panel of the bottom right: the lines
    // run past both of its sides and are cut there.
    const int x = 575, y = 484, width = 170, height = 72;
    display.DrawRect(x - 1, y - 1, width + 2, height + 2, 0xFF40C080);
    display.SetClipRect(x, y, width, height);
    display.EnableClip(true);
    const int scroll = (frame * 3) % 120;
    display.SetFontFamily(1);
    display.DrawString(x - 40 - scroll, y + 2, kClipped, 0xFFFFFFFF, 16);
    display.SetFontFamily(0);
    display.DrawString(x - 90 + scroll, y + 24, kClipped, 0xFF80FFC0, 24);
    display.DrawString(x - 20 - scroll, y + 56, kClipped, 0xFFFFC080, 24);  // its lower half is cut
}

}  // namespace

void TextSceneDraw(IDisplay& display, int frame) {
    int clipX = 0, clipY = 0, clipW = 0, clipH = 0;
    display.GetClipRect(&clipX, &clipY, &clipW, &clipH);
    const bool clip = display.IsClipEnabled();
    display.EnableClip(false);
    const int family = display.SetFontFamily(0);

    DrawSamples(display);
    DrawMarkup(display);
    DrawAlignments(display);
    DrawClipped(display, frame);
    display.EnableClip(false);
    display.SetFontFamily(1);
    display.DrawString(420, 576, kFooter, 0xFFB0B8C8, 12);

    display.SetClipRect(clipX, clipY, clipW, clipH);
    display.EnableClip(clip);
    display.SetFontFamily(family);
}
