// Wide opaque copies, one texel per pixel, as a large image drawn tile by
// tile: every kernel build, drawn at once or in bands, gives the general
// path's frame, whatever part of the texture is drawn and wherever the
// rectangle lands, clipped or not. The target is wide enough that each row
// copied spans several cache lines and rows lie far apart, and the rows
// around each rectangle must keep what they held.
#include <random>

#include "DeviceFixture.h"

namespace {

class WideCopyTest : public DeviceTest {
protected:
    void SetUp() override {
        Open(1100, 300);
        std::mt19937 random(7);
        const UINT sizes[][2] = {{512, 256}, {512, 64}};
        for (const auto& size : sizes) {
            std::vector<uint32_t> texels(static_cast<size_t>(size[0]) * size[1]);
            // Alpha of every kind: an opaque copy stores each texel with its X byte set.
            for (uint32_t& t : texels) {
                t = static_cast<uint32_t>(random());
            }
            textures.push_back(MakeTexture(size[0], size[1], D3DFMT_A8R8G8B8, texels));
        }
    }
    void TearDown() override {
        for (IDirect3DTexture8* t : textures) {
            t->Release();
        }
        DeviceTest::TearDown();
    }

    struct Copy {
        int texture;
        float x, y;           // top-left corner on the target
        int u, v, w, h;       // texel rectangle drawn one to one
    };

    std::vector<uint32_t> Frame(const std::vector<Copy>& copies) {
        Fill(0xFF405060u);
        SetBlend(false);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        for (const Copy& c : copies) {
            IDirect3DTexture8* t = textures[static_cast<size_t>(c.texture)];
            const d3d8test::TextureInfo info = d3d8test::GetTextureInfo(t);
            const float tw = static_cast<float>(info.width), th = static_cast<float>(info.height);
            device->SetTexture(0, t);
            EXPECT_EQ(TexQuad(c.x, c.y, c.x + static_cast<float>(c.w), c.y + static_cast<float>(c.h),
                              static_cast<float>(c.u) / tw, static_cast<float>(c.v) / th,
                              static_cast<float>(c.u + c.w) / tw, static_cast<float>(c.v + c.h) / th),
                      D3D_OK);
        }
        int w = 0, h = 0, pitch = 0;
        const uint32_t* pixels = d3d8test::BackBuffer(device, &w, &h, &pitch);
        std::vector<uint32_t> frame(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                frame[static_cast<size_t>(y) * w + x] = pixels[static_cast<size_t>(y) * (pitch / 4) + x];
            }
        }
        device->SetTexture(0, nullptr);
        return frame;
    }

    std::vector<IDirect3DTexture8*> textures;
};

int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        n += a[i] != b[i] ? 1 : 0;
    }
    return n;
}

TEST_F(WideCopyTest, EveryWayGivesTheGeneralPathsFrame) {
    // Each scene: whole tiles side by side as an image draws them, and parts
    // of a tile (rows of the texture then lie apart), clipped at every edge,
    // at odd columns and rows, and only one to three rows high.
    const std::vector<std::vector<Copy>> scenes = {
        {{0, 0, 0, 0, 0, 512, 256}, {0, 512, 0, 0, 0, 512, 256}, {1, 0, 256, 0, 0, 512, 44},
         {1, 512, 256, 0, 0, 512, 44}, {1, 1024, 100, 0, 0, 512, 64}},
        {{0, -37, -11, 0, 0, 512, 256}, {0, 611, 53, 3, 5, 509, 251}, {1, 301, 280, 0, 0, 512, 64}},
        {{0, 97, 17, 131, 7, 300, 200}, {1, 5, 3, 0, 60, 260, 3}, {1, 700, 250, 1, 1, 257, 2},
         {0, 400, 299, 0, 0, 512, 1}, {1, 33.5f, 40.5f, 0, 0, 400, 60}},
    };
    for (size_t s = 0; s < scenes.size(); ++s) {
        d3d8test::SetRenderThreads(1);
        d3d8test::ForceGeneralPath(true);
        const std::vector<uint32_t> reference = Frame(scenes[s]);
        d3d8test::ForceGeneralPath(false);
        for (const d3d8test::KernelSet set : d3d8test::KernelSetsAvailable()) {
            d3d8test::UseKernelSet(set);
            EXPECT_EQ(Differences(reference, Frame(scenes[s])), 0)
                << "scene " << s << " kernels " << static_cast<int>(set);
        }
        d3d8test::UseKernelSet(d3d8test::KernelSet::Best);
        d3d8test::SetRenderThreads(2);
        EXPECT_EQ(Differences(reference, Frame(scenes[s])), 0) << "scene " << s << " bands";
        // The copies cover a good part of the frame.
        EXPECT_GT(Differences(reference, std::vector<uint32_t>(reference.size(), 0xFF405060u)),
                  static_cast<int>(reference.size() / 8))
            << "scene " << s;
    }
}

}  // namespace
