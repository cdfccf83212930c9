// The pictures of the host's guide (docs/images), each rendered by the demo
// from a small scene that shows one feature.
#pragma once
#include <string>

#include "ModuleApi.h"

// Names of every picture, in the guide's order.
const char* const* PictureNames(int* count);

// Renders the named picture into a PNG; false with `error` set on failure.
bool RenderPicture(ModuleApi& api, const std::string& name, const std::string& path, std::string& error);
