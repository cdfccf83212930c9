/*
 * Builds the offscreen window, Direct3D object and device that each test draws with, and tears
 * them down again. The drawing helpers go through the public device calls with pre-transformed
 * vertices, so their coordinates are back buffer pixels. They leave their texture, shader and
 * blend states set, and later draws inherit them. Pixels are read straight from the back buffer.
 */
#include "DeviceFixture.h"

#include <random>
#include <cstring>

void DeviceTest::Open(int w, int h) {
    d3d8test::Reset();
    width = w;
    height = h;
    window = HostWindowCreateOffscreen(w, h);
    // A failed assertion returns from Open at once, so Close may find the device or d3d still
    // null.
    ASSERT_NE(window, nullptr);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = static_cast<UINT>(w);
    pp.BackBufferHeight = static_cast<UINT>(h);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                &device),
              D3D_OK);
}

// A test may close early and reopen at another size, or leave TearDown to close again. Nulling the
// pointers keeps them from being released twice.
void DeviceTest::Close() {
    if (device != nullptr) {
        device->Release();
        device = nullptr;
    }
    if (d3d != nullptr) {
        d3d->Release();
        d3d = nullptr;
    }
    HostWindowDestroy(window);
    window = nullptr;
    d3d8test::Reset();
}

uint32_t DeviceTest::At(int x, int y) const {
    int w = 0, h = 0, pitch = 0;
    const uint32_t* pixels = d3d8test::BackBuffer(device, &w, &h, &pitch);
    // The pitch counts bytes, so it is divided by 4 to step in pixels. x and y must lie inside the
    // buffer.
    return pixels[static_cast<size_t>(y) * (pitch / 4) + x];
}

void DeviceTest::Fill(uint32_t color) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK);
}

int DeviceTest::Count(uint32_t argb) const {
    int n = 0;
    // Covers the size given to Open, which a device Reset to other dimensions does not update.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            n += At(x, y) == argb ? 1 : 0;
        }
    }
    return n;
}

void DeviceTest::SetBlend(bool enabled, DWORD src, DWORD dst) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, enabled ? TRUE : FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, src);
    device->SetRenderState(D3DRS_DESTBLEND, dst);
}

HRESULT DeviceTest::FillQuad(float x0, float y0, float x1, float y1, DWORD color) {
    // Strip order is bottom left, top left, bottom right, top right, so the two triangles share
    // the diagonal from top left to bottom right.
    const ColorVertex v[4] = {
        {x0, y1, 1, 1, color}, {x0, y0, 1, 1, color}, {x1, y1, 1, 1, color}, {x1, y0, 1, 1, color}};
    device->SetTexture(0, nullptr);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex));
}

HRESULT DeviceTest::TexQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                            float v1) {
    const TexVertex v[4] = {{x0, y1, 1, 1, u0, v1},
                            {x0, y0, 1, 1, u0, v0},
                            {x1, y1, 1, 1, u1, v1},
                            {x1, y0, 1, 1, u1, v0}};
    // Binds no texture: the quad samples whatever the caller left on stage 0.
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
}

HRESULT DeviceTest::Triangle(D3DPRIMITIVETYPE type, const std::vector<ColorVertex>& vertices,
                             UINT primitives) {
    device->SetTexture(0, nullptr);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // The vertices must suffice for the count: three per primitive in a list, two more than the
    // count in a strip.
    return device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(ColorVertex));
}

IDirect3DTexture8* DeviceTest::RandomTexture(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> texels(32 * 32);
    for (uint32_t& t : texels) {
        t = static_cast<uint32_t>(random());
    }
    return MakeTexture(32, 32, D3DFMT_A8R8G8B8, texels);
}

void DeviceTest::Sprites(IDirect3DTexture8* texture, int count, uint32_t seed) {
    std::mt19937 random(seed);
    device->SetTexture(0, texture);
    SetBlend(true);
    for (int i = 0; i < count; ++i) {
        // At width 256 x runs from -8 to 231, so a 32-pixel sprite can cross either side. The
        // width must exceed 16 and the height 12, or the modulus is zero or wraps to a huge value.
        const float x = static_cast<float>(random() % static_cast<uint32_t>(width - 16)) - 8;
        const float y = static_cast<float>(random() % static_cast<uint32_t>(height - 12)) - 8;
        TexQuad(x, y, x + 32, y + 32, 0, 0, 1, 1);
    }
}

IDirect3DTexture8* DeviceTest::MakeTexture(UINT w, UINT h, D3DFORMAT format,
                                           const std::vector<uint32_t>& texels) {
    IDirect3DTexture8* texture = nullptr;
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value; hence the
    // null check below.
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
    if (texture == nullptr) {
        return nullptr;
    }
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
    for (UINT y = 0; y < h; ++y) {
        uint8_t* row = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (UINT x = 0; x < w; ++x) {
            // An empty vector gives all-zero texels; any other must hold at least w * h.
            const uint32_t texel = texels.empty() ? 0 : texels[y * w + x];
            if (format == D3DFMT_A8R8G8B8) {
                std::memcpy(row + x * 4, &texel, 4);
            } else {
                // The other formats are written as 16-bit texels from the low half: 0x12345678 is
                // stored as 0x5678.
                const uint16_t t16 = static_cast<uint16_t>(texel);
                std::memcpy(row + x * 2, &t16, 2);
            }
        }
    }
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    return texture;
}
