// Recording a host (libdisplay_trace.so): the recording library has the
// module's exports and forwards each to the real module while it writes a
// trace file that display-replay plays back. Preload it
// (LD_PRELOAD=libdisplay_trace.so DISPLAY_TRACE_FILE=game.trace ./game) or
// install it under the module's name with the real module beside it as
// libdisplay_real.so (or where DISPLAY_TRACE_MODULE names it); on Windows it
// is a drop-in display.dll, with the real module beside it as
// display_real.dll. With DISPLAY_TRACE_FILE set, recording runs from the
// first call to the end of the process; these two calls choose when
// instead. docs/trace-format.md describes the file.
#pragma once
#include <display/Types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Starts writing a trace to `path` ("%p" in it becomes the process id),
// ending the trace in progress first. Start before the display object is
// made: a display made earlier is recorded from here on, without the screen
// and images it already has. 1 when the file was made, 0 otherwise.
DISPLAY_API int DisplayTraceBegin(const char* path);

// Ends the trace in progress and closes its file; 1 when one was in
// progress, 0 otherwise.
DISPLAY_API int DisplayTraceEnd(void);

#ifdef __cplusplus
}
#endif
