// How the recording display.dll finds the real module, on Windows. In order:
//   1. the file DISPLAY_TRACE_MODULE names;
//   2. display_real.dll in this DLL's own folder (this DLL installed as the
//      host's display.dll).
// It is loaded with LoadLibrary at the first call of an export, never from
// DllMain, and never unloaded: the recorder forwards to it until the process
// ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "trace/Recorder.h"

namespace trace {

namespace {

void* Lookup(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

HMODULE Self() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Lookup), &self);
    return self;
}

// This DLL's folder, with its trailing separator.
std::wstring FolderOfSelf() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(Self(), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"";
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

struct Found {
    ModuleExports exports;
    bool ready = false;
    bool told = false;
};

}  // namespace

const ModuleExports* RealModule() {
    static Found found;
    Recorder& r = Recorder::Get();
    std::lock_guard<RecorderLock> guard(r.Lock());
    if (found.ready) return &found.exports;
    const char* named = std::getenv("DISPLAY_TRACE_MODULE");
    HMODULE module = nullptr;
    std::string tried;
    if (named != nullptr && *named != '\0') {
        module = LoadLibraryA(named);
        tried = named;
    } else {
        const std::wstring path = FolderOfSelf() + L"display_real.dll";
        module = LoadLibraryW(path.c_str());
        tried = "display_real.dll beside display.dll";
    }
    const char* missing = nullptr;
    if (module != nullptr && module != Self() &&
        ResolveModuleExports(module, &Lookup, found.exports, missing)) {
        found.ready = true;
        return &found.exports;
    }
    if (!found.told) {
        found.told = true;
        std::fprintf(stderr, "display_trace: cannot find the display module (tried %s%s%s)\n", tried.c_str(),
                     missing != nullptr ? ": it has no " : "", missing != nullptr ? missing : "");
    }
    return nullptr;
}

}  // namespace trace
