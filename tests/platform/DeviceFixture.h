// A software device on an offscreen window, with helpers that draw the
// vertex layouts the module uses and read back pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <display/HostWindow.h>

#include "platform/d3d8/d3d8_testing.h"

struct ColorVertex {
    float x, y, z, rhw;
    DWORD color;
};

struct TexVertex {
    float x, y, z, rhw, u, v;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Open(64, 64); }
    void TearDown() override { Close(); }

    void Open(int width, int height);
    void Close();

    // The back buffer's pixel, X byte included.
    uint32_t At(int x, int y) const;
    // Fills the back buffer with one opaque colour.
    void Fill(uint32_t color);
    // Counts the pixels equal to `argb` (X byte included).
    int Count(uint32_t argb) const;

    // Blending and stage-0 states in one call.
    void SetBlend(bool enabled, DWORD src = D3DBLEND_SRCALPHA, DWORD dst = D3DBLEND_INVSRCALPHA);

    // An untextured axis-aligned quad in FillRect's strip order.
    HRESULT FillQuad(float x0, float y0, float x1, float y1, DWORD color);
    // A textured quad in the module's strip order, corners (x0, y0)-(x1, y1)
    // and texture coordinates (u0, v0)-(u1, v1).
    HRESULT TexQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);
    HRESULT Triangle(D3DPRIMITIVETYPE type, const std::vector<ColorVertex>& vertices,
                     UINT primitives);

    // A texture with the given texels (in its own format, row by row).
    IDirect3DTexture8* MakeTexture(UINT width, UINT height, D3DFORMAT format,
                                   const std::vector<uint32_t>& texels);
    // A 32 x 32 A8R8G8B8 texture of random texels.
    IDirect3DTexture8* RandomTexture(uint32_t seed);
    // `count` blended 32 x 32 sprites of `texture` at random places all over
    // the frame: enough work to share between threads.
    void Sprites(IDirect3DTexture8* texture, int count, uint32_t seed);

    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    HWND window = nullptr;
    int width = 0, height = 0;
};
