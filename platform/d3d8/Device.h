// The software device: render and stage states, the frame (scenes, Clear,
// Present), the lost-device sequence and Reset, texture creation and draws.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d8/BandRenderer.h"
#include "platform/d3d8/Rasterizer.h"
#include "platform/d3d8/ThreadChoice.h"
#include "platform/d3d8/d3d8.h"
#include "platform/window/HostWindowImpl.h"

class Direct3D8;
class Texture;

class Device final : public IDirect3DDevice8, private HostWindowClient {
public:
    // Holds a reference on `d3d` for its lifetime. Throws std::bad_alloc when
    // the back buffer or the window attachment cannot be had.
    Device(Direct3D8* d3d, HWND focusWindow, DWORD behaviorFlags,
           const D3DPRESENT_PARAMETERS& parameters);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override;
    HRESULT SetVertexShader(DWORD fvf) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** texture) override;

    // Sizes a back buffer can have.
    static bool ValidSize(const D3DPRESENT_PARAMETERS& parameters);

    // Read-back for the test controls.
    ULONG RefCount() const { return m_refs; }
    DWORD RenderState(DWORD state) const { return state < D3DRS_MAX ? m_renderStates[state] : 0; }
    DWORD StageState(DWORD stage, DWORD type) const {
        return stage < D3D_MAX_STAGES && type < D3DTSS_MAX ? m_stageStates[stage][type] : 0;
    }
    Texture* BoundTexture(DWORD stage) const {
        return stage < D3D_MAX_STAGES ? m_textures[stage] : nullptr;
    }
    DWORD VertexShader() const { return m_fvf; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return m_parameters; }
    DWORD BehaviorFlags() const { return m_behaviorFlags; }
    bool InScene() const { return m_inScene; }
    // The back buffer with every draw so far rastered into it.
    uint32_t* BackBuffer() {
        FinishDrawing();
        return BackBufferPixels();
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The lost-device sequence (test control).
    void Lose(int lostAnswers);
    // Rasters the draws recorded so far. Called before anything reads the
    // back buffer or changes what recorded draws read (texels, the buffer).
    void FinishDrawing() {
        m_bands.Finish();
        if (!m_retired.empty()) {
            ReleaseRetired();
        }
    }
    // Marks the set-up as out of date: called by every state change, and by
    // a texture whose texels moved.
    void StateChanged() { m_setupDirty = true; }
    // The value a texture drawn now is stamped with; while it stays the
    // same, recorded draws may still read that texture's texels.
    uint64_t DrawSerial() const { return m_bands.Serial(); }
    // Texel stores that recorded draws may still read, handed over by a
    // texture that goes on in a copy or goes away: the device frees them (or
    // keeps them for reuse) once those draws are rastered. False when it
    // holds too much already; the caller then finishes the draws instead.
    bool Retire(void* texels, size_t bytes);
    // Texel stores of textures gone, kept for textures made or copied next
    // (a host that churns images then maps no fresh pages, and unmaps none,
    // each frame): KeepSpare takes a store nothing reads any more (or frees
    // it), TakeSpare gives one of `bytes`, or null.
    void KeepSpare(void* texels, size_t bytes);
    void* TakeSpare(size_t bytes);

private:
    ~Device();
    void SetDefaultStates();
    // Binds a texture to a stage, holding a reference on it until replaced.
    void Bind(DWORD stage, Texture* texture);
    void MakeBackBuffer(UINT width, UINT height);
    uint32_t* BackBufferPixels() const { return m_frames[m_current]->pixels.get(); }
    // After a present: the other frame becomes the back buffer, unless a
    // window still shows it, when a fresh one is made. (The swap effect
    // discards the back buffer's contents, so nothing is copied.)
    void Flip();
    // Host windows this device presents to: attached so that a window
    // destroyed first detaches itself (WindowDestroyed) and later presents
    // to it fail instead of touching freed memory.
    bool AttachWindow(HWND window);
    void WindowDestroyed(HWND window) override;
    bool WindowGone(HWND window) const;
    // Validates the state once and prepares the pixel pipeline for a draw.
    void PrepareDraw(DrawSetup* setup);
    // The set-up of the next draw, prepared again only when a state it
    // depends on has changed since the last draw (`*rebuilt` says so).
    const DrawSetup& CurrentSetup(bool* rebuilt);
    // Starts a draw with `setup`: true when its primitives are to be recorded
    // for rastering in bands, false when they are rastered at once.
    // Whether draws are recorded for bands on two threads (else drawn at once).
    bool DrawInBands();
    bool BeginDraw(const DrawSetup& setup, bool rebuilt);
    void Submit(bool deferred, const DrawSetup& setup, const Primitive& primitive);

    ULONG m_refs = 1;
    Direct3D8* m_d3d;
    HWND m_focusWindow;
    DWORD m_behaviorFlags;
    D3DPRESENT_PARAMETERS m_parameters;
    // The back buffer and the frame presented before it, each shared with the
    // windows that show it.
    std::shared_ptr<HostFrame> m_frames[2];
    int m_current = 0;
    std::vector<HWND> m_windows;   // attached, alive
    static constexpr int kGoneWindows = 8;
    HWND m_gone[kGoneWindows] = {};  // destroyed while attached (most recent kept)
    int m_goneNext = 0;
    int m_width = 0, m_height = 0;

    DWORD m_renderStates[D3DRS_MAX];
    DWORD m_stageStates[D3D_MAX_STAGES][D3DTSS_MAX];
    Texture* m_textures[D3D_MAX_STAGES] = {};
    DWORD m_fvf = 0;
    D3DMATRIX m_world = {}, m_view = {}, m_projection = {};
    bool m_inScene = false;
    bool m_lost = false;
    int m_lostAnswers = 0;

    DrawSetup m_setup;          // the set-up of the last draw
    bool m_setupDirty = true;   // a state changed since m_setup was prepared
    FlatConstants m_constants;  // the last flat colour's kernel constants under m_setup
    Primitive m_primitive;      // the one being set up (kept here: it is large)
    Rasterizer m_rasterizer;    // draws rastered at once
    BandRenderer m_bands;       // draws recorded for rastering in bands
    ThreadChoice m_threadChoice;  // bands or not, frame by frame

    // Retired texel stores (fixed room, reserved up front) and stores kept
    // for reuse, so that a texture rewritten frame after frame does not map
    // fresh pages each time.
    struct TexelStore {
        void* texels;
        size_t bytes;
    };
    static constexpr size_t kMaxRetired = 64;
    static constexpr size_t kMaxRetiredBytes = size_t{64} << 20;
    static constexpr size_t kMaxSpares = 32;
    static constexpr size_t kMaxSpareBytes = size_t{8} << 20;
    void ReleaseRetired();
    void FreeStores(std::vector<TexelStore>& stores);
    std::vector<TexelStore> m_retired;
    size_t m_retiredBytes = 0;
    std::vector<TexelStore> m_spares;
    size_t m_spareBytes = 0;
};
