// Diagnostics: an optional hook through which the module says what went wrong
// when an operation's answer alone does not (a font not found, a device that
// could not be created, a lost device).
#pragma once
#include <display/Types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Receives one message, a line of plain text without a trailing newline. The
// text is valid only during the call. Called on the thread that called the
// module, from inside the operation that has something to say.
typedef void (DISPLAY_CDECL *DisplayLogFn)(void* user, const char* message);

// Sets the hook (null removes it). Without one the module says nothing and
// prepares no message.
DISPLAY_API void DISPLAY_CDECL DisplaySetLogCallback(DisplayLogFn fn, void* user);

#ifdef __cplusplus
}
#endif
