// Recording draws and rastering them in bands on two threads: whatever must
// see the finished frame (Present, read-back, texture locks and releases,
// Reset, a full command store) sees exactly what immediate drawing gives, and
// the worker thread lives as long as its device.
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "DeviceFixture.h"

namespace {

class BandTest : public DeviceTest {
protected:
    void SetUp() override { Open(256, 192); }

    std::vector<uint32_t> BackBufferCopy() {
        int w = 0, h = 0, pitch = 0;
        const uint32_t* pixels = d3d8test::BackBuffer(device, &w, &h, &pitch);
        return std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(w) * h);
    }

    // The frame `draw` leaves, drawn immediately and in bands: both must match.
    void ExpectSameFrames(const std::function<void()>& draw) {
        std::vector<uint32_t> frames[2];
        for (int threads : {1, 2}) {
            d3d8test::SetRenderThreads(threads);
            Fill(0xFF102030u);
            draw();
            frames[threads - 1] = BackBufferCopy();
        }
        ASSERT_EQ(frames[0].size(), frames[1].size());
        int differences = 0;
        for (size_t i = 0; i < frames[0].size(); ++i) {
            differences += frames[0][i] != frames[1][i] ? 1 : 0;
        }
        EXPECT_EQ(differences, 0);
    }
};

TEST_F(BandTest, ATextureReleasedMidFrameIsDrawnFirst) {
    ExpectSameFrames([&] {
        IDirect3DTexture8* texture = RandomTexture(7);
        Sprites(texture, 300, 1);
        texture->Release();  // gone: recorded sprites must not read it later
        FillQuad(10, 10, 200, 100, 0x80FF0000u);
    });
}

// A host that churns textures rewrites and releases images it has drawn in
// the same frame: the recorded draws keep the texels they were drawn with.
// A small texture goes on in a copy, so they are not rastered early for it;
// a few texels of a large one are written after rastering them.
TEST_F(BandTest, TexturesRewrittenOrReleasedAfterDrawsKeepThemRecorded) {
    for (const D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}) {
        for (const UINT side : {32u, 1024u}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", side " << side);
            ExpectSameFrames([&] {
                std::mt19937 random(11);
                std::vector<uint32_t> texels(side * side);
                for (uint32_t& t : texels) {
                    t = static_cast<uint32_t>(random());
                }
                IDirect3DTexture8* texture = MakeTexture(side, side, format, texels);
                IDirect3DTexture8* other = MakeTexture(side, side, format, texels);
                Sprites(other, 100, 4);
                Sprites(texture, 300, 5);
                const uint64_t finishes = d3d8test::DrawFinishes(device);
                // Rewritten whole, then in part, with draws between.
                for (const RECT& area : {RECT{0, 0, 32, 32}, RECT{4, 6, 20, 30}}) {
                    D3DLOCKED_RECT locked{};
                    ASSERT_EQ(texture->LockRect(0, &locked, &area, 0), D3D_OK);
                    for (LONG row = 0; row < area.bottom - area.top; ++row) {
                        std::memset(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch,
                                    static_cast<int>(random() & 0xFF),
                                    static_cast<size_t>(area.right - area.left) * (format == D3DFMT_A8R8G8B8 ? 4 : 2));
                    }
                    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
                    Sprites(texture, 200, 6 + static_cast<uint32_t>(area.left));
                }
                device->SetTexture(0, nullptr);
                texture->Release();
                other->Release();
                FillQuad(10, 10, 200, 100, 0x80FF0000u);
                if (d3d8test::GetRenderThreads() == 2 && side == 32) {
                    EXPECT_EQ(d3d8test::DrawFinishes(device), finishes);
                }
            });
        }
    }
}

