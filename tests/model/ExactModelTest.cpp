// A host's whole sequence, checked frame by frame against an exact model.
// The host makes, draws, releases and remakes images of every size and format,
// draws them with every transform, flag and tint, switches clipping and the
// filter on and off, and after every EndScreen compares what its window shows
// with the model (SpriteModel.h), computed from its own calls alone.
//
// Reproducing: every seed of kSeeds is one test; --gtest_random_seed=N runs
// seed N in their place. kFrames frames are drawn per seed (fewer under the
// sanitizers, which are about ten times slower). A failure lists the first
// wrong draws with their calls and pixels, and counts per kind of fault with
// the first frame that showed it.
#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "HostImages.h"
#include "MismatchReport.h"
#include "SpriteModel.h"
#include "support/HostFixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define MODEL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MODEL_TEST_SANITIZED 1
#endif
#endif

namespace {

using hostimages::Alpha;
using hostimages::ImageRecipe;
using hostimages::Pattern;
using modelreport::DrawRecord;
using spritemodel::DrawCall;

constexpr uint32_t kSeeds[] = {1, 2, 3};
#if defined(MODEL_TEST_FRAMES)
constexpr int kFrames = MODEL_TEST_FRAMES;  // the build's choice (the real device under Wine is slower)
#elif defined(MODEL_TEST_SANITIZED)
constexpr int kFrames = 3;
#else
constexpr int kFrames = 16;
#endif

// Under clipping, an unrotated draw is the unclipped draw masked by the clip
// rectangle; a rotated one is drawn whole when its box meets the rectangle
// and not at all otherwise. True holds rotated draws to the mask as well.
constexpr bool kRotatedClipMasked = false;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kMinImages = 3;
constexpr int kMaxImages = 6;
constexpr float kMaxExtent = 1.0e6f;  // corners stay within this many pixels of the screen

// A small generator with the same sequence on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
    bool Chance(double p) { return Next() < p * 4294967296.0; }
    float Real(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() >> 8) / 16777216.0f; }
    template <class T, size_t N>
    T Pick(const T (&values)[N]) {
        return values[Next() % N];
    }

private:
    uint64_t m_state;
};

struct LiveImage {
    int handle = 0;
    ImageRecipe recipe;
    std::shared_ptr<const spritemodel::Image> model;
    bool Large() const { return recipe.width > spritemodel::kMaxTileSide || recipe.height > spritemodel::kMaxTileSide; }
};

// How often the sequence reached each situation that a fault needs.
struct Reach {
    int draws = 0, reuse = 0, quarterTurns = 0, multiTile = 0, clippedScaled = 0, linear = 0, linearMultiTile = 0,
        rotated = 0, far = 0;
};

class ExactModelTest : public DisplayTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    ExactModelTest() { screenSizeCode = SCREEN_1024x768; }

    void RunSequence(uint32_t seed, int frames);

