// Image and tile tables: handles, the split into tiles, the format choice and
// its fallback, the size limits and freeing.
#include "TextureTestSupport.h"
#include "support/LogCapture.h"
#include "support/ModuleFixture.h"

#include <climits>

#include "device/DeviceState.h"
#include "texture/HandleTable.h"
#include "texture/TextureImage.h"
#include "texture/TextureTile.h"

using d3d8test::Op;

namespace {

// Saves and restores module-wide device values a test changes by hand.
class DeviceValuesGuard {
public:
    DeviceValuesGuard()
        : m_a1(g_SupportA1R5G5B5), m_a4(g_SupportA4R4G4B4), m_a8(g_SupportA8R8G8B8),
          m_w(g_MaxTextureWidth), m_h(g_MaxTextureHeight) {}
    ~DeviceValuesGuard() {
        g_SupportA1R5G5B5 = m_a1;
        g_SupportA4R4G4B4 = m_a4;
        g_SupportA8R8G8B8 = m_a8;
        g_MaxTextureWidth = m_w;
        g_MaxTextureHeight = m_h;
    }

private:
    bool m_a1, m_a4, m_a8;
    int m_w, m_h;
};

}  // namespace

TEST(TileTableTest, NextPow2) {
    const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {10, 16}, {300, 512}, {512, 512}, {513, 1024}};
    for (const auto& c : cases) {
        EXPECT_EQ(NextPow2(c[0]), c[1]) << c[0];
    }
}

using TextureTableTest = DisplayTest;
using ImageTableTest = DisplayTest;

TEST_F(ImageTableTest, HandsOutTheLowestFreeHandle) {
    CImageTable table;
    EXPECT_EQ(table.NewImage(1, 1, 2), 1);
    EXPECT_EQ(table.NewImage(1, 1, 2), 2);
    EXPECT_EQ(table.NewImage(1, 1, 2), 3);
    table.FreeImage(1);
    table.FreeImage(3);
    EXPECT_EQ(table.NewImage(1, 1, 2), 1);
    EXPECT_EQ(table.NewImage(1, 1, 2), 3);
    EXPECT_EQ(table.NewImage(1, 1, 2), 4);
    table.FreeAllImages();
    EXPECT_EQ(table.EntryCount(), 5);  // the array never shrinks
    EXPECT_EQ(table.NewImage(1, 1, 2), 1);
    table.FreeAllImages();
}

TEST_F(ImageTableTest, HandlesThatNameNoImageLookUpAsNullAndFreeNothing) {
    CImageTable table;
    const int handle = table.NewImage(7, 9, 2);
    const int freed = table.NewImage(1, 1, 2);
    table.FreeImage(freed);
    for (const int bad : {0, -3, table.EntryCount(), table.EntryCount() + 100, freed}) {
        EXPECT_EQ(table.GetImage(bad), nullptr) << bad;
        table.FreeImage(bad);  // must not disturb the live image
    }
    ASSERT_NE(table.GetImage(handle), nullptr);
    EXPECT_EQ(table.GetImage(handle)->m_nWidth, 7);
    EXPECT_EQ(table.GetImage(handle)->m_nHeight, 9);
    table.FreeAllImages();
}

