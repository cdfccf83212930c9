// One frame of the demo: the same in the headless and the window modes, so a
// screenshot of the window equals the headless frame.
#include <cstdio>

#include "Scene.h"

HRESULT DemoFrameDraw(IDisplay& display, int frame) {
    display.BeginScreen();
    display.ClearScreen(0xFF203040);
    // Every frame, the first included (and the first after a reset), draws its
    // primitives with the normal alpha blend.
    SpriteSceneUseNormalBlend(display);
    PrimitiveSceneDraw(display, frame);
    SpriteSceneDraw(display, frame);
    TextSceneDraw(display, frame);
    char counter[32];
    std::snprintf(counter, sizeof counter, "frame %d", frame + 1);
    display.DrawString(16, 580, counter, 0xFFB0B0B0, 12);
    return display.EndScreen();
}
