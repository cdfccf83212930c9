// A texture of the software device: one level of texels stored as written,
// plus the decoded A8R8G8B8 form the sampler reads.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/d3d8/PixelPipeline.h"
#include "platform/d3d8/d3d8.h"

class Device;

class Texture final : public IDirect3DTexture8 {
public:
    // `device` gains a reference for the texture's lifetime. Throws
    // std::bad_alloc when its texels cannot be had.
    Texture(Device* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    Device* Owner() const { return m_device; }
    ULONG RefCount() const { return m_refs; }
    // A stage that binds the texture keeps it alive (but not its device)
    // until the stage lets it go, so its address is never reused meanwhile.
    void Bound() { ++m_bindings; }
    void Unbound();
    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }
    D3DFORMAT Format() const { return m_format; }
    D3DPOOL Pool() const { return m_pool; }
    bool Locked() const { return m_locked; }
    const uint8_t* Bits() const;
    int Pitch() const { return static_cast<int>(m_width * m_bytesPerTexel); }
    // The decoded texels, as the sampler reads them.
    pixel::Sampler Sampler() const {
        pixel::Sampler s;
        s.texels = m_texels32.get();
        s.pitch = static_cast<int>(m_width);
        s.width = static_cast<int>(m_width);
        s.height = static_cast<int>(m_height);
        s.wmask = m_width - 1;
        s.hmask = m_height - 1;
        return s;
    }

    // A draw that reads the texture was recorded under the device's serial.
    void Drawn(uint64_t serial) { m_drawnIn = serial; }
    // Frees a texel store as AllocateTexels made it.
    static void FreeTexelStore(void* texels, size_t bytes) { FreeTexels{bytes}(texels); }

    static bool IsSupportedFormat(D3DFORMAT format);
    // Texture memory a texture of that size and format takes.
    static uint64_t Bytes(UINT width, UINT height, D3DFORMAT format) {
        return uint64_t{width} * height * (format == D3DFMT_A8R8G8B8 ? 4u : 2u);
    }
    // Texture memory taken by every texture alive.
    static uint64_t MemoryInUse();

private:
    ~Texture();
    // Brings the decoded copy up to date inside the rectangle.
    void Decode(const RECT& rect);
    // Whether recorded draws not yet rastered may read the sampled texels.
    bool ReadsPending() const;
    // Before the sampled texels change inside `area`: recorded draws that
    // read them keep them as they are, and the texture goes on in a copy (or,
    // when a copy costs too much or cannot be had, the draws are rastered
    // first).
    void KeepForRecordedDraws(const RECT& area);
    // Textures up to this size are copied whatever part of them is rewritten.
    static constexpr size_t kCopyAlways = size_t{256} << 10;

    ULONG m_refs = 1;
    ULONG m_bindings = 0;
    bool m_holdsDevice = true;  // until the last outside reference goes
    Device* m_device;
    UINT m_width, m_height;
    D3DFORMAT m_format;
    D3DPOOL m_pool;
    UINT m_bytesPerTexel;
    // Zeroed texel storage. Large blocks are mapped from the system as zero
    // pages that cost nothing until written, so that making many large
    // textures (an image near the memory budget) is quick.
    struct FreeTexels {
        FreeTexels() : bytes(0) {}
        explicit FreeTexels(size_t size) : bytes(size) {}
        size_t bytes;
        void operator()(void* p) const;
    };
    static void* AllocateTexels(size_t bytes);  // throws std::bad_alloc
    // Zeroed texels: a store the device kept, or a new one (throws std::bad_alloc).
    void* ZeroedTexels(size_t bytes);
    // A8R8G8B8 texels are stored and sampled in place; the 16-bit formats
    // keep their words and a decoded copy.
    std::unique_ptr<uint32_t[], FreeTexels> m_texels32;
    std::unique_ptr<uint16_t[], FreeTexels> m_texels16;
    bool m_locked = false;
    RECT m_lockedRect = {};
    static constexpr uint64_t kNeverDrawn = ~uint64_t{0};
    uint64_t m_drawnIn = kNeverDrawn;  // the serial of the last recorded draw
    uint64_t m_writtenTexels = 0;      // texels locked so far (counted again when locked again)
};