// An image that cannot be made whole answers 0 and leaves nothing behind (no
// texture, no handle taken), and the log hook says why: once for each
// reason, however many images it refuses.
TEST_F(TextureTableTest, AnImageThatCannotBeMadeWholeIsRefusedAndSaysWhy) {
    struct Case {
        int width, height, format;
    };
    const Case sizes[] = {{0, 100, 2}, {100, 0, 2}, {-5, 10, 2}, {10, -5, 1},
                          {20000, 20000, 2}, {INT_MAX, 2, 2}, {INT_MAX, INT_MAX, 1}};
    const Case formats[] = {{64, 64, 3}, {64, 64, -1}, {64, 64, 99}, {1000, 300, 3}};
    const int lowest = display->CreateBlankImage(1, 1, 2);  // the lowest free handle
    display->ReleaseImage(lowest);
    const int textures = d3d8test::LiveTextures();
    LogCapture log;
    d3d8test::StartRecording();
    for (const Case& c : sizes) {
        EXPECT_EQ(display->CreateBlankImage(c.width, c.height, c.format), 0) << c.width << " x " << c.height;
    }
    for (const Case& c : formats) {
        EXPECT_EQ(display->CreateBlankImage(c.width, c.height, c.format), 0) << "format " << c.format;
    }
    // A buffer whose format field holds no image format.
    BufferPtr odd(CreateImage(8, 8, IMAGEFORMAT_A4R4G4B4));
    odd->nFormat = 77;
    EXPECT_EQ(display->CreateImageFromBuffer(odd.get()), 0);

    EXPECT_TRUE(CallsOf(Op::CreateTexture).empty());  // refused before any texture is asked for
    EXPECT_EQ(d3d8test::LiveTextures(), textures);
    EXPECT_EQ(log.Count("not made: size"), 1) << log.All();
    EXPECT_EQ(log.Count("not made: format"), 1) << log.All();
    EXPECT_EQ(log.Count("image 0 x 100 (format 2) not made: size"), 1) << log.All();  // the first names itself
    EXPECT_EQ(display->CreateBlankImage(1, 1, 2), lowest);              // no entry stays taken
}

// Assets loaded at start-up, before the screen exists, are refused and the
// host is told why; once the screen is open the same calls make images.
TEST(ImageBeforeScreen, IsRefusedWithAReasonAndMadeOnceTheScreenIsOpen) {
    d3d8test::Reset();
    HWND window = HostWindowCreateOffscreen(64, 64);
    IDisplay* display = CreateDisplayDXD3D8();
    BufferPtr buffer = MakePatternBuffer(40, 30);
    LogCapture log;
    EXPECT_EQ(display->CreateImageFromBuffer(buffer.get()), 0);
    EXPECT_EQ(display->CreateBlankImage(40, 30, IMAGEFORMAT_A8R8G8B8), 0);
    EXPECT_EQ(display->GetImageWidth(1), 0);
    EXPECT_EQ(log.Count("not made: no screen"), 1) << log.All();
    EXPECT_EQ(d3d8test::LiveTextures(), 0);

    ASSERT_EQ(display->CreateScreen(window, SCREEN_640x480), S_OK);
    const int image = display->CreateImageFromBuffer(buffer.get());
    EXPECT_NE(image, 0);
    EXPECT_EQ(display->GetImageWidth(image), 40);

    // After CloseScreen there is no screen again, and that is said again.
    display->CloseScreen();
    EXPECT_EQ(display->CreateImageFromBuffer(buffer.get()), 0);
    EXPECT_EQ(log.Count("not made: no screen"), 2) << log.All();
    DestroyDisplayDXD3D8(display);
    HostWindowDestroy(window);
}

