// Finding the module's resource files (the fonts) on this system.
#pragma once
#include <cstdio>

// Opens a resource named as the font table names it ("res\GBK12.bmp") for
// reading in binary mode. The backslash becomes '/', and the name is tried
// relative to the current directory, then to the folder that holds the module,
// then in the installed data folder; the first that opens wins. Null when
// none does. An absolute name is opened as it is.
FILE* OpenResource(const char* name);
