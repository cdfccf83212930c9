// Module-wide device values and the state cache.
#include "device/DeviceState.h"

IDirect3D8* g_D3D = nullptr;
IDirect3DDevice8* g_Device = nullptr;
int g_ScreenWidth = 0;
int g_ScreenHeight = 0;
bool g_SupportA4R4G4B4 = false;
bool g_SupportA1R5G5B5 = false;
bool g_SupportA8R8G8B8 = false;
int g_MaxTextureWidth = 0;
int g_MaxTextureHeight = 0;
bool g_InScene = false;

IDirect3DTexture8* g_CurTexture = nullptr;
DWORD g_CurFVF = 0;
bool g_DrawModeValid = false;
bool g_LinearFilter = false;

void BindTexture(IDirect3DTexture8* texture) {
    if (texture != g_CurTexture) {
        if (g_Device != nullptr) {
            g_Device->SetTexture(0, texture);
        }
        g_CurTexture = texture;
    }
}

void SetVertexFormat(DWORD fvf) {
    if (fvf != g_CurFVF) {
        if (g_Device != nullptr) {
            g_Device->SetVertexShader(fvf);
        }
        g_CurFVF = fvf;
    }
}

void ForgetDeviceCache() {
    g_CurTexture = nullptr;
    g_CurFVF = 0;
    g_DrawModeValid = false;
}
