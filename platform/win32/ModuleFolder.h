// The folder display.dll was loaded from, for finding its fonts.
#pragma once
#include <string>

// The folder of the DLL (or program) that holds this code, with a trailing
// '\'; empty when unknown.
std::string ModuleFolder();
