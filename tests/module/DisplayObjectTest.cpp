// The display object: factory, screen set-up, fixed answers, screen close.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "ModuleFixture.h"
#include "device/DeviceState.h"
#include "display/CDisplayDXD3D8.h"

namespace {

using d3d8test::Op;

struct WindowDeleter {
    void operator()(HostWindow* window) const { HostWindowDestroy(window); }
};
using WindowPtr = std::unique_ptr<HostWindow, WindowDeleter>;

TEST(DisplayFactory, NewObjectStartsWithItsDefaults) {
    d3d8test::Reset();
    IDisplay* display = CreateDisplayDXD3D8();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(g_Display, display);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(display->GetTextColor(i), 0xFFFFFFFFu) << i;
    }
    EXPECT_EQ(display->SetFontFamily(0), 0);
    int x = -1, y = -1, w = -1, h = -1;
    display->SetClipRect(5, 6, 7, 8);
    display->EnableClip(true);
    DestroyDisplayDXD3D8(display);
    EXPECT_EQ(g_Display, nullptr);

    // A new object starts with the clip state reset.
    display = CreateDisplayDXD3D8();
    display->GetClipRect(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(display->IsClipEnabled());
    EXPECT_EQ(display->IsScreenFlagged(), 0);
    DestroyDisplayDXD3D8(nullptr);  // does nothing, g_Display unchanged
    EXPECT_EQ(g_Display, display);
    DestroyDisplayDXD3D8(display);  // never opened a screen: still fine
}

TEST(DisplayFactory, SampleExports) {
    EXPECT_EQ(fnQuorbel(), 42);
    EXPECT_EQ(nQuorbel, 0);
    CQuorbel a;
    CQuorbel b;
    EXPECT_EQ(&(a = b), &a);
}

TEST(DisplayFactory, ReservedOperationsGiveFixedAnswers) {
    IDisplay* display = CreateDisplayDXD3D8();
    EXPECT_EQ(display->Reserved5(), E_NOTIMPL);
    EXPECT_EQ(display->Reserved7(), E_NOTIMPL);
    EXPECT_EQ(display->Reserved21(1, 2, 3, 4), S_OK);
    EXPECT_EQ(display->Reserved22(1, 2, 3, 4), S_OK);
    EXPECT_EQ(display->Reserved45(1, 2, 3, 4), S_OK);
    EXPECT_EQ(display->Reserved46(1, 2, 3), S_OK);
    display->Reserved28(1);
    display->Reserved44(1, 2, 3);
    EXPECT_EQ(display->IDisplay::BeginScreen(), S_OK);  // the interface's own version
    DestroyDisplayDXD3D8(display);
}

TEST(DisplayScreen, SizeCodesSetTheBackBuffer) {
    struct Case { int code; int width, height; };
    const Case cases[] = {{0, 640, 480}, {1, 800, 600}, {2, 1024, 768}, {300, 300, 300}, {3, 3, 3}};
    d3d8test::Reset();
    WindowPtr window(HostWindowCreateOffscreen(64, 64));
    for (const Case& c : cases) {
        IDisplay* display = CreateDisplayDXD3D8();
        ASSERT_EQ(display->CreateScreen(window.get(), c.code), S_OK) << c.code;
        EXPECT_EQ(display->GetScreenWidth(), c.width);
        EXPECT_EQ(display->GetScreenHeight(), c.height);
        const D3DPRESENT_PARAMETERS p = d3d8test::GetPresentParameters(g_Device);
        EXPECT_EQ(p.BackBufferWidth, static_cast<UINT>(c.width));
        EXPECT_EQ(p.BackBufferHeight, static_cast<UINT>(c.height));
        ASSERT_EQ(display->BeginScreen(), S_OK);
        ASSERT_EQ(display->ClearScreen(0xFF102030), S_OK);
        ASSERT_EQ(display->EndScreen(), S_OK);
        int w = 0, h = 0, pitch = 0;
        const uint32_t* pixels = HostWindowPixels(window.get(), &w, &h, &pitch);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(pixels[(h - 1) * (pitch / 4) + (w - 1)] & 0xFFFFFF, 0x102030u);
        EXPECT_EQ(display->CloseScreen(), S_OK);
        DestroyDisplayDXD3D8(display);
    }
}

TEST(DisplayScreen, InvalidWindowOrSizeIsRefusedAndStillOpensFonts) {
    d3d8test::Reset();
    WindowPtr window(HostWindowCreateOffscreen(64, 64));
    IDisplay* display = CreateDisplayDXD3D8();
    ASSERT_EQ(display->CreateScreen(window.get(), 1), S_OK);
    EXPECT_EQ(display->CreateScreen(nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(display->CreateScreenFlagged(window.get(), -5), E_INVALIDARG);
    // Nothing was stored by the refused calls.
    EXPECT_EQ(display->GetScreenWidth(), 800);
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
}

TEST(DisplayScreen, FlaggedScreenIsReportedAndSetUpIdentically) {
    d3d8test::Reset();
    WindowPtr window(HostWindowCreateOffscreen(64, 64));
    std::vector<std::vector<d3d8test::Call>> runs;
    for (bool flagged : {false, true}) {
        IDisplay* display = CreateDisplayDXD3D8();
        d3d8test::ClearCalls();
        d3d8test::StartRecording();
        ASSERT_EQ(flagged ? display->CreateScreenFlagged(window.get(), 0) : display->CreateScreen(window.get(), 0), S_OK);
        d3d8test::StopRecording();
        EXPECT_EQ(display->IsScreenFlagged(), flagged ? 1 : 0);
        runs.push_back(d3d8test::Calls());
        display->CloseScreen();
        DestroyDisplayDXD3D8(display);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_EQ(runs[0][i].op, runs[1][i].op) << i;
        EXPECT_EQ(std::memcmp(runs[0][i].arg, runs[1][i].arg, sizeof runs[0][i].arg), 0) << i;
    }
    d3d8test::ClearCalls();
}

TEST(DisplayScreen, CloseReleasesTheDeviceAndLaterFramesFail) {
    d3d8test::Reset();
    WindowPtr window(HostWindowCreateOffscreen(64, 64));
    IDisplay* display = CreateDisplayDXD3D8();
    ASSERT_EQ(display->CreateScreen(window.get(), 0), S_OK);
    EXPECT_EQ(d3d8test::LiveDevices(), 1);
    EXPECT_EQ(display->CloseScreen(), S_OK);
    EXPECT_EQ(g_Device, nullptr);
    EXPECT_EQ(g_D3D, nullptr);
    EXPECT_EQ(d3d8test::LiveDevices(), 0);
    EXPECT_EQ(d3d8test::LiveDirect3DObjects(), 0);
    EXPECT_EQ(display->BeginScreen(), E_FAIL);
    EXPECT_EQ(display->ClearScreen(0), E_FAIL);
    EXPECT_EQ(display->EndScreen(), E_FAIL);
    EXPECT_EQ(display->FillRect(0, 0, 4, 4, 0xFFFFFFFF), E_FAIL);
    EXPECT_EQ(display->CloseScreen(), S_OK);  // twice is fine
    EXPECT_EQ(display->GetImageWidth(1), 0);
    display->DrawImage(0, 0, 1, 0, 0xFFFFFFFF);
    EXPECT_EQ(display->CreateScreen(window.get(), 0), S_OK);  // and it opens again
    display->CloseScreen();
    DestroyDisplayDXD3D8(display);
}

TEST(DisplayScreen, SecondCreateScreenReplacesTheDevice) {
    d3d8test::Reset();
    WindowPtr window(HostWindowCreateOffscreen(64, 64));
    IDisplay* display = CreateDisplayDXD3D8();
    ASSERT_EQ(display->CreateScreen(window.get(), 0), S_OK);
    const int image = display->CreateBlankImage(600, 20, IMAGEFORMAT_A8R8G8B8);
    ASSERT_EQ(display->GetImageWidth(image), 600);
    ASSERT_EQ(display->CreateScreen(window.get(), 2), S_OK);
    // Nothing of the old device survives: its images are gone with it.
    EXPECT_EQ(display->GetImageWidth(image), 0);
    EXPECT_EQ(d3d8test::LiveDevices(), 1);
    EXPECT_EQ(d3d8test::LiveDirect3DObjects(), 1);
    EXPECT_EQ(display->GetScreenWidth(), 1024);
    display->CloseScreen();
    EXPECT_EQ(d3d8test::LiveDevices(), 0);
    DestroyDisplayDXD3D8(display);
}

// A screen size the device refuses, asked for over a working screen: the
// call fails, and the working screen stays with its size, device, images
// and glyph pages. No size is reported without a screen behind it.
TEST(DisplayScreen, ARefusedCreateScreenLeavesTheWorkingScreen) {
    d3d8test::Reset();
    WindowPtr window(HostWindowCreateOffscreen(64, 64));
    IDisplay* display = CreateDisplayDXD3D8();
    ASSERT_EQ(display->CreateScreen(window.get(), SCREEN_800x600), S_OK);
    ImageBuffer* red = CreateImage(16, 16, IMAGEFORMAT_A8R8G8B8);
    std::memset(ImageBufferPixels(red), 0xFF, static_cast<size_t>(red->nPitch) * 16);
    for (int i = 0; i < 16 * 16; ++i) {
        ImageBufferPixels(red)[i * 4] = 0;  // blue off
        ImageBufferPixels(red)[i * 4 + 1] = 0;  // green off
    }
    const int image = display->CreateImageFromBuffer(red);
    DestroyImage(&red);
    ASSERT_NE(image, 0);
    IDirect3DDevice8* const working = g_Device;
    for (const int code : {20000, 16385, INT_MAX}) {
        EXPECT_EQ(display->CreateScreen(window.get(), code), E_FAIL) << code;
        EXPECT_EQ(g_Device, working) << code;
        EXPECT_EQ(d3d8test::LiveDevices(), 1) << code;
        EXPECT_EQ(display->GetScreenWidth(), 800) << code;
        EXPECT_EQ(display->GetScreenHeight(), 600) << code;
        EXPECT_EQ(display->GetImageWidth(image), 16) << code;
        // It still draws and presents an 800 x 600 frame with the image in it.
        ASSERT_EQ(display->BeginScreen(), S_OK) << code;
        ASSERT_EQ(display->ClearScreen(0xFF000000), S_OK);
        display->DrawImage(0, 0, image, 0, 0xFFFFFFFF);
        ASSERT_EQ(display->EndScreen(), S_OK) << code;
        int w = 0, h = 0, pitch = 0;
        const uint32_t* pixels = HostWindowPixels(window.get(), &w, &h, &pitch);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u) << code;
    }
    display->CloseScreen();
    EXPECT_EQ(display->GetScreenWidth(), 0);
    EXPECT_EQ(display->GetScreenHeight(), 0);
    // A first screen refused reports no size either.
    EXPECT_EQ(display->CreateScreen(window.get(), INT_MAX), E_FAIL);
    EXPECT_EQ(display->GetScreenWidth(), 0);
    EXPECT_EQ(display->GetScreenHeight(), 0);
    EXPECT_EQ(d3d8test::LiveDevices(), 0);
    EXPECT_EQ(d3d8test::LiveDirect3DObjects(), 0);
    DestroyDisplayDXD3D8(display);
}

// Draws between EndScreen and the next BeginScreen (and before the first)
// are refused: the primitives answer E_FAIL, nothing reaches the device, and
// nothing shows in a later frame. Clearing stays allowed outside a frame, as
// Direct3D 8 allows it.
TEST_F(DisplayTest, DrawsOutsideAFrameAreRefusedAndNeverShow) {
    ImageBuffer* white = CreateImage(8, 8, IMAGEFORMAT_A8R8G8B8);
    std::memset(ImageBufferPixels(white), 0xFF, static_cast<size_t>(white->nPitch) * 8);
    const int image = display->CreateImageFromBuffer(white);
    DestroyImage(&white);
    ASSERT_NE(image, 0);
    const float triangle[] = {40, 0, 60, 0, 60, 20};
    const uint32_t color = 0xFFFFFFFF;
    auto drawEverything = [&]() {
        EXPECT_EQ(display->DrawPoint(1, 1, color), E_FAIL);
        EXPECT_EQ(display->DrawLine(0, 3, 20, 3, color), E_FAIL);
        EXPECT_EQ(display->DrawPolygon(3, triangle, color), E_FAIL);
        EXPECT_EQ(display->FillPolygon(3, triangle, color), E_FAIL);
        EXPECT_EQ(display->FillRect(0, 10, 20, 20, color), E_FAIL);
        EXPECT_EQ(display->DrawRect(0, 40, 20, 20, color), E_FAIL);
        display->DrawImage(30, 30, image, 0, color);
        display->DrawString(0, 70, "Aa", color, 12);
        display->DrawTextBox(0, 90, 100, 20, "Aa", 12, 0, color, 0);
    };
    d3d8test::StartRecording();
    drawEverything();  // before the first frame
    ASSERT_EQ(display->BeginScreen(), S_OK);
    ASSERT_EQ(display->ClearScreen(0xFF000000), S_OK);
    Present();
    drawEverything();  // after it
    EXPECT_TRUE(CallsOf(Op::DrawPrimitiveUP).empty());
    d3d8test::StopRecording();

    // Two frames without a clear: neither shows anything drawn outside them.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(display->BeginScreen(), S_OK);
        Present();
        EXPECT_EQ(CountPixels(0, 0, 120, 120, 0xFFFFFF), 0) << frame;
    }

    // Inside a frame the same calls draw.
    ASSERT_EQ(display->BeginScreen(), S_OK);
    EXPECT_EQ(display->FillRect(0, 10, 20, 20, color), S_OK);
    Present();
    EXPECT_EQ(Pixel(5, 15), 0xFFFFFFu);

    // A clear before BeginScreen is the usual way to start a frame.
    EXPECT_EQ(display->ClearScreen(0xFF112233), S_OK);
    ASSERT_EQ(display->BeginScreen(), S_OK);
    Present();
    EXPECT_EQ(Pixel(5, 15), 0x112233u);
}

TEST_F(DisplayTest, FrameClearsAndPresents) {
    ASSERT_EQ(display->BeginScreen(), S_OK);
    ASSERT_EQ(display->ClearScreen(0xFF336699), S_OK);
    Present();
    EXPECT_EQ(Pixel(0, 0), 0x336699u);
    EXPECT_EQ(Pixel(799, 599), 0x336699u);
    EXPECT_EQ(HostWindowPresentCount(window), 1u);
    // BeginScene inside a scene is refused by the device and reported as a failure.
    ASSERT_EQ(display->BeginScreen(), S_OK);
    EXPECT_EQ(display->BeginScreen(), E_FAIL);
    Present();
}

}  // namespace