TEST_F(TextureTableTest, A1000x300ImageSplitsIntoTwoBlocks) {
    d3d8test::StartRecording();
    const int handle = display->CreateBlankImage(1000, 300, IMAGEFORMAT_A8R8G8B8);
    const CTextureImage* image = g_ImageTable.GetImage(handle);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->m_nTilesAcross, 2);
    ASSERT_EQ(image->m_nTilesDown, 1);
    const CTextureTile* first = g_TileTable.GetTile(image->m_tiles[0]);
    const CTextureTile* second = g_TileTable.GetTile(image->m_tiles[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_nWidth, 512);
    EXPECT_EQ(second->m_nWidth, 488);
    for (const CTextureTile* tile : {first, second}) {
        EXPECT_EQ(tile->m_nHeight, 300);
        EXPECT_EQ(tile->m_nTexWidth, 512);
        EXPECT_EQ(tile->m_nTexHeight, 512);
        EXPECT_EQ(tile->m_d3dFormat, D3DFMT_A8R8G8B8);
        EXPECT_TRUE(tile->m_bCreated);
        EXPECT_FLOAT_EQ(tile->m_uv[0].v, 0.5859375f);
        EXPECT_FLOAT_EQ(tile->m_fY, 0.0f);
    }
    EXPECT_FLOAT_EQ(first->m_fX, 0.0f);
    EXPECT_FLOAT_EQ(second->m_fX, 512.0f);
    EXPECT_FLOAT_EQ(first->m_uv[2].u, 1.0f);
    EXPECT_FLOAT_EQ(second->m_uv[2].u, 0.953125f);
    // Strip order: bottom-left, top-left, bottom-right, top-right.
    EXPECT_FLOAT_EQ(second->m_uv[0].u, 0.0f);
    EXPECT_FLOAT_EQ(second->m_uv[1].v, 0.0f);
    EXPECT_FLOAT_EQ(second->m_uv[3].u, 0.953125f);
    EXPECT_FLOAT_EQ(second->m_uv[3].v, 0.0f);

    const auto creates = CallsOf(Op::CreateTexture);
    ASSERT_EQ(creates.size(), 2u);
    for (const auto& call : creates) {
        // width, height, levels, usage, format, pool
        EXPECT_EQ(call.arg[0], 512u);
        EXPECT_EQ(call.arg[1], 512u);
        EXPECT_EQ(call.arg[2], 1u);
        EXPECT_EQ(call.arg[3], 0u);
        EXPECT_EQ(call.arg[4], D3DFMT_A8R8G8B8);
        EXPECT_EQ(call.arg[5], D3DPOOL_MANAGED);
    }
}

TEST_F(TextureTableTest, BlockSizesAndTextureSizes) {
    struct Case {
        int width, height;
        int across, down;
        int texW0, texH0;      // first block's texture
        float uMax0, vMax0;
        int texWLast, texHLast;  // last block's texture
        float uMaxLast, vMaxLast;
        float xLast, yLast;
    };
    const Case cases[] = {
        {513, 10, 2, 1, 512, 16, 1.0f, 0.625f, 1, 16, 1.0f, 0.625f, 512.0f, 0.0f},
        {512, 512, 1, 1, 512, 512, 1.0f, 1.0f, 512, 512, 1.0f, 1.0f, 0.0f, 0.0f},
        {100, 1100, 1, 3, 128, 512, 0.78125f, 1.0f, 128, 128, 0.78125f, 0.59375f, 0.0f, 1024.0f},
    };
    for (const Case& c : cases) {
        const int handle = display->CreateBlankImage(c.width, c.height, IMAGEFORMAT_A4R4G4B4);
        const CTextureImage* image = g_ImageTable.GetImage(handle);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->m_nTilesAcross, c.across) << c.width;
        EXPECT_EQ(image->m_nTilesDown, c.down) << c.width;
        const CTextureTile* first = g_TileTable.GetTile(image->m_tiles.front());
        const CTextureTile* last = g_TileTable.GetTile(image->m_tiles.back());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(first->m_nTexWidth, c.texW0) << c.width;
        EXPECT_EQ(first->m_nTexHeight, c.texH0) << c.width;
        EXPECT_FLOAT_EQ(first->m_uv[2].u, c.uMax0) << c.width;
        EXPECT_FLOAT_EQ(first->m_uv[2].v, c.vMax0) << c.width;
        EXPECT_EQ(last->m_nTexWidth, c.texWLast) << c.width;
        EXPECT_EQ(last->m_nTexHeight, c.texHLast) << c.width;
        EXPECT_FLOAT_EQ(last->m_uv[2].u, c.uMaxLast) << c.width;
        EXPECT_FLOAT_EQ(last->m_uv[2].v, c.vMaxLast) << c.width;
        EXPECT_FLOAT_EQ(last->m_fX, c.xLast) << c.width;
        EXPECT_FLOAT_EQ(last->m_fY, c.yLast) << c.width;
        EXPECT_EQ(first->m_d3dFormat, D3DFMT_A4R4G4B4);
        EXPECT_EQ(first->m_nFormat, IMAGEFORMAT_A4R4G4B4);
    }
}

