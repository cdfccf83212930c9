// Module-wide draw state set by the host: sprite origin, scale, rotation and
// the clip rectangle.
#pragma once
#include "device/PixelRect.h"

extern float g_OriginX;
extern float g_OriginY;
extern float g_ScaleX;
extern float g_ScaleY;
extern float g_Rotation;  // degrees, positive turns clockwise on screen
extern PixelRect g_ClipRect;
extern bool g_ClipEnabled;

void SetOrigin(float x, float y);
void SetScale(float x, float y);
void SetRotation(float degrees);
void SetClipRect(int x, int y, int width, int height);
void GetClipRect(int* x, int* y, int* width, int* height);
bool EnableClip(bool enable);
bool IsClipEnabled();
// Back to the values a new display object starts with: clipping off, all zero.
void ResetClipState();
