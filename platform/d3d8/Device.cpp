// The device: states, scenes, Clear, Present, the lost-device sequence,
// Reset and texture creation. Drawing is in DeviceDraw.cpp.
#include "platform/d3d8/Device.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d8/Controls.h"
#include "platform/d3d8/Direct3D8.h"
#include "platform/d3d8/Texture.h"
#include "platform/window/HostWindowImpl.h"

using d3d8internal::Record;
using d3d8internal::Recording;
using d3d8internal::RecordSimple;
using d3d8internal::ShouldFail;
using d3d8test::Call;
using d3d8test::Fault;
using d3d8test::Op;

namespace {

// The largest back buffer side we make.
constexpr UINT kMaxBackBufferSide = 16384;

// Subtracting one flips the lowest set bit and the zeros below it, so the AND is zero when that
// was the only bit: 64 & 63 is 0, but 96 & 95 is 64. Zero would pass the same test, so it is ruled
// out first.
bool IsPowerOfTwo(UINT v) {
    return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace

// Everything that can throw comes before the reference on m_d3d is taken and the device is
// counted, so a failed construction has neither to undo.
Device::Device(Direct3D8* d3d, HWND focusWindow, DWORD behaviorFlags,
               const D3DPRESENT_PARAMETERS& parameters)
    : m_d3d(d3d),
      m_focusWindow(focusWindow),
      m_behaviorFlags(behaviorFlags),
      m_parameters(parameters) {
    // The back buffer has this format whatever was asked for; Reset overwrites the caller's choice
    // in the same way.
    m_parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    // Retire refuses at kMaxRetired entries and KeepSpare evicts at kMaxSpares, so with this room
    // reserved their push_back calls do not allocate and cannot fail halfway through a change of
    // ownership.
    m_retired.reserve(kMaxRetired);
    m_spares.reserve(kMaxSpares);
    SetDefaultStates();
    MakeBackBuffer(parameters.BackBufferWidth, parameters.BackBufferHeight);
    // A constructor that throws does not run the destructor, so the windows attached so far are
    // detached by hand. AttachWindow takes a window that failed off the list again, so m_windows
    // holds just those to detach.
    if (!AttachWindow(m_focusWindow) || !AttachWindow(m_parameters.hDeviceWindow)) {
        for (HWND window : m_windows) {
            HostWindowDetach(window, this);
        }
        throw std::bad_alloc();
    }
    m_d3d->AddRef();
    d3d8internal::CountCreated(d3d8internal::Kind::Device);
}

// Recorded draws may still read the bound textures and the retired texels, so they are rastered
// before either goes. The reference on m_d3d is dropped last.
Device::~Device() {
    FinishDrawing();
    for (DWORD stage = 0; stage < D3D_MAX_STAGES; ++stage) {
        Bind(stage, nullptr);
    }
    for (HWND window : m_windows) {
        HostWindowDetach(window, this);
    }
    FreeStores(m_retired);
    FreeStores(m_spares);
    d3d8internal::CountDestroyed(d3d8internal::Kind::Device);
    m_d3d->Release();
}

// A null window, or one already listed, counts as success, so callers can pass optional windows
// and repeat them. After a failure m_windows is as it was before the call.
bool Device::AttachWindow(HWND window) {
    if (window == nullptr || std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end()) {
        return true;
    }
    try {
        // The window is listed before it is attached: if the list cannot grow, nothing has been
        // attached yet that the destructor would not know to detach.
        m_windows.push_back(window);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!HostWindowAttach(window, this)) {
        m_windows.pop_back();
        return false;
    }
    return true;
}

// Drops the window from every place the device would use it and remembers its handle in a ring of
// kGoneWindows entries, where the newest overwrites the oldest. Taking it off m_windows also keeps
// the destructor from detaching a window that no longer exists.
void Device::WindowDestroyed(HWND window) {
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    m_gone[m_goneNext] = window;
    m_goneNext = (m_goneNext + 1) % kGoneWindows;
    if (m_focusWindow == window) {
        m_focusWindow = nullptr;
    }
    if (m_parameters.hDeviceWindow == window) {
        m_parameters.hDeviceWindow = nullptr;
    }
}

// Knows just the last kGoneWindows destroyed windows; an older handle is forgotten. The callers
// here deal with a null handle themselves before they ask.
bool Device::WindowGone(HWND window) const {
    return std::find(std::begin(m_gone), std::end(m_gone), window) != std::end(m_gone);
}

// The upper limit must stay in step with BandRenderer, whose lists cover 16384 rows: (16384 + 31)
// / 32 gives its 512 bands. A taller target would have rows without a band.
bool Device::ValidSize(const D3DPRESENT_PARAMETERS& parameters) {
    return parameters.BackBufferWidth >= 1 && parameters.BackBufferHeight >= 1 &&
           parameters.BackBufferWidth <= kMaxBackBufferSide &&
           parameters.BackBufferHeight <= kMaxBackBufferSide;
}

ULONG Device::AddRef() {
    return ++m_refs;
}

ULONG Device::Release() {
    // The count is kept in a local because the member is gone once the device deletes itself. The
    // call is recorded before that, with the references left as its result.
    const ULONG left = --m_refs;
    RecordSimple(Op::DeviceRelease, {}, static_cast<HRESULT>(left));
    if (left == 0) {
        delete this;
    }
    return left;
}

// Used at construction, after a successful Reset and after an injected Reset failure. It also
// unbinds the textures and clears the vertex format, but leaves the three transforms alone.
void Device::SetDefaultStates() {
    std::fill(std::begin(m_renderStates), std::end(m_renderStates), 0u);
    m_renderStates[D3DRS_ZENABLE] = FALSE;
    m_renderStates[D3DRS_ZWRITEENABLE] = TRUE;
    m_renderStates[D3DRS_LASTPIXEL] = TRUE;
    m_renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_renderStates[D3DRS_ALPHABLENDENABLE] = FALSE;
    m_renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    m_renderStates[D3DRS_LIGHTING] = TRUE;
    for (DWORD stage = 0; stage < D3D_MAX_STAGES; ++stage) {
        DWORD* s = m_stageStates[stage];
        std::fill(s, s + D3DTSS_MAX, 0u);
        // Stage 0 alone starts active, multiplying the texture's colour by the current one; the
        // stages after it start disabled.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        s[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    }
    for (DWORD stage = 0; stage < D3D_MAX_STAGES; ++stage) {
        Bind(stage, nullptr);
    }
    m_fvf = 0;
    StateChanged();
}

namespace {
// Makes a frame held by nobody else yet. The array comes uninitialised from new, so the fill is
// what makes it opaque black. Throws std::bad_alloc, which both Flip and Reset catch.
std::shared_ptr<HostFrame> NewFrame(int width, int height) {
    auto frame = std::make_shared<HostFrame>();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    frame->pixels.reset(new uint32_t[count]);
    std::fill_n(frame->pixels.get(), count, 0xFF000000u);
    frame->width = width;
    frame->height = height;
    return frame;
}
}  // namespace

void Device::MakeBackBuffer(UINT width, UINT height) {
    // Recorded draws belong to the present target, which is refilled or replaced below, so they
    // are rastered into it first.
    FinishDrawing();
    std::shared_ptr<HostFrame>& current = m_frames[m_current];
    // A use count of one means that m_frames holds the sole reference. A frame still shared with a
    // window must not be cleared, as that would change the picture the window has.
    if (current != nullptr && current.use_count() == 1 && current->width == static_cast<int>(width) &&
        current->height == static_cast<int>(height)) {
        // A reset of the same size draws on in the same frame (no window shows it).
        std::fill_n(current->pixels.get(), static_cast<size_t>(width) * height, 0xFF000000u);
        StateChanged();
        return;
    }
    // The new frame is made before anything changes, so that a failure
    // (std::bad_alloc) leaves the device as it was.
    std::shared_ptr<HostFrame> frame = NewFrame(static_cast<int>(width), static_cast<int>(height));
    // Nothing from here on can throw. The old frame is freed when its last holder lets go, which
    // may be a window rather than the device.
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_frames[0] = std::move(frame);
    m_frames[1].reset();  // made at the first present
    m_current = 0;
    StateChanged();
}

// Moves drawing to the other of the two frames: index 0 becomes 1 and 1 becomes 0. That frame is
// reused when nobody else holds it and its size still fits, and otherwise replaced. A reused frame
// is not cleared, so it starts with the picture it last had.
void Device::Flip() {
    const int next = m_current ^ 1;
    std::shared_ptr<HostFrame>& frame = m_frames[next];
    if (frame == nullptr || frame.use_count() > 1 || frame->width != m_width ||
        frame->height != m_height) {
        try {
            frame = NewFrame(m_width, m_height);
        } catch (const std::bad_alloc&) {
            // NewFrame threw before the assignment, so neither m_frames nor m_current has changed.
            return;  // no memory for a second frame: draw on in the one presented
        }
    }
    m_current = next;
    StateChanged();  // the target moved
}

// The argument is how many times TestCooperativeLevel answers D3DERR_DEVICELOST before it turns to
// D3DERR_DEVICENOTRESET. With 2, the first two calls say lost and the third and later ones say not
// reset, until a Reset succeeds. Negative counts are taken as 0.
void Device::Lose(int lostAnswers) {
    m_lost = true;
    m_lostAnswers = std::max(lostAnswers, 0);
}

// Takes over texels that recorded draws may still read, and holds them until ReleaseRetired. On
// false nothing was taken: the store is still the caller's, who must see to the recorded draws
// before freeing it.
bool Device::Retire(void* texels, size_t bytes) {
    if (m_retired.size() == kMaxRetired || m_retiredBytes + bytes > kMaxRetiredBytes) {
        return false;
    }
    m_retired.push_back(TexelStore{texels, bytes});
    m_retiredBytes += bytes;
    return true;
}

// Hands over a kept store of exactly this size, or null when there is none. The store then belongs
// to the caller, with its old contents still in it. Erasing in place keeps the rest in order of
// age, which KeepSpare relies on to evict the oldest.
void* Device::TakeSpare(size_t bytes) {
    for (size_t i = 0; i < m_spares.size(); ++i) {
        if (m_spares[i].bytes == bytes) {
            void* texels = m_spares[i].texels;
            m_spares.erase(m_spares.begin() + static_cast<ptrdiff_t>(i));
            m_spareBytes -= bytes;
            return texels;
        }
    }
    return nullptr;
}

// Takes ownership of the store, either to keep or to free.
void Device::KeepSpare(void* texels, size_t bytes) {
    // A store larger than the whole budget could never fit, and without this test the loop below
    // would throw out every spare for nothing.
    if (bytes > kMaxSpareBytes) {
        Texture::FreeTexelStore(texels, bytes);
        return;
    }
    // The oldest make way.
    while (!m_spares.empty() && (m_spares.size() == kMaxSpares || m_spareBytes + bytes > kMaxSpareBytes)) {
        Texture::FreeTexelStore(m_spares.front().texels, m_spares.front().bytes);
        m_spareBytes -= m_spares.front().bytes;
        m_spares.erase(m_spares.begin());
    }
    m_spares.push_back(TexelStore{texels, bytes});
    m_spareBytes += bytes;
}

// Must be called only once the recorded draws are finished, since KeepSpare may free a store at
// once or offer it for reuse.
void Device::ReleaseRetired() {
    // The draws that read them are rastered.
    for (const TexelStore& store : m_retired) {
        KeepSpare(store.texels, store.bytes);
    }
    // The entries are dropped without freeing anything: KeepSpare owns the stores now.
    m_retired.clear();
    m_retiredBytes = 0;
}

// Leaves the byte totals as they are, which does no harm in the destructor, where nothing reads
// them again.
void Device::FreeStores(std::vector<TexelStore>& stores) {
    for (const TexelStore& store : stores) {
        Texture::FreeTexelStore(store.texels, store.bytes);
    }
    stores.clear();
}

// Binding the texture already in place returns early, so its Unbound is not called for a texture
// that stays.
void Device::Bind(DWORD stage, Texture* texture) {
    Texture* old = m_textures[stage];
    if (old == texture) {
        return;
    }
    StateChanged();
    // The slot is changed before the old texture is told, because Unbound may delete it and the
    // slot must not point to it then.
    m_textures[stage] = texture;
    if (texture != nullptr) {
        texture->Bound();
    }
    if (old != nullptr) {
        old->Unbound();  // a texture deleted here finishes recorded draws first
    }
}

HRESULT Device::TestCooperativeLevel() {
    HRESULT result = D3D_OK;
    if (m_lost) {
        if (m_lostAnswers > 0) {
            --m_lostAnswers;
            result = D3DERR_DEVICELOST;
        } else {
            result = D3DERR_DEVICENOTRESET;
        }
    }
    RecordSimple(Op::TestCooperativeLevel, {}, result);
    return result;
}

UINT Device::GetAvailableTextureMem() {
    const uint64_t budget = d3d8internal::Profile().textureMemory;
    const uint64_t used = Texture::MemoryInUse();
    // The test keeps the unsigned subtraction from wrapping to a huge amount when more is in use
    // than the profile allows.
    const uint64_t left = used < budget ? budget - used : 0;
    // Clamped rather than cut to 32 bits: 5 GiB left is reported as 0xFFFFFFFF, where a plain cast
    // would give 1 GiB.
    return static_cast<UINT>(std::min<uint64_t>(left, 0xFFFFFFFFu));
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
    HRESULT result = D3D_OK;
    // ShouldFail comes first so that an injected fault uses up its shot even when the argument is
    // bad as well. The other methods here keep the same order.
    if (ShouldFail(Fault::DeviceGetDeviceCaps) || caps == nullptr) {
        result = D3DERR_INVALIDCALL;
    } else {
        Direct3D8::FillCaps(caps);
    }
    RecordSimple(Op::DeviceGetDeviceCaps, {}, result);
    return result;
}

// The recorded draws are finished whatever the outcome. Bad parameters then leave the size, the
// states and the lost condition untouched; an injected fault puts the states back to default and
// ends the scene, but a lost device stays lost.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    FinishDrawing();
    HRESULT result = D3D_OK;
    if (ShouldFail(Fault::Reset)) {
        // The states go back to their defaults all the same.
        SetDefaultStates();
        m_inScene = false;
        result = D3DERR_INVALIDCALL;
    } else if (parameters == nullptr || !ValidSize(*parameters) ||
               (parameters->hDeviceWindow != nullptr && WindowGone(parameters->hDeviceWindow))) {
        result = D3DERR_INVALIDCALL;
    } else {
        try {
            MakeBackBuffer(parameters->BackBufferWidth, parameters->BackBufferHeight);
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        }
        // A null device window passes, since AttachWindow treats it as success; Present then falls
        // back to the focus window.
        if (result == D3D_OK && !AttachWindow(parameters->hDeviceWindow)) {
            result = E_OUTOFMEMORY;
        }
    }
    if (result == D3D_OK) {
        // Reached only when the buffer and the window are both in place, so a lost device becomes
        // usable again with everything it needs.
        m_parameters = *parameters;
        m_parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        SetDefaultStates();
        m_inScene = false;
        m_lost = false;
        m_lostAnswers = 0;
    }
    if (Recording()) {
        Call call{};
        call.op = Op::Reset;
        call.result = result;
        if (parameters != nullptr) {
            call.params = *parameters;
        }
        Record(std::move(call));
    }
    return result;
}

// The frame is finished and summed if wanted, handed to the window, and then drawing moves to the
// other frame. The window shows it as the very last step.
HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA* dirtyRegion) {
    HWND target = destWindowOverride;
    if (target == nullptr) {
        target = m_parameters.hDeviceWindow != nullptr ? m_parameters.hDeviceWindow : m_focusWindow;
    }
    // A window that wants its frames' sums gets them taken as the frame is
    // finished: band by band while each is still in cache, or at once here.
    if (HostFrame* frame = m_frames[m_current].get()) {
        // Flip reuses frames, so this one may still carry the mark and the sums of an earlier
        // present.
        frame->summed = false;
        if (!m_lost && target != nullptr && !WindowGone(target) && HostWindowWantsSums(target)) {
            if (!m_bands.FinishSummed(frame->pixels.get(), m_width, m_width * 4, &frame->sums)) {
                // FrameSumsAddRows adds to what is there, so the sums start from empty. Rows are
                // four bytes per pixel apart: a width of 640 gives a pitch of 2560.
                frame->sums = FrameSums{};
                FrameSumsAddRows(frame->sums, frame->pixels.get(), m_width, m_height, m_width * 4);
            }
            frame->summed = true;
        }
    }
    // A frame whose sums were not wanted has not been finished yet, and it must be complete before
    // the window is given it.
    FinishDrawing();
    if (!m_threadChoice.Waiting()) {
        m_threadChoice.FrameEnded(ThreadChoice::Now());
    }
    HRESULT result = D3D_OK;
    HWND shown = nullptr;
    if (ShouldFail(Fault::Present)) {
        result = D3DERR_INVALIDCALL;
    } else if (m_lost) {
        result = D3DERR_DEVICELOST;
    } else {
        // A window destroyed before its device gets nothing more.
        if (target == nullptr || WindowGone(target)) {
            result = D3DERR_INVALIDCALL;
        } else if (!AttachWindow(target)) {
            result = E_OUTOFMEMORY;
        } else {
            // Must come before Flip, which changes m_current to the frame drawn next.
            HostWindowKeepFrame(target, m_frames[m_current]);
            Flip();
            shown = target;
        }
    }
    if (Recording()) {
        Call call{};
        call.op = Op::Present;
        call.result = result;
        call.window = destWindowOverride;
        Record(std::move(call));
    }
    // Last: the window's callback may call back into the module, even to
    // release this device or make another, so nothing of it is touched after.
    HostWindowShowFrame(shown);
    return result;
}

// Scenes do not nest: a second BeginScene fails and leaves the first scene open, and EndScene
// fails when none is.
HRESULT Device::BeginScene() {
    HRESULT result = D3D_OK;
    if (ShouldFail(Fault::BeginScene) || m_inScene) {
        result = D3DERR_INVALIDCALL;
    } else {
        m_inScene = true;
    }
    RecordSimple(Op::BeginScene, {}, result);
    return result;
}

HRESULT Device::EndScene() {
    HRESULT result = D3D_OK;
    if (ShouldFail(Fault::EndScene) || !m_inScene) {
        result = D3DERR_INVALIDCALL;
    } else {
        m_inScene = false;
    }
    RecordSimple(Op::EndScene, {}, result);
    return result;
}

// Only the colour target is filled; z and stencil are just recorded. On a lost device, or without
// D3DCLEAR_TARGET, nothing is drawn and the call still succeeds. A count of 0 fills the whole
// target, whatever `rects` is.
HRESULT Device::Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    HRESULT result = D3D_OK;
    if (count > 0 && rects == nullptr) {
        result = D3DERR_INVALIDCALL;
    } else if (!m_lost && (flags & D3DCLEAR_TARGET) != 0) {
        // The target has no alpha of its own, so it is kept opaque: a colour of 0x00102030 is
        // stored as 0xFF102030.
        const uint32_t fill = color | 0xFF000000u;
        bool rebuilt = false;
        const DrawSetup& setup = CurrentSetup(&rebuilt);
        // One BeginDraw serves all the rectangles, and its answer goes with each of them to
        // Submit.
        const bool deferred = BeginDraw(setup, rebuilt);
        Primitive& primitive = m_primitive;
        if (count == 0) {
            if (SetupFill(setup, 0, 0, m_width, m_height, fill, &primitive)) {
                Submit(deferred, setup, primitive);
            }
        } else {
            // Rectangles as four LONGs: left, top, right, bottom.
            for (DWORD i = 0; i < count; ++i) {
                RECT r;
                // Copied bytewise, so the caller's array need not be aligned for a RECT.
                std::memcpy(&r, static_cast<const uint8_t*>(rects) + i * sizeof(RECT), sizeof r);
                // Clamped to the target: on a width of 640, -10 to 700 becomes 0 to 640, and 700
                // to 800 shrinks to the empty 640 to 640.
                if (SetupFill(setup, static_cast<int>(std::clamp<LONG>(r.left, 0, m_width)),
                              static_cast<int>(std::clamp<LONG>(r.top, 0, m_height)),
                              static_cast<int>(std::clamp<LONG>(r.right, 0, m_width)),
                              static_cast<int>(std::clamp<LONG>(r.bottom, 0, m_height)), fill,
                              &primitive)) {
                    Submit(deferred, setup, primitive);
                }
            }
        }
    }
    if (Recording()) {
        Call call{};
        call.op = Op::Clear;
        call.arg[0] = count;
        call.arg[1] = flags;
        call.arg[2] = color;
        call.arg[3] = stencil;
        call.clearZ = z;
        call.result = result;
        Record(std::move(call));
    }
    return result;
}

