// Pixel upload: raw row copies between equal formats, one lock per tile on
// exactly the rectangle written, clipping of direct tile uploads.
#include "TextureTestSupport.h"
#include "support/ModuleFixture.h"

#include "device/DeviceState.h"
#include "texture/HandleTable.h"
#include "texture/TextureImage.h"
#include "texture/TextureTile.h"

using d3d8test::Op;

namespace {

struct LockedRect {
    LONG left, top, right, bottom;
    bool operator==(const LockedRect&) const = default;
};

std::vector<LockedRect> LockedRects() {
    std::vector<LockedRect> rects;
    for (const d3d8test::Call& call : d3d8test::Calls()) {
        if (call.op == Op::LockRect) {
            EXPECT_TRUE(call.hasRect);
            EXPECT_EQ(call.arg[1], D3DLOCK_NOSYSLOCK);
            rects.push_back({call.rect.left, call.rect.top, call.rect.right, call.rect.bottom});
        }
    }
    return rects;
}

class UploadTest : public DisplayTest {
protected:
    CTextureTile* Tile(int image, size_t index) {
        return g_TileTable.GetTile(g_ImageTable.GetImage(image)->m_tiles.at(index));
    }
};

}  // namespace

TEST_F(UploadTest, AWholeBufferReachesEveryTileWithOneLockEach) {
    const BufferPtr buffer = MakePatternBuffer(1000, 300);
    d3d8test::StartRecording();
    const int handle = display->CreateImageFromBuffer(buffer.get());
    ASSERT_NE(handle, 0);
    // Each lock takes in the padding row (column) that repeats the block's edge.
    EXPECT_EQ(LockedRects(), (std::vector<LockedRect>{{0, 0, 512, 301}, {0, 0, 489, 301}}));
    EXPECT_EQ(CallsOf(Op::UnlockRect).size(), 2u);

    IDirect3DTexture8* left = Tile(handle, 0)->m_pTexture;
    IDirect3DTexture8* right = Tile(handle, 1)->m_pTexture;
    int mismatches = 0;
    for (int j = 0; j < 300; ++j) {
        for (int i = 0; i < 1000; ++i) {
            const uint32_t texel = i < 512 ? Texel32(left, i, j) : Texel32(right, i - 512, j);
            mismatches += texel != PatternTexel(i, j);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(UploadTest, SixteenBitRowsCopyTwoBytesPerPixelIncludingAnOddLastOne) {
    const int handle = display->CreateBlankImage(3, 2, IMAGEFORMAT_A4R4G4B4);
    // Fill all four texture columns, then overwrite the three image columns.
    const BufferPtr wide = MakeBuffer16(4, 2, IMAGEFORMAT_A4R4G4B4, [](int, int) { return uint16_t{0xAAAA}; });
    display->UpdateImage(handle, 0, 0, wide.get());
    const BufferPtr narrow =
        MakeBuffer16(3, 2, IMAGEFORMAT_A4R4G4B4, [](int i, int j) { return static_cast<uint16_t>(0xF000 + i * 16 + j); });
    display->UpdateImage(handle, 5, 7, narrow.get());  // the position arguments are ignored
    IDirect3DTexture8* texture = Tile(handle, 0)->m_pTexture;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Texel16(texture, i, j), 0xF000 + i * 16 + j) << i << "," << j;
        }
        // The padding column beyond the block repeats its edge.
        EXPECT_EQ(Texel16(texture, 3, j), 0xF000 + 2 * 16 + j);
    }
}

TEST_F(UploadTest, ASmallerBufferReplacesOnlyTheTopLeftPart) {
    const BufferPtr full = MakeBuffer32(40, 30, [](int, int) { return 0xFF111111u; });
    const int handle = display->CreateImageFromBuffer(full.get());
    const BufferPtr part = MakeBuffer32(10, 5, [](int, int) { return 0xFF222222u; });
    d3d8test::StartRecording();
    display->UpdateImage(handle, 0, 0, part.get());
    EXPECT_EQ(LockedRects(), (std::vector<LockedRect>{{0, 0, 10, 5}}));
    IDirect3DTexture8* texture = Tile(handle, 0)->m_pTexture;
    EXPECT_EQ(Texel32(texture, 9, 4), 0xFF222222u);
    EXPECT_EQ(Texel32(texture, 10, 4), 0xFF111111u);
    EXPECT_EQ(Texel32(texture, 9, 5), 0xFF111111u);
}

