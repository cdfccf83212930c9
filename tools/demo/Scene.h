// The demo scene: every feature of the module in one composed picture.
// Each part of the scene lives in its own file.
#pragma once
#include "ModuleApi.h"

// Untextured primitives: background panels, outlines, lines, points, polygons.
void PrimitiveSceneDraw(IDisplay& display, int frame);

// Sprites: images made by the demo, drawn scaled, rotated, tinted and blended.
void SpriteSceneSetup(IDisplay& display, const ModuleApi& api);
void SpriteSceneDraw(IDisplay& display, int frame);
void SpriteSceneTeardown(IDisplay& display);

// Text: mixed Chinese and ASCII, markup boxes, alignments, clipping.
void TextSceneDraw(IDisplay& display, int frame);

// One whole demo frame: begin, clear, every part of the scene, a frame
// counter, end (which presents).
HRESULT DemoFrameDraw(IDisplay& display, int frame);
