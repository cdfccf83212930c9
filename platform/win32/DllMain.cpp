// The module's entry point: nothing to do for any reason; every set-up
// happens in the factory and in CreateScreen.
#include "platform/win32/d3d8.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
