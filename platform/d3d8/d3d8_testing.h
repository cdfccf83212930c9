// Test-only controls of the software device: the adapter profile, fault
// injection, the lost-device sequence, call recording and state read-back.
// Hosts never see this header.
#pragma once
#include "d3d8.h"
#include <cstdint>
#include <vector>

namespace d3d8test {

// What the default adapter reports. Reset() restores these defaults.
struct AdapterProfile {
    DWORD maxTextureWidth = 2048;
    DWORD maxTextureHeight = 2048;
    bool acceptA1R5G5B5 = true;
    bool acceptA4R4G4B4 = true;
    bool acceptA8R8G8B8 = true;
    bool hwTransform = true;  // D3DDEVCAPS_HWTRANSFORMANDLIGHT in DevCaps
    // Texture memory of the adapter: CreateTexture beyond it answers
    // D3DERR_OUTOFVIDEOMEMORY.
    uint64_t textureMemory = uint64_t{1} << 30;
};
void SetAdapterProfile(const AdapterProfile& profile);
AdapterProfile GetAdapterProfile();

// Operations whose failure can be injected.
enum class Fault {
    Direct3DCreate8,        // returns null
    GetAdapterDisplayMode,  // answers D3DERR_NOTAVAILABLE
    AdapterGetDeviceCaps,   // IDirect3D8::GetDeviceCaps answers D3DERR_NOTAVAILABLE
    CreateDevice,           // answers D3DERR_NOTAVAILABLE
    DeviceGetDeviceCaps,    // IDirect3DDevice8::GetDeviceCaps answers D3DERR_INVALIDCALL
    CreateTexture,          // answers D3DERR_OUTOFVIDEOMEMORY
    LockRect,               // answers D3DERR_INVALIDCALL
    BeginScene,             // answers D3DERR_INVALIDCALL
    EndScene,               // answers D3DERR_INVALIDCALL
    Present,                // answers D3DERR_INVALIDCALL (not a lost device)
    Reset,                  // answers D3DERR_INVALIDCALL (states are still reset)
    Count
};
// times > 0: the next `times` calls fail; times < 0: every call fails until cleared.
void InjectFault(Fault fault, int times = 1);
void ClearFaults();

// Lost-device sequence: after LoseDevice(), Present answers D3DERR_DEVICELOST
// and TestCooperativeLevel answers D3DERR_DEVICELOST for the next
// `lostAnswers` calls, then D3DERR_DEVICENOTRESET until Reset succeeds.
// Draws on a lost device are ignored.
void LoseDevice(IDirect3DDevice8* device, int lostAnswers = 0);

// Restores the default profile, clears faults, stops and clears recording,
// the general-path switch and the render thread count.
void Reset();

// Sends every draw down the general (reference) path instead of the span fast
// paths, so both can be compared.
void ForceGeneralPath(bool force);

// Threads that raster frames: 1 draws every primitive as it is drawn; 2
// records the primitives and rasters them in bands on two threads when the
// frame is finished (Present, a texture lock or release, Reset, BackBuffer()).
// Values are clamped to 1..2. 0 (the default, which Reset() restores) lets
// the device choose: on machines with at least two hardware threads it
// measures its frames and draws each the faster way, else it uses 1.
// GetRenderThreads() gives 0 while the device chooses.
void SetRenderThreads(int threads);
int GetRenderThreads();

// The builds of the span kernels. A test can use any one the CPU runs, so
// that every build is checked on one machine; Reset() goes back to the best.
enum class KernelSet { Best, Sse2, Avx2, Avx512 };
std::vector<KernelSet> KernelSetsAvailable();  // Sse2 first, Best not listed
void UseKernelSet(KernelSet set);
// Uses the baseline (SSE2) kernels, or the best ones again.
void ForceBaselineKernels(bool force);

// ---- Call recording ---------------------------------------------------------
enum class Op {
    Direct3DCreate8,
    GetAdapterDisplayMode,
    AdapterGetDeviceCaps,
    CheckDeviceFormat,
    CreateDevice,
    D3DRelease,
    TestCooperativeLevel,
    DeviceGetDeviceCaps,
    Reset,
    Present,
    BeginScene,
    EndScene,
    Clear,
    SetTransform,
    SetRenderState,
    SetTextureStageState,
    SetTexture,
    SetVertexShader,
    DrawPrimitiveUP,
    CreateTexture,
    DeviceRelease,
    LockRect,
    UnlockRect,
    TextureRelease,
};

// One recorded call. `arg` holds the integer arguments in the order of the
// call's signature (pointers excluded); the rest is filled where it applies.
struct Call {
    Op op;
    DWORD arg[6] = {};
    HRESULT result = 0;
    const void* object = nullptr;   // the texture of SetTexture/CreateTexture/Lock/Unlock/Release
    RECT rect = {};                 // LockRect's rectangle (whole texture for null)
    bool hasRect = false;
    D3DPRESENT_PARAMETERS params = {};  // CreateDevice and Reset
    D3DMATRIX matrix = {};              // SetTransform
    float clearZ = 0;                   // Clear
    HWND window = nullptr;              // Present's override, CreateDevice's window
    std::vector<uint8_t> vertices;      // DrawPrimitiveUP: a copy of the vertex bytes it read
};
void StartRecording();
void StopRecording();
const std::vector<Call>& Calls();
void ClearCalls();

// Vertex records as the module sends them, for reading recorded vertex bytes.
struct ColorVertexData { float x, y, z, rhw; DWORD color; };
struct TexVertexData { float x, y, z, rhw, u, v; };
std::vector<ColorVertexData> ColorVertices(const Call& call);
std::vector<TexVertexData> TexVertices(const Call& call);

// ---- State read-back ----------------------------------------------------------
DWORD GetRenderState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state);
DWORD GetTextureStageState(IDirect3DDevice8* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type);
IDirect3DTexture8* GetTexture(IDirect3DDevice8* device, DWORD stage = 0);
DWORD GetVertexShader(IDirect3DDevice8* device);
D3DPRESENT_PARAMETERS GetPresentParameters(IDirect3DDevice8* device);
DWORD GetBehaviorFlags(IDirect3DDevice8* device);
bool InScene(IDirect3DDevice8* device);
ULONG RefCount(IDirect3D8* d3d);
ULONG RefCount(IDirect3DDevice8* device);
ULONG RefCount(IDirect3DTexture8* texture);
// Number of live objects of each kind (to check that releases happened).
int LiveDirect3DObjects();
int LiveDevices();
int LiveTextures();
// Worker threads of the band renderer that are running (each device starts at
// most one, on the first frame big enough to share, and joins it when released).
int LiveRenderWorkers();

// How many times the device has rastered the draws it recorded: whatever
// reads the frame finishes them; a texture rewritten or released after draws
// that read it need not.
uint64_t DrawFinishes(IDirect3DDevice8* device);

// The back buffer: X8R8G8B8, top row first. Writable so tests can seed it.
uint32_t* BackBuffer(IDirect3DDevice8* device, int* width, int* height, int* pitch);

// A texture's level 0 as stored: format, size, texel bytes and row pitch.
struct TextureInfo {
    D3DFORMAT format = 0;
    UINT width = 0, height = 0;
    D3DPOOL pool = 0;
    const uint8_t* bits = nullptr;
    int pitch = 0;
    bool locked = false;
};
TextureInfo GetTextureInfo(IDirect3DTexture8* texture);

}  // namespace d3d8test
