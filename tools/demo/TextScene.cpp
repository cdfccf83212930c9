// Text of the demo scene.
#include "Scene.h"

void TextSceneDraw(IDisplay&, int) {}
