// The module's diagnostics: messages go to the host's log hook, if it set one.
#pragma once
#include <display/Log.h>

// True when a hook is set; callers skip building costly messages otherwise.
bool ModuleLogEnabled();
// Formats a message (printf style, at most 1023 bytes kept) and hands it to
// the hook. Does nothing without a hook.
void ModuleLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets the hook (the export DisplaySetLogCallback).
void SetModuleLogHook(DisplayLogFn fn, void* user);
