// Finding the module's resource files (the fonts) on this system.
#pragma once
#include <string>

#include "platform/os/OsFile.h"

// Most folders a relative resource name is looked up in.
constexpr int kMaxResourceFolders = 5;

// Opens a resource named as the font table names it ("res\GBK12.bmp") into
// `file`. The backslash becomes '/', and the name is tried relative to the
// current directory, then to the folder that holds the module, then in the
// installed data folder; the first that opens wins. False when none does. An
// absolute name is opened as it is.
bool OpenResource(const char* name, COsFile& file);

// The name as looked up and the folders searched for it, in order, for
// diagnostics: "res/GBK12.bmp in ./, /usr/lib/, ...".
std::string ResourceSearchDescription(const char* name);
