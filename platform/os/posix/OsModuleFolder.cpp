// The module's folder on POSIX systems: the dynamic loader names the file
// that holds this function.
#include "platform/os/OsModuleFolder.h"

#include <cstring>
#include <dlfcn.h>

size_t OsModuleFolder(char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) {
        return 0;
    }
    out[0] = '\0';
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OsModuleFolder), &info) == 0 || info.dli_fname == nullptr) {
        return 0;
    }
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr) {
        return 0;
    }
    const size_t length = static_cast<size_t>(slash - info.dli_fname) + 1;
    if (length + 1 > capacity) {
        return 0;
    }
    std::memcpy(out, info.dli_fname, length);
    out[length] = '\0';
    return length;
}