// The general path samples the bound texture even where the stage ignores
// the texel: a texture released after such draws (here one too large to be
// kept for reuse, so its pages go back to the system) lives on until they
// are rastered.
TEST_F(BandTest, ATextureTheStageIgnoresLivesOnForRecordedDraws) {
    d3d8test::ForceGeneralPath(true);
    ExpectSameFrames([&] {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(2048, 2048, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        device->SetTexture(0, texture);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xC080A0FFu);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        SetBlend(true);
        for (int i = 0; i < 8; ++i) {
            const float x = static_cast<float>(20 * i);
            TexQuad(x, 10, x + 24, 40, 0, 0, 1, 1);
        }
        device->SetTexture(0, nullptr);
        texture->Release();
    });
    d3d8test::ForceGeneralPath(false);
}

TEST_F(BandTest, PresentShowsEveryDraw) {
    IDirect3DTexture8* texture = RandomTexture(8);
    std::vector<uint32_t> presented[2];
    for (int threads : {1, 2}) {
        d3d8test::SetRenderThreads(threads);
        Fill(threads == 1 ? 0xFFFF0000u : 0xFF00FF00u);  // what each pass starts from
        BackBufferCopy();
        Fill(0xFF000000u);
        Sprites(texture, 300, 2);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        int w = 0, h = 0, pitch = 0;
        const uint32_t* pixels = HostWindowPixels(window, &w, &h, &pitch);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(pitch, w * 4);
        presented[threads - 1].assign(pixels, pixels + static_cast<size_t>(w) * h);
    }
    EXPECT_EQ(presented[0], presented[1]);
    texture->Release();
}

TEST_F(BandTest, ResetDrawsIntoTheOldBufferFirst) {
    ExpectSameFrames([&] {
        IDirect3DTexture8* texture = RandomTexture(9);
        Sprites(texture, 300, 3);
        D3DPRESENT_PARAMETERS pp = d3d8test::GetPresentParameters(device);
        pp.BackBufferWidth = 300;
        pp.BackBufferHeight = 100;
        ASSERT_EQ(device->Reset(&pp), D3D_OK);
        Sprites(texture, 300, 4);
        texture->Release();
    });
}

TEST_F(BandTest, MoreThanTheStoreHoldsInOneFrame) {
    ExpectSameFrames([&] {
        // Far more primitives than are recorded at once, and a new set-up
        // for each of the later ones.
        std::mt19937 random(5);
        SetBlend(true);
        for (int i = 0; i < 40000; ++i) {
            const float x = static_cast<float>(random() % 256), y = static_cast<float>(random() % 192);
            if (i > 38000) {
                device->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(i));
            }
            FillQuad(x, y, x + 5, y + 3, static_cast<DWORD>(random()));
        }
    });
}

TEST_F(BandTest, TallPrimitivesOverManyBands) {
    Close();
    Open(24, 4096);
    ExpectSameFrames([&] {
        // Thousands of quads, each over every band of a tall frame.
        SetBlend(true);
        for (int i = 0; i < 5000; ++i) {
            const float x = static_cast<float>(i % 23);
            FillQuad(x, static_cast<float>(i % 7), x + 1.5f, 4090, 0x40000000u | (i * 2654435761u >> 8));
        }
    });
    EXPECT_EQ(d3d8test::LiveRenderWorkers(), 1);
}

// The worker rasters each band's list as it grows, from where it left off,
// while the host goes on drawing: frames drawn in bursts with pauses of
// none, about as long as the worker waits for more, and longer (so that it
// sleeps and is woken again), some read back mid-frame while it is at work,
// give the frame of one thread. Each band's list runs over several chunks.
TEST_F(BandTest, FramesDrawnInBurstsWhileTheWorkerRastersThem) {
    IDirect3DTexture8* texture = RandomTexture(21);
    for (const int pause : {0, 40, 300}) {
        SCOPED_TRACE(testing::Message() << "pause " << pause << " us");
        ExpectSameFrames([&] {
            for (uint32_t burst = 0; burst < 8; ++burst) {
                Sprites(texture, 120, burst);
                if (burst % 3 == 2) {
                    BackBufferCopy();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(pause));
            }
        });
    }
    texture->Release();
}

