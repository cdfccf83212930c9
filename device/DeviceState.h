// Module-wide device values and the cache of device bindings.
#pragma once
#include "platform/Direct3D8.h"

extern IDirect3D8* g_D3D;
extern IDirect3DDevice8* g_Device;
extern int g_ScreenWidth;
extern int g_ScreenHeight;
extern bool g_SupportA4R4G4B4;
extern bool g_SupportA1R5G5B5;
extern bool g_SupportA8R8G8B8;
extern int g_MaxTextureWidth;   // device maximum, capped at 512
extern int g_MaxTextureHeight;  // device maximum, capped at 512

// Between a successful BeginScene and its EndScene: the only time draws are
// made. Direct3D 8 itself does not refuse a draw outside a scene, so the
// module does, the same on every device.
extern bool g_InScene;
inline bool InFrame() { return g_Device != nullptr && g_InScene; }

// State cache: what the device is known to have bound.
extern IDirect3DTexture8* g_CurTexture;
extern DWORD g_CurFVF;
extern bool g_DrawModeValid;  // the textured draw mode is in force on the device
extern bool g_LinearFilter;   // the display object made last filters linearly

// Vertex formats of the module's draws.
constexpr DWORD FVF_COLORVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;   // 0x44
constexpr DWORD FVF_SCREENVERTEX = D3DFVF_XYZRHW | D3DFVF_TEX1;     // 0x104

// Binds a texture to stage 0 unless it is bound already.
void BindTexture(IDirect3DTexture8* texture);
// Sets the vertex format unless it is set already.
void SetVertexFormat(DWORD fvf);
// Forgets every cached binding, so the device receives all of them afresh.
void ForgetDeviceCache();
