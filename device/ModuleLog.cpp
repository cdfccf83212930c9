// The module's log hook: one per process, set by the host.
#include "device/ModuleLog.h"

#include <cstdarg>
#include <cstdio>

namespace {
DisplayLogFn g_LogHook = nullptr;
void* g_LogUser = nullptr;
}  // namespace

bool ModuleLogEnabled() { return g_LogHook != nullptr; }

void ModuleLog(const char* format, ...) {
    if (g_LogHook == nullptr) {
        return;
    }
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    g_LogHook(g_LogUser, message);
}

void SetModuleLogHook(DisplayLogFn fn, void* user) {
    g_LogHook = fn;
    g_LogUser = fn != nullptr ? user : nullptr;
}
