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
// Puts the device's blending to the normal alpha blend by drawing a sprite
// with flag 0 out of sight. Primitives blend with the mode the last image
// draw left, and before any image draw that is the module's start-up blend,
// which is not the colour a host asks for. Costs nothing once the mode is set.
void SpriteSceneUseNormalBlend(IDisplay& display);

// Text: mixed Chinese and ASCII, markup boxes, alignments, clipping.
void TextSceneDraw(IDisplay& display, int frame);

// One whole demo frame: begin, clear, every part of the scene, a frame
// counter, end (which presents).
HRESULT DemoFrameDraw(IDisplay& display, int frame);