TEST_F(BandTest, DrawsBeforeTheDeviceIsLostStayDrawsAfterAreIgnored) {
    ExpectSameFrames([&] {
        IDirect3DTexture8* texture = RandomTexture(10);
        Sprites(texture, 200, 6);
        d3d8test::LoseDevice(device, 1);
        Sprites(texture, 200, 7);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
        D3DPRESENT_PARAMETERS pp = d3d8test::GetPresentParameters(device);
        ASSERT_EQ(device->Reset(&pp), D3D_OK);
        Sprites(texture, 200, 8);
        texture->Release();
    });
}

TEST_F(BandTest, SwitchesMidFrameApplyToTheDrawsAfterThem) {
    IDirect3DTexture8* texture = RandomTexture(12);
    std::vector<uint32_t> frames[2];
    for (int banded : {0, 1}) {
        d3d8test::SetRenderThreads(banded ? 2 : 1);
        Fill(0xFF405060u);
        Sprites(texture, 200, 13);
        // Recorded draws keep the paths they were drawn with.
        d3d8test::ForceGeneralPath(true);
        Sprites(texture, 200, 14);
        d3d8test::ForceGeneralPath(false);
        for (const d3d8test::KernelSet set : d3d8test::KernelSetsAvailable()) {
            d3d8test::UseKernelSet(set);
            Sprites(texture, 200, 15);
        }
        d3d8test::UseKernelSet(d3d8test::KernelSet::Best);
        // Drawing at once after recorded draws comes after them.
        d3d8test::SetRenderThreads(1);
        FillQuad(20, 20, 220, 160, 0x80FFFFFFu);
        d3d8test::SetRenderThreads(banded ? 2 : 1);
        Sprites(texture, 200, 16);
        frames[banded] = BackBufferCopy();
    }
    EXPECT_EQ(frames[0], frames[1]);
    texture->Release();
}

TEST_F(BandTest, CallsAndResultsAreRecordedAsDrawn) {
    std::vector<d3d8test::Call> calls[2];
    for (int threads : {1, 2}) {
        d3d8test::SetRenderThreads(threads);
        d3d8test::StartRecording();
        const ColorVertex v[3] = {{0, 0, 1, 1, 0xFFFFFFFFu}, {50, 0, 1, 1, 0}, {0, 50, 1, 1, 0}};
        EXPECT_EQ(Triangle(D3DPT_TRIANGLELIST, {v[0], v[1], v[2]}, 1), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, v, sizeof(ColorVertex)),
                  D3DERR_INVALIDCALL);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, sizeof(ColorVertex)),
                  D3DERR_INVALIDCALL);
        Fill(0xFF000000u);
        calls[threads - 1] = d3d8test::Calls();
        d3d8test::StopRecording();
        d3d8test::ClearCalls();
    }
    ASSERT_EQ(calls[0].size(), calls[1].size());
    for (size_t i = 0; i < calls[0].size(); ++i) {
        EXPECT_EQ(calls[0][i].op, calls[1][i].op) << i;
        EXPECT_EQ(calls[0][i].result, calls[1][i].result) << i;
        EXPECT_EQ(calls[0][i].vertices, calls[1][i].vertices) << i;
    }
}

TEST_F(BandTest, OneWorkerPerDeviceStartedByBigFramesAndJoinedOnRelease) {
    IDirect3DTexture8* texture = RandomTexture(11);
    d3d8test::SetRenderThreads(1);
    Sprites(texture, 300, 9);
    BackBufferCopy();
    EXPECT_EQ(d3d8test::LiveRenderWorkers(), 0);  // one thread asked for
    d3d8test::SetRenderThreads(2);
    FillQuad(0, 0, 4, 4, 0xFFFFFFFFu);
    BackBufferCopy();
    EXPECT_EQ(d3d8test::LiveRenderWorkers(), 0);  // too little to share
    for (int frame = 0; frame < 3; ++frame) {
        Sprites(texture, 300, 10);
        BackBufferCopy();
        EXPECT_EQ(d3d8test::LiveRenderWorkers(), 1);
    }
    texture->Release();
    Close();
    EXPECT_EQ(d3d8test::LiveRenderWorkers(), 0);
}

}  // namespace
