// The adapter's texture memory budget, and images far larger than it: an
// image that does not fit is refused whole (its tiles made are released), no
// more tiles are asked for after the first refusal, and no image of any size
// takes long to make or refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>

#include "LogCapture.h"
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

TEST_F(TextureBudget, AnImagePastTheBudgetIsRefusedAndReleasesTheTilesMade) {
    // Room for exactly two 512 x 512 A8R8G8B8 tiles beside what is already made.
    d3d8test::AdapterProfile profile;
    profile.textureMemory = (1u << 30) - g_Device->GetAvailableTextureMem() + 2u * 512u * 512u * 4u;
    d3d8test::SetAdapterProfile(profile);
    const int textures = d3d8test::LiveTextures();
    LogCapture log;
    d3d8test::StartRecording();
    EXPECT_EQ(display->CreateBlankImage(1500, 1500, IMAGEFORMAT_A8R8G8B8), 0);  // 3 x 3 blocks
    const auto creates = CallsOf(Op::CreateTexture);
    ASSERT_EQ(creates.size(), 3u);  // none after the refusal
    EXPECT_EQ(creates[2].result, static_cast<HRESULT>(0x8876017C));
    EXPECT_EQ(d3d8test::LiveTextures(), textures);  // the two made are released
    EXPECT_EQ(log.Count("not made: texture budget"), 1) << log.All();

    // The memory they held is free again: an image of two blocks fits, and draws whole.
    d3d8test::StopRecording();
    ImageBuffer* white = CreateImage(1000, 500, IMAGEFORMAT_A8R8G8B8);
    std::memset(white + 1, 0xFF, static_cast<size_t>(white->nPitch) * 500);
    const int handle = display->CreateImageFromBuffer(white);
    DestroyImage(&white);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(display->BeginScreen(), S_OK);
    display->ClearScreen(0xFF000000u);
    display->DrawImage(0, 0, handle, DRAWFLAG_OPAQUE, 0xFFFFFFFFu);
    Present();
    EXPECT_EQ(Pixel(799, 0), 0xFFFFFFu);   // block 1
    EXPECT_EQ(Pixel(10, 499), 0xFFFFFFu);  // block 0
    EXPECT_EQ(Pixel(10, 500), 0x000000u);  // below the image
    display->ReleaseImage(handle);
}

// Images of any size are refused quickly, and leave nothing behind.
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
        EXPECT_EQ(handle, 0) << c.width << " x " << c.height;
        EXPECT_EQ(d3d8test::LiveTextures(), texturesBefore);
    }
}

TEST_F(TextureBudget, ALargeBufferIsRefusedQuicklyUnderASmallBudget) {
    d3d8test::AdapterProfile profile;
    profile.textureMemory = (1u << 30) - g_Device->GetAvailableTextureMem() + 512u * 512u * 4u;
    d3d8test::SetAdapterProfile(profile);
    ImageBuffer* buffer = CreateImage(16000, 1000, IMAGEFORMAT_A8R8G8B8);
    ASSERT_NE(buffer, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const int handle = display->CreateImageFromBuffer(buffer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kQuickly);
    EXPECT_EQ(handle, 0);  // one tile made, the next refused: nothing is kept
    DestroyImage(&buffer);
}

}  // namespace
