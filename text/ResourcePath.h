// Finding the module's resource files (the fonts) on this system.
#pragma once
#include <cstdio>
#include <string>

// Most folders a relative resource name is looked up in.
constexpr int kMaxResourceFolders = 5;

// Opens a resource named as the font table names it ("res\GBK12.bmp") for
// reading in binary mode. The backslash becomes '/', and the name is tried
// relative to the current directory, then to the folder that holds the module,
// then in the installed data folder; the first that opens wins. Null when
// none does. An absolute name is opened as it is.
FILE* OpenResource(const char* name);

// The name as looked up and the folders searched for it, in order, for
// diagnostics: "res/GBK12.bmp in ./, /usr/lib/, ...".
std::string ResourceSearchDescription(const char* name);
