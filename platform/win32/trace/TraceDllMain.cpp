// The recording DLL's entry point. At detach (the host frees the DLL, or the
// process ends) it finishes the trace: it writes what is pending and the end
// chunk and closes the file. That is file writing only; under the loader
// lock it must not load or free a library or wait for a thread, so:
//   - the real module is left loaded (the process's end unloads it);
//   - the recorder's lock is only tried: when the process ends, its other
//     threads are already gone, and one that held the lock would hold it for
//     ever. The trace then stays as its last complete frame left it, which
//     is what a reader takes from a host that stopped abruptly.
#include <windows.h>

#include "trace/Recorder.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_DETACH) {
        trace::Recorder& r = trace::Recorder::Get();
        if (r.Lock().try_lock()) {
            r.End();
            r.Lock().unlock();
        }
    }
    return TRUE;
}