// Stores the world, view and projection matrices; any other state is accepted with D3D_OK and has
// no effect beyond the recording.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    HRESULT result = D3D_OK;
    if (matrix == nullptr) {
        result = D3DERR_INVALIDCALL;
    } else if (state == D3DTS_WORLD) {
        m_world = *matrix;
    } else if (state == D3DTS_VIEW) {
        m_view = *matrix;
    } else if (state == D3DTS_PROJECTION) {
        m_projection = *matrix;
    }
    if (Recording()) {
        Call call{};
        call.op = Op::SetTransform;
        call.arg[0] = state;
        call.result = result;
        if (matrix != nullptr) {
            call.matrix = *matrix;
        }
        Record(std::move(call));
    }
    return result;
}

// The state number is the index into m_renderStates, so D3DRS_MAX and above are refused. The value
// itself is not checked.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    HRESULT result = D3D_OK;
    if (state >= D3DRS_MAX) {
        result = D3DERR_INVALIDCALL;
    } else {
        m_renderStates[state] = value;
        StateChanged();
    }
    RecordSimple(Op::SetRenderState, {state, value}, result);
    return result;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    HRESULT result = D3D_OK;
    if (stage >= D3D_MAX_STAGES || type >= D3DTSS_MAX) {
        result = D3DERR_INVALIDCALL;
    } else {
        m_stageStates[stage][type] = value;
        StateChanged();
    }
    RecordSimple(Op::SetTextureStageState, {stage, type, value}, result);
    return result;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DTexture8* texture) {
    HRESULT result = D3D_OK;
    // The cast is unchecked: the pointer must be null, which unbinds the stage, or come from this
    // module's CreateTexture. A texture of another device is refused below.
    Texture* ours = static_cast<Texture*>(texture);
    if (stage >= D3D_MAX_STAGES || (ours != nullptr && ours->Owner() != this)) {
        result = D3DERR_INVALIDCALL;
    } else {
        Bind(stage, ours);
        // Bind returns early for the texture already bound, so this marks the state as changed in
        // that case too.
        StateChanged();
    }
    RecordSimple(Op::SetTexture, {stage}, result, texture);
    return result;
}

