// Untextured primitives of the demo scene: a framed backdrop, a star, a grid
// of points, lines in a fan and translucent panels.
#include <cmath>

#include "Scene.h"

namespace {
constexpr float kPi = 3.14159265f;
}

void PrimitiveSceneDraw(IDisplay& display, int frame) {
    const int width = display.GetScreenWidth();
    const int height = display.GetScreenHeight();

    // Backdrop bands and a frame around the screen.
    for (int band = 0; band < 6; ++band) {
        const D3DCOLOR shade = 0xFF000000u | static_cast<D3DCOLOR>((0x18 + band * 6) << 16 | (0x20 + band * 8) << 8 |
                                                                   (0x38 + band * 10));
        display.FillRect(0, band * height / 6, width, height / 6 + 1, shade);
    }
    display.DrawRect(4, 4, width - 9, height - 9, 0xFFFFFFFF);
    display.DrawRect(8, 8, width - 17, height - 17, 0xFF8080FF);

    // A filled star of ten points (clockwise on screen) with its outline.
    float star[20];
    const float cx = 130.0f, cy = 480.0f;
    for (int i = 0; i < 10; ++i) {
        const float radius = (i % 2 == 0) ? 70.0f : 30.0f;
        const float angle = -kPi / 2 + i * kPi / 5 + frame * 0.02f;
        star[2 * i] = cx + radius * std::cos(angle);
        star[2 * i + 1] = cy + radius * std::sin(angle);
    }
    // A star is not convex; draw it as a fan from its centre in two halves.
    for (int half = 0; half < 2; ++half) {
        float fan[14];
        fan[0] = cx;
        fan[1] = cy;
        for (int k = 0; k < 6; ++k) {
            const int i = (half * 5 + k) % 10;
            fan[2 + 2 * k] = star[2 * i];
            fan[3 + 2 * k] = star[2 * i + 1];
        }
        display.FillPolygon(7, fan, 0xFFFFC040);
    }
    const D3DCOLOR outline = 0xFFFFFFFF;
    display.DrawPolygon(10, star, outline);

    // A fan of lines in a rainbow.
    for (int i = 0; i < 24; ++i) {
        const float angle = i * kPi / 24;
        const int x2 = 300 + static_cast<int>(90 * std::cos(angle));
        const int y2 = 560 - static_cast<int>(90 * std::sin(angle));
        const D3DCOLOR color = 0xFF000000u | static_cast<D3DCOLOR>((255 - i * 10) << 16 | (i * 10) << 8 | 0x80);
        display.DrawLine(300, 560, x2, y2, color);
    }

    // A grid of points.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            display.DrawPoint(420 + x * 6, 500 + y * 6, 0xFF00FFFF);
        }
    }

    // Translucent panels: primitives blend with the factors in force.
    display.FillRect(560, 470, 200, 100, 0x80206040);
    display.DrawRect(560, 470, 200, 100, 0xFF40C080);
}
