// The folder of the file this code was loaded from: the module's shared
// library, or the program it is linked into.
#pragma once
#include <cstddef>

// Writes the folder, ending in the system's separator, and a terminating
// zero into `out`. Returns its length; 0 when it is unknown or does not fit
// in `capacity` bytes.
size_t OsModuleFolder(char* out, size_t capacity);
