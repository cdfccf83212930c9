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

TEST_F(UploadTest, ABufferOfAnotherFormatLocksButCopiesNothing) {
    g_SupportA1R5G5B5 = false;  // the tiles fall back to A8R8G8B8
    const int handle = display->CreateBlankImage(8, 8, IMAGEFORMAT_A1R5G5B5);
    g_SupportA1R5G5B5 = true;
    CTextureTile* tile = Tile(handle, 0);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->m_nFormat, IMAGEFORMAT_A8R8G8B8);
    const BufferPtr seed = MakeBuffer32(8, 8, [](int, int) { return 0x12345678u; });
    ASSERT_TRUE(tile->Upload(0, 0, 8, 8, seed.get(), 0, 0));

    const BufferPtr sixteen = MakeBuffer16(8, 8, IMAGEFORMAT_A1R5G5B5, [](int, int) { return uint16_t{0xFFFF}; });
    d3d8test::StartRecording();
    display->UpdateImage(handle, 0, 0, sixteen.get());
    EXPECT_EQ(CallsOf(Op::LockRect).size(), 1u);
    EXPECT_EQ(CallsOf(Op::UnlockRect).size(), 1u);
    EXPECT_TRUE(tile->Upload(0, 0, 8, 8, sixteen.get(), 0, 0));
    EXPECT_EQ(Texel32(tile->m_pTexture, 0, 0), 0x12345678u);
    EXPECT_EQ(Texel32(tile->m_pTexture, 7, 7), 0x12345678u);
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
