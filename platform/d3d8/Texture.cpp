// Textures: creation, locking and the decoded texels the sampler reads.
#include "platform/d3d8/Texture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <cstring>

#include "platform/d3d8/Controls.h"
#include "platform/d3d8/Device.h"

using d3d8internal::Recording;
using d3d8test::Call;
using d3d8test::Op;

namespace {

// Widening of narrow channels by bit replication.
inline uint32_t Widen4(uint32_t v) {
    return v * 17;
}
inline uint32_t Widen5(uint32_t v) {
    return (v << 3) | (v >> 2);
}

inline uint32_t Decode4444(uint16_t t) {
    return Widen4(t >> 12) << 24 | Widen4((t >> 8) & 0xF) << 16 | Widen4((t >> 4) & 0xF) << 8 |
           Widen4(t & 0xF);
}

inline uint32_t Decode1555(uint16_t t) {
    return ((t & 0x8000u) ? 0xFF000000u : 0u) | Widen5((t >> 10) & 0x1F) << 16 |
           Widen5((t >> 5) & 0x1F) << 8 | Widen5(t & 0x1F);
}

// A row of A4R4G4B4 texels widened to A8R8G8B8, as Decode4444 does one by one.
void Decode4444Row(const uint16_t* in, uint32_t* out, LONG count) {
    LONG x = 0;
#if defined(__SSE2__)
    // Low nibbles of a texel's two bytes are B and R, high nibbles G and A;
    // interleaved they give the bytes B, G, R, A, and v * 17 = v | v << 4.
    const __m128i nibble = _mm_set1_epi8(0x0F);
    for (; x + 8 <= count; x += 8) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i low = _mm_and_si128(t, nibble);
        const __m128i high = _mm_and_si128(_mm_srli_epi16(t, 4), nibble);
        const __m128i first = _mm_unpacklo_epi8(low, high);
        const __m128i second = _mm_unpackhi_epi8(low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(first, _mm_slli_epi32(first, 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_or_si128(second, _mm_slli_epi32(second, 4)));
    }
#endif
    for (; x < count; ++x) {
        out[x] = Decode4444(in[x]);
    }
}

void RecordLock(Op op, const Texture* texture, UINT level, DWORD flags, const RECT* rect,
                HRESULT result) {
    Call call{};
    call.op = op;
    call.arg[0] = level;
    call.arg[1] = flags;
    call.result = result;
    call.object = static_cast<const IDirect3DTexture8*>(texture);
    if (op == Op::LockRect) {
        call.hasRect = rect != nullptr;
        call.rect = rect != nullptr ? *rect
                                    : RECT{0, 0, static_cast<LONG>(texture->Width()),
                                           static_cast<LONG>(texture->Height())};
    }
    d3d8internal::Record(std::move(call));
}

}  // namespace

namespace {
std::atomic<uint64_t> g_textureMemory{0};
// Blocks from this size on are mapped rather than allocated.
constexpr size_t kMappedBytes = size_t{64} << 10;
}  // namespace

void* Texture::AllocateTexels(size_t bytes) {
    if (bytes >= kMappedBytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return p;
    }
    return ::operator new(bytes == 0 ? 1 : bytes);  // zeroed by the caller
}

void Texture::FreeTexels::operator()(void* p) const {
    if (bytes >= kMappedBytes) {
        munmap(p, bytes);
    } else {
        ::operator delete(p);
    }
}

uint64_t Texture::MemoryInUse() {
    return g_textureMemory.load(std::memory_order_relaxed);
}

bool Texture::IsSupportedFormat(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A4R4G4B4 || format == D3DFMT_A1R5G5B5;
}

Texture::Texture(Device* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool)
    : m_device(device),
      m_width(width),
      m_height(height),
      m_format(format),
      m_pool(pool),
      m_bytesPerTexel(format == D3DFMT_A8R8G8B8 ? 4 : 2) {
    const size_t count = static_cast<size_t>(width) * height;
    m_texels32 = std::unique_ptr<uint32_t[], FreeTexels>(static_cast<uint32_t*>(ZeroedTexels(count * 4)),
                                                          FreeTexels{count * 4});
    if (m_bytesPerTexel == 2) {
        m_texels16 = std::unique_ptr<uint16_t[], FreeTexels>(static_cast<uint16_t*>(ZeroedTexels(count * 2)),
                                                              FreeTexels{count * 2});
    }
    m_device->AddRef();
    g_textureMemory += Bytes(m_width, m_height, m_format);
    d3d8internal::CountCreated(d3d8internal::Kind::Texture);
}

void* Texture::ZeroedTexels(size_t bytes) {
    if (bytes >= kMappedBytes) {
        if (void* spare = m_device->TakeSpare(bytes)) {
            std::memset(spare, 0, bytes);
            return spare;
        }
        return AllocateTexels(bytes);  // zero pages
    }
    void* texels = AllocateTexels(bytes);
    std::memset(texels, 0, bytes);
    return texels;
}

Texture::~Texture() {
    // Recorded draws may read these texels: they are left to the device, or
    // the draws are rastered first. Large stores nothing reads any more are
    // kept by the device for the textures made next.
    const size_t bytes32 = static_cast<size_t>(m_width) * m_height * 4;
    if (ReadsPending()) {
        if (m_device->Retire(m_texels32.get(), bytes32)) {
            (void)m_texels32.release();
        } else {
            m_device->FinishDrawing();
        }
    }
    // Only stores mostly written are worth keeping: one left as untouched
    // zero pages costs nothing to map again, and would cost its pages to clear.
    const bool written = m_writtenTexels * 2 >= static_cast<uint64_t>(m_width) * m_height;
    if (written && m_texels32 && bytes32 >= kMappedBytes) {
        m_device->KeepSpare(m_texels32.release(), bytes32);
    }
    if (written && m_texels16 && bytes32 / 2 >= kMappedBytes) {
        m_device->KeepSpare(m_texels16.release(), bytes32 / 2);
    }
    g_textureMemory -= Bytes(m_width, m_height, m_format);
    d3d8internal::CountDestroyed(d3d8internal::Kind::Texture);
    if (m_holdsDevice) {
        m_device->Release();
    }
}

void Texture::Unbound() {
    if (--m_bindings == 0 && m_refs == 0) {
        delete this;
    }
}

ULONG Texture::AddRef() {
    return ++m_refs;
}

ULONG Texture::Release() {
    const ULONG left = --m_refs;
    if (Recording()) {
        Call call{};
        call.op = Op::TextureRelease;
        call.result = static_cast<HRESULT>(left);
        call.object = static_cast<IDirect3DTexture8*>(this);
        d3d8internal::Record(std::move(call));
    }
    if (left == 0) {
        if (m_bindings == 0) {
            delete this;
        } else {
            // Still bound: it lives on until unbound, without holding its
            // device, which may now go away and unbind it.
            m_holdsDevice = false;
            m_device->Release();
        }
    }
    return left;
}

const uint8_t* Texture::Bits() const {
    return m_texels16 ? reinterpret_cast<const uint8_t*>(m_texels16.get())
                      : reinterpret_cast<const uint8_t*>(m_texels32.get());
}

bool Texture::ReadsPending() const {
    return m_drawnIn == m_device->DrawSerial();
}

void Texture::KeepForRecordedDraws(const RECT& area) {
    if (!ReadsPending()) {
        return;
    }
    // A copy costs the whole texture: worth it for small textures and
    // rewrites of a good part of one. A few texels of a large one (a glyph
    // into its page) cost less by rastering the draws.
    const size_t bytes = static_cast<size_t>(m_width) * m_height * 4;
    const size_t written = static_cast<size_t>(area.right - area.left) * static_cast<size_t>(area.bottom - area.top) * 4;
    if (bytes > kCopyAlways && written * 4 < bytes) {
        m_device->FinishDrawing();
        return;
    }
    uint32_t* copy = static_cast<uint32_t*>(m_device->TakeSpare(bytes));
    if (copy == nullptr) {
        try {
            copy = static_cast<uint32_t*>(AllocateTexels(bytes));
        } catch (const std::bad_alloc&) {
            copy = nullptr;
        }
    }
    if (copy == nullptr || !m_device->Retire(m_texels32.get(), bytes)) {
        if (copy != nullptr) {
            FreeTexelStore(copy, bytes);
        }
        m_device->FinishDrawing();
        return;
    }
    std::memcpy(copy, m_texels32.get(), bytes);
    (void)m_texels32.release();  // retired: the device frees it
    m_texels32.reset(copy);
    m_writtenTexels = std::max<uint64_t>(m_writtenTexels, static_cast<uint64_t>(m_width) * m_height);  // copied whole
    m_drawnIn = kNeverDrawn;
    // The device's prepared set-up points at the old texels.
    m_device->StateChanged();
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    HRESULT result = D3D_OK;
    const RECT whole{0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height)};
    const RECT area = rect != nullptr ? *rect : whole;
    if (d3d8internal::ShouldFail(d3d8test::Fault::LockRect)) {
        result = D3DERR_INVALIDCALL;
    } else if (level != 0 || locked == nullptr || m_locked || area.left < 0 || area.top < 0 ||
               area.right > whole.right || area.bottom > whole.bottom || area.left >= area.right ||
               area.top >= area.bottom) {
        result = D3DERR_INVALIDCALL;
    } else {
        // Recorded draws read the texels as they were when drawn. The 16-bit
        // formats change what the sampler reads only on unlock.
        if (!m_texels16) {
            KeepForRecordedDraws(area);
        }
        m_locked = true;
        m_lockedRect = area;
        m_writtenTexels += static_cast<uint64_t>(area.right - area.left) * static_cast<uint64_t>(area.bottom - area.top);
        const size_t offset = static_cast<size_t>(area.top) * m_width + area.left;
        locked->Pitch = Pitch();
        locked->pBits = m_texels16 ? static_cast<void*>(m_texels16.get() + offset)
                                   : static_cast<void*>(m_texels32.get() + offset);
    }
    if (result != D3D_OK && locked != nullptr) {
        locked->pBits = nullptr;
        locked->Pitch = 0;
    }
    if (Recording()) {
        RecordLock(Op::LockRect, this, level, flags, rect, result);
    }
    return result;
}

HRESULT Texture::UnlockRect(UINT level) {
    HRESULT result = D3D_OK;
    if (level != 0 || !m_locked) {
        result = D3DERR_INVALIDCALL;
    } else {
        m_locked = false;
        if (m_texels16) {
            KeepForRecordedDraws(m_lockedRect);  // draws recorded so far saw the texels decoded before
            Decode(m_lockedRect);
        } else if (ReadsPending()) {
            m_device->FinishDrawing();  // draws made while locked saw the texels before unlocking
        }
    }
    if (Recording()) {
        RecordLock(Op::UnlockRect, this, level, 0, nullptr, result);
    }
    return result;
}

void Texture::Decode(const RECT& rect) {
    if (!m_texels16) {
        return;
    }
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        const uint16_t* in = m_texels16.get() + static_cast<size_t>(y) * m_width;
        uint32_t* out = m_texels32.get() + static_cast<size_t>(y) * m_width;
        if (m_format == D3DFMT_A4R4G4B4) {
            Decode4444Row(in + rect.left, out + rect.left, rect.right - rect.left);
        } else {
            for (LONG x = rect.left; x < rect.right; ++x) {
                out[x] = Decode1555(in[x]);
            }
        }
    }
}
