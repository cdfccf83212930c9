// Frame sums: sums of rows taken in parts append to the sums of the whole,
// and a window that asks for its frames' sums gets those of exactly the
// frame it shows, however the device drew it (at once, or in bands on two
// threads, summed band by band).
#include <functional>
#include <random>

#include "DeviceFixture.h"
#include "platform/window/FrameSums.h"

namespace {

bool SameSums(const FrameSums& a, const FrameSums& b) {
    for (int j = 0; j < FrameSums::kLanes; ++j) {
        if (a.first[j] != b.first[j] || a.second[j] != b.second[j]) {
            return false;
        }
    }
    return true;
}

TEST(FrameSums, RowsSummedInPartsAppendToTheWholesSums) {
    std::mt19937 random(3);
    for (const int width : {1, 7, 8, 9, 31, 32, 33, 100, 801}) {
        const int height = 37, pitch = (width + 3) * 4;  // padded rows
        std::vector<uint32_t> pixels(static_cast<size_t>(pitch / 4) * height);
        for (uint32_t& p : pixels) {
            p = static_cast<uint32_t>(random());
        }
        FrameSums whole;
        FrameSumsAddRows(whole, pixels.data(), width, height, pitch, SumsWay::kPlain);
        // Parts of random heights, each summed from zero by the widest way.
        FrameSums appended;
        for (int y = 0; y < height;) {
            const int rows = std::min(height - y, 1 + static_cast<int>(random() % 12));
            FrameSums part;
            FrameSumsAddRows(part, pixels.data() + static_cast<size_t>(y) * (pitch / 4), width, rows, pitch);
            FrameSumsAppend(appended, part, width, rows);
            y += rows;
        }
        EXPECT_TRUE(SameSums(appended, whole)) << "width " << width;
    }
}

class FrameSumsTest : public DeviceTest {
protected:
    // Six bands of rows and part of a seventh.
    void SetUp() override { Open(256, 200); }
    void TearDown() override {
        d3d8test::SetRenderThreads(0);
        DeviceTest::TearDown();
    }

    // Draws a frame, presents it, and compares the sums the window reports
    // with those of the pixels it shows.
    void ExpectSumsOfTheFrameShown(const std::function<void()>& draw) {
        draw();
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        int w = 0, h = 0, pitch = 0;
        const uint32_t* pixels = HostWindowPixels(window, &w, &h, &pitch);
        ASSERT_NE(pixels, nullptr);
        FrameSums expected;
        FrameSumsAddRows(expected, pixels, w, h, pitch, SumsWay::kPlain);
        FrameSums reported;
        ASSERT_EQ(HostWindowFrameSums(window, reported.first, reported.second), 1);
        EXPECT_TRUE(SameSums(reported, expected));
    }
};

TEST_F(FrameSumsTest, AreThoseOfTheFrameShownHoweverItWasDrawn) {
    HostWindowKeepSums(window, 1);
    IDirect3DTexture8* texture = RandomTexture(5);
    struct Case {
        const char* name;
        int threads;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"at once", 1, [&] { Sprites(texture, 300, 1); }},
        {"in bands", 2, [&] { Sprites(texture, 300, 2); }},
        {"in bands, the worker's sweeps cut short", 2,
         [&] {
             Sprites(texture, 300, 3);
             FillQuad(0, 0, 256, 200, 0x40FFFFFFu);
         }},
        {"few pixels", 2, [&] { FillQuad(3, 190, 40, 200, 0xFF00FF00u); }},
        {"finished early by a lock, then more", 2,
         [&] {
             Sprites(texture, 300, 4);
             D3DLOCKED_RECT locked{};
             ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
             static_cast<uint32_t*>(locked.pBits)[0] ^= 0x00FFFFFFu;
             texture->UnlockRect(0);
             Sprites(texture, 300, 5);
         }},
        {"nothing drawn", 2, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3d8test::SetRenderThreads(c.threads);
        // Twice: both frames the device draws into.
        for (int frame = 0; frame < 2; ++frame) {
            Fill(0xFF000000u | static_cast<uint32_t>(frame * 0x10203));
            ExpectSumsOfTheFrameShown(c.draw);
        }
    }
    texture->Release();
}

TEST_F(FrameSumsTest, OnlyWindowsThatAskGetThem) {
    FrameSums sums;
    EXPECT_EQ(HostWindowFrameSums(window, sums.first, sums.second), 0);  // nothing presented yet
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(HostWindowFrameSums(window, sums.first, sums.second), 0);
    HostWindowKeepSums(window, 1);
    ExpectSumsOfTheFrameShown([] {});
    HostWindowKeepSums(window, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(HostWindowFrameSums(window, sums.first, sums.second), 0);
    HostWindowKeepSums(nullptr, 1);
    EXPECT_EQ(HostWindowFrameSums(nullptr, sums.first, sums.second), 0);
}

}  // namespace
