// The band renderer under stress (and, in the ThreadSanitizer build, under
// watch for data races): frames that lock, rewrite and release the bound
// texture mid-frame, reset the device and switch blend modes, each compared
// with the same frame rastered on one thread.
#include <cstring>
#include <random>

#include "DeviceFixture.h"

namespace {

// One seeded generator decides each step of a frame, so two passes with the same seed make the
// same calls in the same order, whatever the thread count.
class BandStress : public DeviceTest {
protected:
    void SetUp() override { Open(320, 240); }

    // Copies the pixels out, because the next pass draws over the back buffer. The copy takes w *
    // h consecutive pixels, which relies on rows without padding (pitch equal to w * 4).
    std::vector<uint32_t> Frame() {
        int w = 0, h = 0, pitch = 0;
        const uint32_t* pixels = d3d8test::BackBuffer(device, &w, &h, &pitch);
        return std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(w) * h);
    }

    IDirect3DTexture8* NewTexture(std::mt19937& random) {
        std::vector<uint32_t> texels(32 * 32);
        for (uint32_t& t : texels) {
            t = static_cast<uint32_t>(random());
        }
        // The format is drawn after the texels. For A4R4G4B4, MakeTexture keeps the low 16 bits of
        // each value.
        return MakeTexture(32, 32, (random() & 1) != 0 ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4, texels);
    }

    // One frame of `seed`: sprites interleaved with the mid-frame changes.
    void DrawFrame(uint32_t seed) {
        std::mt19937 random(seed);
        if (random() % 4 == 0) {
            // Resetting with the current parameters keeps the frame size, so both passes still
            // compare equal areas.
            D3DPRESENT_PARAMETERS parameters = d3d8test::GetPresentParameters(device);
            ASSERT_EQ(device->Reset(&parameters), D3D_OK);
        }
        Fill(0xFF102030u);
        IDirect3DTexture8* texture = NewTexture(random);
        device->SetTexture(0, texture);
        SetBlend(true);
        for (int i = 0; i < 400; ++i) {
            // x runs from -20 to 309 and side from 8 to 63, so on the 320-wide frame some sprites
            // cross the left or right edge.
            const float x = static_cast<float>(random() % 330) - 20;
            const float y = static_cast<float>(random() % 250) - 20;
            const float side = static_cast<float>(8 + random() % 56);
            TexQuad(x, y, x + side, y + side * 0.75f, 0, 0, 1, 1);
            // Four of the 40 values change something, which is about 40 changes among 400 sprites.
            switch (random() % 40) {
                case 0: {  // rewrite part of the bound texture
                    D3DLOCKED_RECT locked{};
                    // The area is 16 texels wide and 8 high. The 32 bytes written per row are all
                    // 16 texels in A4R4G4B4 but the first 8 in A8R8G8B8, so both formats stay
                    // inside it.
                    const RECT area{4, 4, 20, 12};
                    ASSERT_EQ(texture->LockRect(0, &locked, &area, 0), D3D_OK);
                    const uint8_t value = static_cast<uint8_t>(random());
                    for (int row = 0; row < 8; ++row) {
                        std::memset(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, value,
                                    32);
                    }
                    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
                    break;
                }
                case 1:  // release the bound texture and bind a new one
                    device->SetTexture(0, nullptr);
                    texture->Release();
                    texture = NewTexture(random);
                    device->SetTexture(0, texture);
                    break;
                case 2: {  // another blend mode
                    static const DWORD factors[] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCCOLOR,
                                                    D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
                    // These states last until the next change or the SetBlend that opens the next
                    // frame, since TexQuad sets no blending itself.
                    device->SetRenderState(D3DRS_SRCBLEND, factors[random() % 6]);
                    device->SetRenderState(D3DRS_DESTBLEND, factors[random() % 6]);
                    device->SetRenderState(D3DRS_ALPHABLENDENABLE, random() % 5 != 0);
                    break;
                }
                case 3:
                    FillQuad(x, y, x + 40, y + 30, static_cast<DWORD>(random()));
                    // FillQuad unbinds stage 0, so the sprites after it need the texture bound
                    // again.
                    device->SetTexture(0, texture);
                    break;
                default:
                    break;
            }
        }
        device->SetTexture(0, nullptr);
        texture->Release();
    }
};

TEST_F(BandStress, MidFrameChangesGiveTheSingleThreadFrame) {
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        std::vector<uint32_t> frames[2];
        for (int threads : {1, 2}) {
            d3d8test::SetRenderThreads(threads);
            DrawFrame(seed);
            frames[threads - 1] = Frame();
            ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        }
        ASSERT_EQ(frames[0], frames[1]) << "frame " << seed;
    }
    // The last pass asked for two threads, and 64 switches back and forth must leave one worker,
    // not one for each switch.
    EXPECT_EQ(d3d8test::LiveRenderWorkers(), 1);
}

}  // namespace
