// The module's exports: the factory pair, the interface's special members,
// and the sample exports.
#include <new>

#include "display/CDisplayDXD3D8.h"
#include "device/ModuleLog.h"

IDisplay::IDisplay() = default;
IDisplay::IDisplay(const IDisplay&) {}
IDisplay& IDisplay::operator=(const IDisplay&) { return *this; }
HRESULT IDisplay::BeginScreen() { return S_OK; }

extern "C" IDisplay* CreateDisplayDXD3D8() {
    g_Display = new (std::nothrow) CDisplayDXD3D8();
    return g_Display;
}

extern "C" void DestroyDisplayDXD3D8(IDisplay* display) {
    if (display == nullptr) {
        return;
    }
    delete static_cast<CDisplayDXD3D8*>(display);
    g_Display = nullptr;
}

extern "C" int fnQuorbel() { return 42; }
int nQuorbel = 0;

CQuorbel::CQuorbel() = default;
CQuorbel& CQuorbel::operator=(const CQuorbel&) { return *this; }

extern "C" void DisplaySetLogCallback(DisplayLogFn fn, void* user) { SetModuleLogHook(fn, user); }