// On an adapter without a 16-bit format the image's tiles are A8R8G8B8: a
// buffer of the image's own format is widened into them, channel by channel as
// the device widens 16-bit texels, so the image shows what it shows anywhere.
// A buffer of yet another format locks but copies nothing.
TEST_F(UploadTest, SixteenBitBuffersWidenIntoFallbackTilesAndOtherFormatsCopyNothing) {
    struct Case {
        int format;
        uint16_t texel;
        uint32_t widened;
    };
    const Case cases[] = {{IMAGEFORMAT_A1R5G5B5, 0x8000 | 31 << 10 | 1 << 5 | 16, 0xFFFF0884u},
                          {IMAGEFORMAT_A1R5G5B5, 0x7FFF, 0x00FFFFFFu},
                          {IMAGEFORMAT_A4R4G4B4, 0x1F08, 0x11FF0088u}};
    for (const Case& c : cases) {
        bool& supported = c.format == IMAGEFORMAT_A1R5G5B5 ? g_SupportA1R5G5B5 : g_SupportA4R4G4B4;
        supported = false;  // the tiles fall back to A8R8G8B8
        const BufferPtr sixteen = MakeBuffer16(8, 8, c.format, [&](int, int) { return c.texel; });
        const int handle = display->CreateImageFromBuffer(sixteen.get());
        supported = true;
        ASSERT_NE(handle, 0);
        CTextureTile* tile = Tile(handle, 0);
        ASSERT_EQ(tile->m_nFormat, IMAGEFORMAT_A8R8G8B8);
        EXPECT_EQ(Texel32(tile->m_pTexture, 0, 0), c.widened) << c.format;
        EXPECT_EQ(Texel32(tile->m_pTexture, 7, 7), c.widened) << c.format;

        const int other = c.format == IMAGEFORMAT_A1R5G5B5 ? IMAGEFORMAT_A4R4G4B4 : IMAGEFORMAT_A1R5G5B5;
        const BufferPtr foreign = MakeBuffer16(8, 8, other, [](int, int) { return uint16_t{0}; });
        d3d8test::ClearCalls();
        d3d8test::StartRecording();
        display->UpdateImage(handle, 0, 0, foreign.get());
        EXPECT_EQ(CallsOf(Op::LockRect).size(), 1u);
        EXPECT_EQ(CallsOf(Op::UnlockRect).size(), 1u);
        EXPECT_EQ(Texel32(tile->m_pTexture, 3, 3), c.widened) << c.format;
        d3d8test::StopRecording();
        display->ReleaseImage(handle);
    }
}