private:
    int SideLength() {
        const int kind = rng->Int(0, 9);
        return kind < 4 ? rng->Int(1, 64) : kind < 7 ? rng->Int(65, 512) : rng->Int(513, 1500);
    }
    ImageRecipe RandomRecipe(int width, int height, int format) {
        ImageRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.format = format;
        const int pattern = rng->Int(0, 19);
        recipe.pattern = pattern < 12 ? Pattern::Coordinates : pattern < 17 ? Pattern::Ramp : Pattern::Flat;
        const int alpha = rng->Int(0, 19);
        recipe.alpha = alpha < 12 ? Alpha::Opaque : alpha < 15 ? Alpha::Translucent : Alpha::Mixed;
        recipe.salt = ++salt;
        return recipe;
    }
    LiveImage Create(const ImageRecipe& recipe) {
        LiveImage image;
        image.recipe = recipe;
        hostimages::BufferPtr buffer = hostimages::MakeBuffer(recipe);
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr) {
            return image;
        }
        image.handle = display->CreateImageFromBuffer(buffer.get());
        EXPECT_GT(image.handle, 0);
        EXPECT_EQ(display->GetImageWidth(image.handle), recipe.width);
        EXPECT_EQ(display->GetImageHeight(image.handle), recipe.height);
        image.model = hostimages::ModelImageOf(*buffer);
        return image;
    }
    void CreateRandom(bool large) {
        const int width = large ? rng->Int(513, 1500) : SideLength();
        const int height = large && rng->Chance(0.5) ? rng->Int(513, 1500) : SideLength();
        images.push_back(Create(RandomRecipe(width, height, rng->Int(0, 2))));
    }
    void Release(size_t index) {
        display->ReleaseImage(images[index].handle);
        EXPECT_EQ(display->GetImageWidth(images[index].handle), 0);
        images.erase(images.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // Between frames: images come and go, and some get new pixels.
    void Churn() {
        if (images.size() > kMinImages && rng->Chance(0.35)) {
            Release(static_cast<size_t>(rng->Int(0, static_cast<int>(images.size()) - 1)));
        }
        while (images.size() < kMinImages || (images.size() < kMaxImages && rng->Chance(0.3))) {
            CreateRandom(false);
        }
        if (std::none_of(images.begin(), images.end(), [](const LiveImage& i) { return i.Large(); })) {
            CreateRandom(true);
        }
        if (rng->Chance(0.1)) {
            LiveImage& image = images[static_cast<size_t>(rng->Int(0, static_cast<int>(images.size()) - 1))];
            image.recipe = RandomRecipe(image.recipe.width, image.recipe.height, image.recipe.format);
            hostimages::BufferPtr buffer = hostimages::MakeBuffer(image.recipe);
            ASSERT_NE(buffer, nullptr);
            display->UpdateImage(image.handle, 0, 0, buffer.get());
            image.model = hostimages::ModelImageOf(*buffer);
        }
    }
    size_t PickImage() {
        if (rng->Chance(0.3)) {
            for (size_t i = 0; i < images.size(); ++i) {
                if (images[i].Large()) {
                    return i;
                }
            }
        }
        return static_cast<size_t>(rng->Int(0, static_cast<int>(images.size()) - 1));
    }
    void RandomClip() {
        if (rng->Chance(0.05)) {
            clip = {rng->Int(0, 500), rng->Int(0, 500), rng->Chance(0.5) ? 0 : -rng->Int(1, 50), rng->Int(1, 100)};
            return;
        }
        clip = {rng->Int(-50, kScreenWidth - 100), rng->Int(-50, kScreenHeight - 100), rng->Int(1, kScreenWidth),
                rng->Int(1, kScreenHeight)};
    }
    void SetClip(bool on) {
        clipOn = on;
        display->SetClipRect(clip[0], clip[1], clip[2], clip[3]);
        EXPECT_EQ(display->EnableClip(on), on);
    }
    void SetLinear(bool on) {
        linear = on;
        EXPECT_TRUE(display->SetLinearFilter(on));
    }
    float Scale() {
        static const float kSteps[] = {0.25f, 0.5f, 0.93f, 1.0f, 1.37f, 2.0f, 3.0f};
        const float magnitude = rng->Chance(0.4) ? rng->Pick(kSteps) : rng->Real(0.1f, 3.0f);
        return magnitude;
    }
    DrawCall RandomCall(const LiveImage& image, bool* quarterTurn, bool far = false);
    bool Fits(const spritemodel::Image& image, const DrawCall& call) const;
    void Draw(const LiveImage& image, const DrawCall& call, bool quarterTurn, bool reuse);
    // Draws image A, releases it, makes B of the same size and format and
    // draws B with the same call.
    void ReleaseAndReuse(size_t index, const DrawCall& call, bool quarterTurn, bool drawFirst);

    std::unique_ptr<Random> rng;
    std::vector<LiveImage> images;
    uint32_t salt = 0;
    bool clipOn = false, linear = false;
    std::array<int, 4> clip{};
    std::unique_ptr<spritemodel::Frame> model;
    std::vector<DrawRecord> draws;
    Reach reach;
};

DrawCall ExactModelTest::RandomCall(const LiveImage& image, bool* quarterTurn, bool far) {
    const int w = image.recipe.width, h = image.recipe.height;
    DrawCall call;
    *quarterTurn = false;
    const int kind = far ? 6 : rng->Int(0, 19);
    if (kind < 6) {
        // Whole turns and mirrors at whole-pixel positions about whole-pixel origins.
        static const float kTurns[] = {0.0f, 90.0f, 180.0f, 270.0f, -90.0f, -180.0f, -270.0f, 360.0f, 450.0f};
        call.flags = 0x800u;
        call.rotation = rng->Pick(kTurns);
        call.originX = rng->Chance(0.3) ? 0.0f : static_cast<float>(rng->Int(-w / 4, w + w / 4));
        call.originY = rng->Chance(0.3) ? 0.0f : static_cast<float>(rng->Int(-h / 4, h + h / 4));
        if (rng->Chance(0.5)) {
            static const float kScales[][2] = {{1, 1}, {-1, -1}, {2, 2}, {-2, -2}, {1, 2}, {3, 1}, {-1, 1}};
            const auto& scale = kScales[rng->Next() % std::size(kScales)];
            call.flags |= 0x400u;
            call.scaleX = scale[0];
            call.scaleY = scale[1];
        }
        *quarterTurn = true;
    } else if (kind == 6 && w <= 512 && h <= 512 && (far || rng->Chance(0.5))) {
        // One tile magnified so far that its corners lie well beyond any screen.
        call.originX = rng->Real(0.3f * w, 0.7f * w);
        call.originY = rng->Real(0.3f * h, 0.7f * h);
        call.flags = 0x400u;
        call.scaleX = rng->Real(150.0f, 700.0f);
        call.scaleY = rng->Chance(0.5) ? call.scaleX : rng->Real(150.0f, 700.0f);
        if (rng->Chance(0.5)) {
            call.flags |= 0x800u;
            call.rotation = rng->Real(-360.0f, 360.0f);
        }
    } else if (kind < 9) {
        // Natural size.
        call.originX = rng->Chance(0.5) ? static_cast<float>(rng->Int(0, w)) : rng->Real(-10.0f, w + 10.0f);
        call.originY = rng->Chance(0.5) ? static_cast<float>(rng->Int(0, h)) : rng->Real(-10.0f, h + 10.0f);
    } else {
        // Scaled (negative included) and rotated by any angle.
        call.originX = rng->Chance(0.3) ? static_cast<float>(rng->Int(0, w)) : rng->Real(-0.2f * w, 1.2f * w);
        call.originY = rng->Chance(0.3) ? static_cast<float>(rng->Int(0, h)) : rng->Real(-0.2f * h, 1.2f * h);
        const bool rotate = kind >= 13;
        const bool scale = !rotate || rng->Chance(0.6);
        if (scale) {
            call.flags |= 0x400u;
            call.scaleX = Scale();
            call.scaleY = rng->Chance(0.5) ? call.scaleX : Scale();
            const int mirror = rng->Int(0, 19);
            if (mirror < 3) {
                call.scaleX = -call.scaleX;
                call.scaleY = -call.scaleY;
            } else if (mirror < 4) {
                (rng->Chance(0.5) ? call.scaleX : call.scaleY) *= -1.0f;
            }
        }
        if (rotate) {
            call.flags |= 0x800u;
            call.rotation = rng->Chance(0.1) ? static_cast<float>(rng->Int(-720, 720)) : rng->Real(-360.0f, 360.0f);
        }
    }
    static const uint32_t kBlends[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x10, 0x10, 0x10, 0x20, 0x20, 0x20, 0x20, 0x30, 0x1};
    call.flags |= rng->Pick(kBlends);
    const int tint = rng->Int(0, 9);
    call.color = tint < 4 ? 0xFFFFFFFFu : tint < 7 ? (0xFF000000u | (rng->Next() & 0xFFFFFFu))
                                                    : ((rng->Next() & 0xFFFFFFu) | (static_cast<uint32_t>(rng->Int(64, 254)) << 24));
    if (clipOn && rng->Chance(0.6)) {
        // Across an edge of the clip rectangle.
        call.x = (rng->Chance(0.5) ? clip[0] : clip[0] + clip[2]) + rng->Int(-60, 60);
        call.y = (rng->Chance(0.5) ? clip[1] : clip[1] + clip[3]) + rng->Int(-60, 60);
    } else {
        call.x = rng->Int(-64, kScreenWidth + 64);
        call.y = rng->Int(-64, kScreenHeight + 64);
    }
    call.clip = clipOn;
    call.clipX = clip[0];
    call.clipY = clip[1];
    call.clipW = clip[2];
    call.clipH = clip[3];
    call.linear = linear;
    return call;
}

bool ExactModelTest::Fits(const spritemodel::Image& image, const DrawCall& call) const {
    for (const spritemodel::Block& block : spritemodel::SplitIntoBlocks(image.width, image.height)) {
        const spritemodel::FloatQuad quad = spritemodel::TileCorners(block, call);
        for (int i = 0; i < 4; ++i) {
            if (!(std::abs(quad.x[i]) < kMaxExtent && std::abs(quad.y[i]) < kMaxExtent)) {
                return false;
            }
        }
    }
    return true;
}

void ExactModelTest::Draw(const LiveImage& image, const DrawCall& call, bool quarterTurn, bool reuse) {
    display->SetOrigin(call.originX, call.originY);
    display->SetScale(call.scaleX, call.scaleY);
    display->SetRotation(call.rotation);
    display->DrawImage(call.x, call.y, image.handle, call.flags, call.color);

    DrawRecord record;
    record.call = call;
    record.image = image.model;
    record.imageName = hostimages::Describe(image.recipe);
    record.handle = image.handle;
    record.reuse = reuse;
    record.quarterTurn = quarterTurn;
    model->Draw(*image.model, call, static_cast<int>(draws.size()));
    draws.push_back(record);

    const bool multiTile = image.Large();
    ++reach.draws;
    reach.reuse += reuse;
    reach.quarterTurns += quarterTurn;
    reach.multiTile += multiTile;
    reach.clippedScaled += call.clip && (call.flags & 0x400u);
    reach.linear += call.linear;
    reach.linearMultiTile += call.linear && multiTile;
    reach.rotated += (call.flags & 0x800u) && !quarterTurn;
    reach.far += std::abs(call.scaleX) >= 150.0f;
}

void ExactModelTest::ReleaseAndReuse(size_t index, const DrawCall& call, bool quarterTurn, bool drawFirst) {
    if (drawFirst) {
        Draw(images[index], call, quarterTurn, false);
    }
    const ImageRecipe old = images[index].recipe;
    Release(index);
    images.push_back(Create(RandomRecipe(old.width, old.height, old.format)));
    Draw(images.back(), call, quarterTurn, true);
}

void ExactModelTest::RunSequence(uint32_t seed, int frames) {
    rng = std::make_unique<Random>(seed);
    // Samples nearer an edge than the device under test can tell apart are
    // left unchecked (and counted as ambiguous).
    const double precision = std::max(spritemodel::kExactSamplePrecision, DevicePrecision());
    spritemodel::SetSamplePrecision(precision);
    model = std::make_unique<spritemodel::Frame>(kScreenWidth, kScreenHeight);
    model->SetRotatedClipMasked(kRotatedClipMasked);
    ASSERT_EQ(display->GetScreenWidth(), kScreenWidth);
    ASSERT_EQ(display->GetScreenHeight(), kScreenHeight);
    modelreport::MismatchReport report(seed);
    // A draw carried into the next frame: its image is released and remade
    // first thing, while its texture is still the one bound.
    struct Carried {
        int handle;
        DrawCall call;
        bool quarterTurn;
    };
    std::optional<Carried> carried;

    for (int frame = 0; frame < frames; ++frame) {
        Churn();
        ASSERT_EQ(display->BeginScreen(), S_OK);
        const uint32_t background = 0xFF000000u | (rng->Next() & 0xFFFFFFu);
        ASSERT_EQ(display->ClearScreen(background), S_OK);
        model->Clear(background);
        draws.clear();
        if (carried) {
            const auto it = std::find_if(images.begin(), images.end(),
                                         [&](const LiveImage& i) { return i.handle == carried->handle; });
            if (it != images.end()) {
                ReleaseAndReuse(static_cast<size_t>(it - images.begin()), carried->call, carried->quarterTurn, false);
            }
            carried.reset();
        }
        // The first frames reach every situation a known fault needs, so that
        // short runs (under the sanitizers) cover them too.
        SetLinear(frame == 0 || rng->Chance(0.3));
        RandomClip();
        SetClip(frame == 1 || rng->Chance(0.35));

        const int count = rng->Int(3, 8);
        const int reuseAt = frame == 0 || rng->Chance(0.35) ? rng->Int(0, count - 1) : -1;
        for (int i = 0; i < count; ++i) {
            if (rng->Chance(0.1)) {
                SetLinear(!linear);
            }
            if (rng->Chance(0.1)) {
                RandomClip();
                SetClip(clipOn);
            }
            if (rng->Chance(0.1)) {
                SetClip(!clipOn);
            }
            size_t index = PickImage();
            if (i == reuseAt && rng->Chance(0.8)) {
                // A single-tile image is the case where the new texture takes the
                // freed one's place exactly.
                for (size_t k = 0; k < images.size(); ++k) {
                    if (!images[k].Large()) {
                        index = k;
                    }
                }
            }
            // One tile magnified far beyond the screen, early on.
            const bool far = frame == 2 && i == 0;
            if (far) {
                for (size_t k = 0; k < images.size(); ++k) {
                    if (images[k].recipe.width <= 512 && images[k].recipe.height <= 512) {
                        index = k;
                    }
                }
            }
            bool quarterTurn = false;
            DrawCall call = RandomCall(images[index], &quarterTurn, far);
            for (int tries = 0; tries < 8 && !Fits(*images[index].model, call); ++tries) {
                call = RandomCall(images[index], &quarterTurn, far);
            }
            if (!Fits(*images[index].model, call)) {
                continue;
            }
            if (i == reuseAt) {
                ReleaseAndReuse(index, call, quarterTurn, true);
            } else {
                Draw(images[index], call, quarterTurn, false);
                if (i == count - 1 && rng->Chance(0.3)) {
                    carried = Carried{images[index].handle, call, quarterTurn};
                }
            }
        }
        ASSERT_EQ(display->EndScreen(), S_OK);

        int width = 0, height = 0, pitch = 0;
        const uint32_t* pixels = FramePixels(&width, &height, &pitch);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(width, kScreenWidth);
        ASSERT_EQ(height, kScreenHeight);
        report.CheckFrame(frame, *model, draws, pixels, pitch);
    }

    std::cout << "[ model    ] seed " << seed << ": " << frames << " frames, " << reach.draws << " draws ("
              << reach.reuse << " after a release, " << reach.quarterTurns << " quarter turns, " << reach.rotated
              << " rotated freely, " << reach.multiTile << " multi-tile, " << reach.clippedScaled
              << " clipped and scaled, " << reach.linear << " linear, " << reach.far << " far), " << report.Checked() << " pixels checked, "
              << report.Unchecked() << " ambiguous (within " << precision << " of an edge), " << report.Wrong()
              << " wrong\n";
    EXPECT_EQ(report.Wrong(), 0) << report.Text();
    // The model must check almost every pixel, or it proves nothing: all but
    // 1/200 of them on an exact device, all but 1/100 on a real one, whose
    // coarser precision leaves wider bands along edges unchecked (mostly
    // where a texel is magnified hundreds of times).
    const long long checkedPerUnchecked = DevicePrecision() > 0 ? 100 : 200;
    EXPECT_GT(report.Checked(), checkedPerUnchecked * report.Unchecked());
    // Every situation that a known fault needs is reached.
    EXPECT_GT(reach.reuse, 0);
    EXPECT_GT(reach.quarterTurns, 0);
    EXPECT_GT(reach.multiTile, 0);
    EXPECT_GT(reach.clippedScaled, 0);
    EXPECT_GT(reach.linearMultiTile, 0);
    EXPECT_GT(reach.rotated, 0);
    EXPECT_GT(reach.far, 0);
}

TEST_P(ExactModelTest, HostSequenceMatchesTheModel) {
    const int flagSeed = GTEST_FLAG_GET(random_seed);
    RunSequence(flagSeed != 0 ? static_cast<uint32_t>(flagSeed) : GetParam(), kFrames);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ExactModelTest, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<uint32_t>& seed) {
                             return "Seed" + std::to_string(seed.param);
                         });

}  // namespace
