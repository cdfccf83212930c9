// The module's folder on Windows: the DLL (or program) that holds this
// function, as GetModuleFileName names it.
#include "platform/os/OsModuleFolder.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

size_t OsModuleFolder(char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) {
        return 0;
    }
    out[0] = '\0';
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OsModuleFolder), &module)) {
        return 0;
    }
    const DWORD size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity);
    const DWORD length = GetModuleFileNameA(module, out, size);
    // 0: failed; size: cut short (the name did not fit).
    if (length == 0 || length >= size) {
        out[0] = '\0';
        return 0;
    }
    char* slash = nullptr;
    for (char* c = out; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') {
            slash = c;
        }
    }
    if (slash == nullptr) {
        out[0] = '\0';
        return 0;
    }
    slash[1] = '\0';
    return static_cast<size_t>(slash - out) + 1;
}
