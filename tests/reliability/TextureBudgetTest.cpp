// The adapter's texture memory budget, and images far larger than it: the
// tiles made are kept, no more are asked for after the first refusal, and
// no image of any size takes long to make.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>

#include "ModuleFixture.h"
#include "device/DeviceState.h"
#include "texture/HandleTable.h"
#include "texture/TextureImage.h"

using d3d8test::Op;

namespace {

// What "quickly" means: 100 ms in an optimised build. The sanitizer build
// (unoptimised, every allocation instrumented) gets ten times as long; it
// still tells a bounded split from one that scales with the size asked for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kQuickly = std::chrono::milliseconds(1000);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr auto kQuickly = std::chrono::milliseconds(1000);
#else
constexpr auto kQuickly = std::chrono::milliseconds(100);
#endif
#else
constexpr auto kQuickly = std::chrono::milliseconds(100);
#endif

class TextureBudget : public DisplayTest {};

TEST_F(TextureBudget, AvailableMemoryFollowsTexturesMadeAndFreed) {
    const UINT start = g_Device->GetAvailableTextureMem();
    // The module's glyph pages are already made: 1 GiB less three 512 x 512 16-bit pages at most.
    EXPECT_LE(start, 1u << 30);
    EXPECT_GE(start, (1u << 30) - 3u * 512u * 512u * 2u);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(g_Device->CreateTexture(256, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(g_Device->GetAvailableTextureMem(), start - 256u * 128u * 4u);
    texture->Release();
    EXPECT_EQ(g_Device->GetAvailableTextureMem(), start);
}

TEST_F(TextureBudget, CreateTextureBeyondTheBudgetAnswersOutOfVideoMemory) {
    d3d8test::AdapterProfile profile;
    profile.textureMemory = (1u << 30) - g_Device->GetAvailableTextureMem() + 3u * 512u * 512u * 4u;
    d3d8test::SetAdapterProfile(profile);
    IDirect3DTexture8* made[3] = {};
    for (IDirect3DTexture8*& texture : made) {
        ASSERT_EQ(g_Device->CreateTexture(512, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    }
    EXPECT_EQ(g_Device->GetAvailableTextureMem(), 0u);
    IDirect3DTexture8* refused = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_EQ(g_Device->CreateTexture(1, 1, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &refused),
              static_cast<HRESULT>(0x8876017C));
    EXPECT_EQ(refused, nullptr);
    made[0]->Release();
    EXPECT_EQ(g_Device->CreateTexture(512, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made[0]), D3D_OK);
    for (IDirect3DTexture8* texture : made) {
        texture->Release();
    }
}

TEST_F(TextureBudget, AnImageKeepsTheTilesMadeAndStopsAtTheFirstRefusal) {
    // Room for exactly two 512 x 512 A8R8G8B8 tiles beside what is already made.
    d3d8test::AdapterProfile profile;
    profile.textureMemory = (1u << 30) - g_Device->GetAvailableTextureMem() + 2u * 512u * 512u * 4u;
    d3d8test::SetAdapterProfile(profile);
    d3d8test::StartRecording();
    const int handle = display->CreateBlankImage(1500, 1500, IMAGEFORMAT_A8R8G8B8);  // 3 x 3 blocks
    ASSERT_NE(handle, 0);
    EXPECT_EQ(display->GetImageWidth(handle), 1500);
    EXPECT_EQ(display->GetImageHeight(handle), 1500);
    const CTextureImage* image = g_ImageTable.GetImage(handle);
    ASSERT_EQ(image->m_tiles.size(), 3u);
    EXPECT_NE(image->m_tiles[0], 0);
    EXPECT_NE(image->m_tiles[1], 0);
    EXPECT_EQ(image->m_tiles[2], 0);
    const auto creates = CallsOf(Op::CreateTexture);
    ASSERT_EQ(creates.size(), 3u);  // none after the refusal
    EXPECT_EQ(creates[2].result, static_cast<HRESULT>(0x8876017C));

    // The blocks made draw; the rest is left out.
    d3d8test::StopRecording();
    ASSERT_EQ(display->BeginScreen(), S_OK);
    display->ClearScreen(0xFF000000u);
    ImageBuffer* white = CreateImage(1500, 1500, IMAGEFORMAT_A8R8G8B8);
    std::memset(white + 1, 0xFF, static_cast<size_t>(white->nPitch) * 1500);
    display->UpdateImage(handle, 0, 0, white);
    DestroyImage(&white);
    display->DrawImage(0, 0, handle, DRAWFLAG_OPAQUE, 0xFFFFFFFFu);
    Present();
    EXPECT_EQ(Pixel(799, 0), 0xFFFFFFu);   // block 1
    EXPECT_EQ(Pixel(10, 511), 0xFFFFFFu);  // block 0
    EXPECT_EQ(Pixel(10, 512), 0x000000u);  // block 3: never made
    display->ReleaseImage(handle);
}

// Images of any size are made (or refused) quickly, and are freed whole.
TEST_F(TextureBudget, EverySizeReturnsWithin100Milliseconds) {
    struct Case {
        int width, height, format;
    } cases[] = {
        {INT_MAX, 2, IMAGEFORMAT_A8R8G8B8},  {2, INT_MAX, IMAGEFORMAT_A1R5G5B5},
        {INT_MAX, INT_MAX, IMAGEFORMAT_A4R4G4B4}, {20000, 20000, IMAGEFORMAT_A8R8G8B8},
        {65536, 65536, IMAGEFORMAT_A8R8G8B8}, {INT_MAX, 512, IMAGEFORMAT_A4R4G4B4},
    };
    const int texturesBefore = d3d8test::LiveTextures();
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const int handle = display->CreateBlankImage(c.width, c.height, c.format);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, kQuickly) << c.width << " x " << c.height;
        ASSERT_NE(handle, 0);
        EXPECT_EQ(display->GetImageWidth(handle), c.width);
        EXPECT_EQ(display->GetImageHeight(handle), c.height);
        EXPECT_LE(g_ImageTable.GetImage(handle)->m_tiles.size(), CTextureImage::kMaxTiles);
        // Drawing and uploading visit only the blocks that exist.
        const auto drawStart = std::chrono::steady_clock::now();
        display->DrawImage(0, 0, handle, 0, 0xFFFFFFFFu);
        ImageBuffer* small = CreateImage(8, 8, c.format);
        display->UpdateImage(handle, 0, 0, small);
        DestroyImage(&small);
        EXPECT_LT(std::chrono::steady_clock::now() - drawStart, kQuickly);
        display->ReleaseImage(handle);
        // Every tile is gone but the one drawn last, which the device holds
        // while it stays bound.
        EXPECT_LE(d3d8test::LiveTextures(), texturesBefore + 1);
    }
}

TEST_F(TextureBudget, ALargeBufferIsMadeQuicklyUnderASmallBudget) {
    d3d8test::AdapterProfile profile;
    profile.textureMemory = (1u << 30) - g_Device->GetAvailableTextureMem() + 512u * 512u * 4u;
    d3d8test::SetAdapterProfile(profile);
    ImageBuffer* buffer = CreateImage(16000, 1000, IMAGEFORMAT_A8R8G8B8);
    ASSERT_NE(buffer, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const int handle = display->CreateImageFromBuffer(buffer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kQuickly);
    EXPECT_EQ(display->GetImageWidth(handle), 16000);
    EXPECT_EQ(g_ImageTable.GetImage(handle)->m_tiles.size(), 2u);  // one made, one refused
    DestroyImage(&buffer);
    display->ReleaseImage(handle);
}

}  // namespace