TEST_F(TextureTableTest, SixteenBitFormatsFallBackToA8R8G8B8) {
    DeviceValuesGuard guard;
    g_SupportA1R5G5B5 = false;
    g_SupportA4R4G4B4 = false;
    for (const int format : {IMAGEFORMAT_A1R5G5B5, IMAGEFORMAT_A4R4G4B4}) {
        const int handle = display->CreateBlankImage(20, 20, format);
        const CTextureTile* tile = g_TileTable.GetTile(g_ImageTable.GetImage(handle)->m_tiles[0]);
        ASSERT_NE(tile, nullptr) << format;
        EXPECT_EQ(tile->m_d3dFormat, D3DFMT_A8R8G8B8) << format;
        EXPECT_EQ(tile->m_nFormat, IMAGEFORMAT_A8R8G8B8) << format;
    }
    g_SupportA8R8G8B8 = false;
    EXPECT_EQ(g_TileTable.CreateTile(20, 20, IMAGEFORMAT_A1R5G5B5), 0);
    EXPECT_EQ(g_TileTable.CreateTile(20, 20, IMAGEFORMAT_A8R8G8B8), 0);
}

TEST_F(TextureTableTest, A256TextureLimitRefusesA512PageAndKeepsNoEntry) {
    display->CloseScreen();
    d3d8test::AdapterProfile profile;
    profile.maxTextureWidth = 256;
    profile.maxTextureHeight = 256;
    d3d8test::SetAdapterProfile(profile);
    ASSERT_EQ(display->CreateScreen(window, SCREEN_800x600), S_OK);
    ASSERT_EQ(g_MaxTextureWidth, 256);

    const int probe = g_TileTable.CreateTile(16, 16, IMAGEFORMAT_A4R4G4B4);
    ASSERT_NE(probe, 0);
    g_TileTable.FreeTile(probe);
    EXPECT_EQ(g_TileTable.CreateTile(512, 512, IMAGEFORMAT_A4R4G4B4), 0);
    const int next = g_TileTable.CreateTile(16, 16, IMAGEFORMAT_A4R4G4B4);
    EXPECT_EQ(next, probe);  // the refused tile left its entry free
    g_TileTable.FreeTile(next);

    // Images split by the lower limit.
    const CTextureImage* image = g_ImageTable.GetImage(display->CreateBlankImage(300, 300, 2));
    EXPECT_EQ(image->m_nTilesAcross, 2);
    EXPECT_EQ(image->m_nTilesDown, 2);
}

TEST_F(TextureTableTest, AFailedTextureRefusesTheImage) {
    LogCapture log;
    d3d8test::InjectFault(d3d8test::Fault::CreateTexture, 1);
    d3d8test::StartRecording();
    EXPECT_EQ(display->CreateBlankImage(1000, 300, IMAGEFORMAT_A8R8G8B8), 0);
    EXPECT_EQ(CallsOf(Op::CreateTexture).size(), 1u);  // no block asked for after the refusal
    EXPECT_EQ(log.Count("not made: texture"), 1) << log.All();
    // The texture memory is back: the same image is made now.
    EXPECT_NE(display->CreateBlankImage(1000, 300, IMAGEFORMAT_A8R8G8B8), 0);
}

// An image whose pixels could not be written into one of its tiles (the lock
// refused) is not whole either: it is refused, its textures are released and
// the log says why.
TEST_F(TextureTableTest, AnImageWhosePixelsCannotBeWrittenIsRefused) {
    LogCapture log;
    const int before = d3d8test::LiveTextures();
    const BufferPtr buffer = MakePatternBuffer(1000, 20);
    d3d8test::InjectFault(d3d8test::Fault::LockRect, 1);
    EXPECT_EQ(display->CreateImageFromBuffer(buffer.get()), 0);
    EXPECT_EQ(d3d8test::LiveTextures(), before);
    EXPECT_EQ(log.Count("not made: texture lock"), 1) << log.All();
    // The lock works again: the same image is made, with its pixels.
    const int handle = display->CreateImageFromBuffer(buffer.get());
    ASSERT_NE(handle, 0);
    EXPECT_EQ(display->GetImageWidth(handle), 1000);
}

