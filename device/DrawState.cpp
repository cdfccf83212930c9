// The draw state the host sets: read by sprite and clipped drawing.
#include "device/DrawState.h"

float g_OriginX = 0.0f;
float g_OriginY = 0.0f;
float g_ScaleX = 1.0f;
float g_ScaleY = 1.0f;
float g_Rotation = 0.0f;
PixelRect g_ClipRect;
bool g_ClipEnabled = false;

void SetOrigin(float x, float y) {
    g_OriginX = x;
    g_OriginY = y;
}

void SetScale(float x, float y) {
    g_ScaleX = x;
    g_ScaleY = y;
}

void SetRotation(float degrees) { g_Rotation = degrees; }

void SetClipRect(int x, int y, int width, int height) { g_ClipRect = PixelRect{x, y, width, height}; }

void GetClipRect(int* x, int* y, int* width, int* height) {
    // Null out-pointers are skipped rather than faulting.
    if (x != nullptr) *x = g_ClipRect.x;
    if (y != nullptr) *y = g_ClipRect.y;
    if (width != nullptr) *width = g_ClipRect.width;
    if (height != nullptr) *height = g_ClipRect.height;
}

bool EnableClip(bool enable) {
    if (enable != g_ClipEnabled) {
        g_ClipEnabled = enable;
    }
    return enable;
}

bool IsClipEnabled() { return g_ClipEnabled; }

void ResetClipState() {
    g_ClipEnabled = false;
    g_ClipRect = PixelRect{};
}