HRESULT Device::SetVertexShader(DWORD fvf) {
    HRESULT result = D3D_OK;
    // With the two optional parts masked off, just the pre-transformed position may remain: 0x144
    // (position, diffuse, one texture) leaves 0x004 and passes, while 0x142 leaves 0x002 and is
    // refused. A refused format keeps the previous one in force.
    const bool supported = fvf == 0 || (fvf & ~(D3DFVF_DIFFUSE | D3DFVF_TEX1)) == D3DFVF_XYZRHW;
    if (!supported) {
        result = D3DERR_INVALIDCALL;
    } else {
        m_fvf = fvf;
    }
    RecordSimple(Op::SetVertexShader, {fvf}, result);
    return result;
}

// The arguments are checked before the memory, so Bytes sees only sizes and formats that are
// supported. Levels of 0 and 1 are both accepted.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture8** texture) {
    HRESULT result = D3D_OK;
    Texture* created = nullptr;
    const d3d8test::AdapterProfile& profile = d3d8internal::Profile();
    if (ShouldFail(Fault::CreateTexture)) {
        result = D3DERR_OUTOFVIDEOMEMORY;
    } else if (texture == nullptr || !IsPowerOfTwo(width) || !IsPowerOfTwo(height) ||
               width > profile.maxTextureWidth || height > profile.maxTextureHeight || levels > 1 ||
               usage != 0 || (pool != D3DPOOL_MANAGED && pool != D3DPOOL_DEFAULT) ||
               !Texture::IsSupportedFormat(format) || !Direct3D8::AcceptsTextureFormat(format)) {
        result = D3DERR_INVALIDCALL;
    } else if (Texture::Bytes(width, height, format) > GetAvailableTextureMem()) {
        result = D3DERR_OUTOFVIDEOMEMORY;
    } else {
        try {
            created = new Texture(this, width, height, format, pool);
            *texture = created;
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        }
    }
    // The caller's pointer is nulled on every failure so that it holds nothing stale. It may be
    // null itself, which is one of the invalid calls above.
    if (result != D3D_OK && texture != nullptr) {
        *texture = nullptr;
    }
    if (Recording()) {
        Call call{};
        call.op = Op::CreateTexture;
        call.arg[0] = width;
        call.arg[1] = height;
        call.arg[2] = levels;
        call.arg[3] = usage;
        call.arg[4] = format;
        call.arg[5] = pool;
        call.result = result;
        // Converted to the interface first, so that the recorded address is the one the caller
        // holds and the one SetTexture records.
        call.object = static_cast<IDirect3DTexture8*>(created);
        Record(std::move(call));
    }
    return result;
}
