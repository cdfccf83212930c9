// Sprites of the demo scene.
#include "Scene.h"

void SpriteSceneSetup(IDisplay&, const ModuleApi&) {}
void SpriteSceneDraw(IDisplay&, int) {}
void SpriteSceneTeardown(IDisplay&) {}