// What the host sees: 16-bit images drawn on an adapter that has only
// A8R8G8B8 are the same frame, pixel for pixel, as on one that has them all.
TEST_F(UploadTest, SixteenBitImagesLookTheSameOnAnAdapterWithout16BitTextures) {
    const auto draw = [&]() {
        uint32_t frame[3][40 * 30];
        int index = 0;
        for (const int format : {IMAGEFORMAT_A1R5G5B5, IMAGEFORMAT_A4R4G4B4}) {
            const BufferPtr buffer = MakeBuffer16(40, 30, format, [](int x, int y) {
                return static_cast<uint16_t>(x * 2654435761u + y * 40503u);
            });
            const int handle = display->CreateImageFromBuffer(buffer.get());
            EXPECT_NE(handle, 0);
            EXPECT_EQ(display->BeginScreen(), S_OK);
            display->ClearScreen(0xFF204060u);
            display->DrawImage(10, 10, handle, 0, 0xFFFFFFFFu);
            display->DrawImage(60, 10, handle, DRAWFLAG_ADDITIVE, 0xFF80C0FFu);
            Present();
            display->ReleaseImage(handle);
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x) {
                    frame[index][y * 40 + x] = Pixel(10 + x, 10 + y) ^ Pixel(60 + x, 10 + y) << 1;
                }
            }
            ++index;
        }
        return std::vector<uint32_t>(&frame[0][0], &frame[0][0] + 2 * 40 * 30);
    };
    const std::vector<uint32_t> everywhere = draw();
    ASSERT_EQ(display->CloseScreen(), S_OK);
    d3d8test::AdapterProfile profile;
    profile.acceptA1R5G5B5 = false;
    profile.acceptA4R4G4B4 = false;
    d3d8test::SetAdapterProfile(profile);
    g_SupportA1R5G5B5 = g_SupportA4R4G4B4 = false;  // the flags are never cleared by the device
    ASSERT_EQ(display->CreateScreen(window, screenSizeCode), S_OK);
    const std::vector<uint32_t> only32 = draw();
    g_SupportA1R5G5B5 = g_SupportA4R4G4B4 = true;
    d3d8test::SetAdapterProfile(d3d8test::AdapterProfile{});
    int differing = 0;
    for (size_t i = 0; i < everywhere.size(); ++i) {
        differing += everywhere[i] != only32[i];
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(UploadTest, DirectTileUploadsAreClippedToTextureAndBuffer) {
    const int tileHandle = g_TileTable.CreateTile(16, 16, IMAGEFORMAT_A8R8G8B8);
    ASSERT_NE(tileHandle, 0);
    CTextureTile* tile = g_TileTable.GetTile(tileHandle);
    const BufferPtr clear = MakeBuffer32(16, 16, [](int, int) { return 0u; });
    const BufferPtr source = MakePatternBuffer(20, 20);
    struct Case {
        int x, y, w, h, sx, sy;
        LockedRect locked;  // {0,0,0,0}: no lock
        int firstSourceX, firstSourceY;
    };
    const Case cases[] = {
        {-2, -3, 8, 8, 0, 0, {0, 0, 6, 5}, 2, 3},      // left and top outside the texture
        {12, 12, 8, 8, 0, 0, {12, 12, 16, 16}, 0, 0},  // right and bottom outside
        {0, 0, 8, 8, 16, 17, {0, 0, 4, 3}, 16, 17},    // source runs off the buffer
        {0, 0, 4, 4, -1, -2, {1, 2, 4, 4}, 0, 0},      // source starts before the buffer
        {0, 0, 4, 0, 0, 0, {0, 0, 0, 0}, 0, 0},        // no rows
        {16, 0, 4, 4, 0, 0, {0, 0, 0, 0}, 0, 0},       // wholly outside
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(tile->Upload(0, 0, 16, 16, clear.get(), 0, 0));
        d3d8test::StartRecording();
        d3d8test::ClearCalls();
        EXPECT_TRUE(tile->Upload(c.x, c.y, c.w, c.h, source.get(), c.sx, c.sy));
        const std::vector<LockedRect> locked = LockedRects();
        d3d8test::StopRecording();
        if (c.locked.right == 0) {
            EXPECT_TRUE(locked.empty()) << c.x << "," << c.y;
            continue;
        }
        ASSERT_EQ(locked, std::vector<LockedRect>{c.locked}) << c.x << "," << c.y;
        int wrong = 0;
        for (int j = 0; j < 16; ++j) {
            for (int i = 0; i < 16; ++i) {
                const bool inside = i >= c.locked.left && i < c.locked.right && j >= c.locked.top && j < c.locked.bottom;
                const uint32_t expected =
                    inside ? PatternTexel(c.firstSourceX + i - c.locked.left, c.firstSourceY + j - c.locked.top) : 0u;
                wrong += Texel32(tile->m_pTexture, i, j) != expected;
            }
        }
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y;
    }
    g_TileTable.FreeTile(tileHandle);
}

TEST_F(UploadTest, AFailedLockSkipsOnlyThatTile) {
    const int handle = display->CreateBlankImage(1000, 20, IMAGEFORMAT_A8R8G8B8);
    const BufferPtr zero = MakeBuffer32(1000, 20, [](int, int) { return 0u; });
    display->UpdateImage(handle, 0, 0, zero.get());
    const BufferPtr buffer = MakePatternBuffer(1000, 20);
    d3d8test::StartRecording();
    d3d8test::InjectFault(d3d8test::Fault::LockRect, 1);
    display->UpdateImage(handle, 0, 0, buffer.get());
    EXPECT_EQ(CallsOf(Op::LockRect).size(), 2u);
    EXPECT_EQ(CallsOf(Op::UnlockRect).size(), 1u);  // nothing to unlock after the failed lock
    EXPECT_EQ(Texel32(Tile(handle, 0)->m_pTexture, 5, 5), 0u);
    EXPECT_EQ(Texel32(Tile(handle, 1)->m_pTexture, 5, 5), PatternTexel(517, 5));
}

TEST_F(UploadTest, ALargerBufferFillsOnlyWhatLandsInsideTheTextures) {
    // 20 x 20 image: one tile with a 32 x 32 texture.
    const int handle = display->CreateBlankImage(20, 20, IMAGEFORMAT_A8R8G8B8);
    const BufferPtr buffer = MakePatternBuffer(40, 40);
    d3d8test::StartRecording();
    display->UpdateImage(handle, 0, 0, buffer.get());
    EXPECT_EQ(LockedRects(), (std::vector<LockedRect>{{0, 0, 32, 32}}));
    EXPECT_EQ(Texel32(Tile(handle, 0)->m_pTexture, 31, 31), PatternTexel(31, 31));
}