TEST_F(TextureTableTest, FreeingReleasesEveryTextureOnce) {
    const int before = d3d8test::LiveTextures();
    const int a = display->CreateBlankImage(1000, 300, IMAGEFORMAT_A8R8G8B8);
    const int b = display->CreateBlankImage(10, 10, IMAGEFORMAT_A4R4G4B4);
    EXPECT_EQ(d3d8test::LiveTextures(), before + 3);
    d3d8test::StartRecording();
    display->ReleaseImage(a);
    EXPECT_EQ(CallsOf(Op::TextureRelease).size(), 2u);
    EXPECT_EQ(d3d8test::LiveTextures(), before + 1);
    display->ReleaseImage(a);  // a second release does nothing
    EXPECT_EQ(CallsOf(Op::TextureRelease).size(), 2u);
    EXPECT_EQ(display->GetImageWidth(a), 0);
    EXPECT_EQ(display->GetImageWidth(b), 10);

    // Closing the screen frees the rest; handles start at 1 again.
    display->CloseScreen();
    EXPECT_EQ(display->GetImageWidth(b), 0);
    ASSERT_EQ(display->CreateScreen(window, SCREEN_800x600), S_OK);
    EXPECT_EQ(display->CreateBlankImage(4, 4, 2), 1);
}

// An image made after another was released may get the released texture's
// memory; drawing it must still bind it, once (its pixels are checked with the
// sprites' pixels).
TEST_F(TextureTableTest, AnImageMadeAfterAReleaseIsBoundOnceWhenDrawn) {
    const int a = display->CreateImageFromBuffer(MakePatternBuffer(32, 32).get());
    ASSERT_EQ(display->BeginScreen(), S_OK);
    display->DrawImage(10, 10, a, 0, 0xFFFFFFFF);
    Present();
    display->ReleaseImage(a);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int b = display->CreateImageFromBuffer(MakePatternBuffer(32, 32).get());
        d3d8test::ClearCalls();
        d3d8test::StartRecording();
        ASSERT_EQ(display->BeginScreen(), S_OK);
        display->DrawImage(10, 10, b, 0, 0xFF80FF40u);
        Present();
        d3d8test::StopRecording();
        int bindsOfSomething = 0;
        for (const d3d8test::Call& call : CallsOf(Op::SetTexture)) {
            bindsOfSomething += call.object != nullptr;
        }
        EXPECT_EQ(bindsOfSomething, 1);
        display->ReleaseImage(b);
    }
}

TEST_F(TextureTableTest, WithoutADeviceNoImageIsMade) {
    display->CloseScreen();
    EXPECT_EQ(display->CreateBlankImage(64, 32, IMAGEFORMAT_A8R8G8B8), 0);
    display->DrawImage(0, 0, 1, 0, 0xFFFFFFFF);  // must not fault
    // Nor with a device whose texture size limits are unknown.
    ASSERT_EQ(display->CreateScreen(window, SCREEN_800x600), S_OK);
    DeviceValuesGuard guard;
    g_MaxTextureWidth = 0;
    g_MaxTextureHeight = 0;
    EXPECT_EQ(display->CreateBlankImage(64, 32, IMAGEFORMAT_A8R8G8B8), 0);
}

TEST_F(TextureTableTest, ATableDestroyedAtUnloadCallsNoDevice) {
    IDirect3DTexture8* texture = nullptr;
    {
        CTileTable table;
        const int handle = table.CreateTile(32, 32, IMAGEFORMAT_A8R8G8B8);
        ASSERT_NE(handle, 0);
        texture = table.GetTile(handle)->m_pTexture;
        d3d8test::StartRecording();
    }
    EXPECT_TRUE(d3d8test::Calls().empty());
    texture->Release();  // the test's own clean-up
}
