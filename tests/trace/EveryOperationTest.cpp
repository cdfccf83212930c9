// A host that calls every operation of the interface (the reserved ones
// included), every buffer and window function and calls that fail, through
// the recording library; its trace must hold each call with the answer the
// host got, and replay with the same answers and frames.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <display/IDisplay.h>
#include <display/Trace.h>

#include "TraceTestSupport.h"
#include "trace/FrameHash.h"
#include "trace/TraceFormat.h"
#include "trace/TraceReader.h"
#include "trace/TraceWriter.h"

namespace {

struct Recording {
    void* library = nullptr;
    IDisplay* (*create)() = nullptr;
    void (*destroy)(IDisplay*) = nullptr;
    ImageBuffer* (*createImage)(int, int, int) = nullptr;
    void (*destroyImage)(ImageBuffer**) = nullptr;
    ImageBuffer* (*duplicateImage)(const ImageBuffer*) = nullptr;
    void (*clearImage)(ImageBuffer*) = nullptr;
    void (*bltImage)(ImageBuffer*, int, int, const ImageBuffer*) = nullptr;
    HWND (*offscreen)(int, int) = nullptr;
    HWND (*callback)(HostWindowPresentFn, void*) = nullptr;
    void (*destroyWindow)(HWND) = nullptr;
    int (*sample)() = nullptr;
    int (*begin)(const char*) = nullptr;
    int (*end)() = nullptr;

    template <typename T>
    void Get(const char* name, T& out) {
        out = reinterpret_cast<T>(dlsym(library, name));
        ASSERT_NE(out, nullptr) << name;
    }
    void Load() {
        // The recorder finds the real module where this says (the library is
        // loaded privately here, so nothing else would lead it there).
        setenv("DISPLAY_TRACE_MODULE", DISPLAY_LIBRARY_PATH, 1);
        library = dlopen(DISPLAY_TRACE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        Get("CreateDisplayDXD3D8", create);
        Get("DestroyDisplayDXD3D8", destroy);
        Get("CreateImage", createImage);
        Get("DestroyImage", destroyImage);
        Get("DuplicateImage", duplicateImage);
        Get("ClearImage", clearImage);
        Get("BltImage", bltImage);
        Get("HostWindowCreateOffscreen", offscreen);
        Get("HostWindowCreateCallback", callback);
        Get("HostWindowDestroy", destroyWindow);
        Get("fnQuorbel", sample);
        Get("DisplayTraceBegin", begin);
        Get("DisplayTraceEnd", end);
    }
};

// What the host saw, by slot: the answers the trace must hold.
struct Seen {
    std::set<int> slots;
    HRESULT nullWindow = 0, endAfterWindowGone = 0, drawNoScreen = 0;
    int badImage = -1, noImage = -1;
};

void Fill(ImageBuffer* b, uint32_t seed) {
    uint8_t* p = ImageBufferPixels(b);
    for (int32_t i = 0; i < b->nPitch * b->nHeight; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
}

void Present(void*, const uint32_t*, int, int, int) {}

// Calls every operation at least once, with calls that fail among them.
void Host(Recording& r, Seen& seen) {
    HWND window = r.offscreen(320, 240);
    HWND other = r.callback(&Present, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(r.sample(), 42);
    IDisplay* d = r.create();
    ASSERT_NE(d, nullptr);
    seen.drawNoScreen = d->FillRect(0, 0, 4, 4, 0xFFFFFFFF);  // no screen yet
    seen.nullWindow = d->CreateScreen(nullptr, 0);             // refused
    EXPECT_EQ(d->CreateScreenFlagged(window, 320), S_OK);
    EXPECT_EQ(d->IsScreenFlagged(), 1);
    EXPECT_EQ(d->GetScreenWidth(), 320);
    EXPECT_EQ(d->GetScreenHeight(), 320);
    EXPECT_EQ(d->Reserved5(), E_NOTIMPL);
    EXPECT_EQ(d->Reserved7(), E_NOTIMPL);

    // Buffers: the module's, duplicated, cleared, blitted; one the host made
    // itself with a wider pitch; pixels changed after the module read them.
    ImageBuffer* a = r.createImage(40, 30, IMAGEFORMAT_A8R8G8B8);
    ImageBuffer* b = r.createImage(16, 16, IMAGEFORMAT_A4R4G4B4);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    Fill(a, 1);
    Fill(b, 9);
    ImageBuffer* c = r.duplicateImage(a);
    r.clearImage(c);
    r.bltImage(c, 5, 5, a);
    EXPECT_EQ(r.createImage(0, 5, IMAGEFORMAT_A8R8G8B8), nullptr);
    alignas(4) static uint8_t own[sizeof(ImageBuffer) + 24 * 8];
    auto* mine = reinterpret_cast<ImageBuffer*>(own);
    *mine = ImageBuffer{8, 8, 24, IMAGEFORMAT_A1R5G5B5};
    Fill(mine, 3);
    const int imageA = d->CreateImageFromBuffer(a);
    const int imageB = d->CreateImageFromBuffer(b);
    const int imageC = d->CreateImageFromBuffer(c);
    const int imageMine = d->CreateImageFromBuffer(mine);
    const int blank = d->CreateBlankImage(600, 20, IMAGEFORMAT_A1R5G5B5);
    EXPECT_TRUE(imageA > 0 && imageB > 0 && imageC > 0 && blank > 0);
    d->CreateBlankImage(-5, 20, IMAGEFORMAT_A1R5G5B5);
    seen.noImage = d->CreateImageFromBuffer(nullptr);
    Fill(a, 77);  // written after the read: the update must carry the new pixels
    d->UpdateImage(blank, 3, 4, a);
    d->UpdateImage(imageA, 0, 0, a);
    EXPECT_EQ(d->GetImageWidth(blank), 600);
    EXPECT_EQ(d->GetImageHeight(imageA), 30);
    seen.badImage = d->GetImageWidth(9999);

    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(d->BeginScreen(), S_OK);
        EXPECT_EQ(d->ClearScreen(0xFF102030 + frame), S_OK);
        d->SetOrigin(20.0f, 15.0f);
        d->SetScale(1.5f, 0.75f);
        d->SetRotation(12.5f * static_cast<float>(frame));
        d->SetLinearFilter(frame == 1);
        d->DrawImage(60, 60, imageA, DRAWFLAG_SCALE | DRAWFLAG_ROTATE, 0xFFFFFFFF);
        d->SetOrigin(0.0f, 0.0f);
        d->DrawImage(150, 20, imageB, DRAWFLAG_ADDITIVE, 0xFF80FF80);
        d->DrawImage(200, 40, imageC, DRAWFLAG_OPAQUE, 0xFFFFFFFF);
        d->DrawImage(10, 200, imageMine, 0, 0xFFFFFFFF);
        d->DrawImage(0, 300, blank, 0, 0xFFFFFFFF);
        d->DrawImage(0, 0, 12345, 0, 0xFFFFFFFF);  // names no image
        d->SetClipRect(10, 10, 200, 150);
        EXPECT_TRUE(d->EnableClip(true));
        EXPECT_TRUE(d->IsClipEnabled());
        int x = 0, y = 0, w = 0;
        d->GetClipRect(&x, &y, &w, nullptr);
        EXPECT_EQ(w, 200);
        EXPECT_EQ(d->DrawPoint(30, 30, 0xFFFF0000), S_OK);
        EXPECT_EQ(d->DrawLine(0, 0, 100, 80 + frame, 0xFF00FF00), S_OK);
        const float triangle[] = {100, 100, 180, 110, 120, 170};
        const D3DCOLOR colour = 0xC0FFFF00;
        EXPECT_EQ(d->DrawPolygon(3, triangle, colour), S_OK);
        EXPECT_EQ(d->FillPolygon(3, triangle, 0x8000FFFF), S_OK);
        EXPECT_NE(d->FillPolygon(0, triangle, 0x8000FFFF), S_OK);  // refused
        EXPECT_NE(d->DrawPolygon(11, triangle, colour), S_OK);     // refused
        EXPECT_EQ(d->FillRect(200, 200, 50, 30, 0x80FF00FF), S_OK);
        EXPECT_EQ(d->DrawRect(198, 198, 54, 34, 0xFFFFFFFF), S_OK);
        d->EnableClip(false);
        EXPECT_EQ(d->SetTextColor(2, 0xFFFF8000), frame == 0 ? 0xFFFFFFFFu : 0xFFFF8000u);
        EXPECT_EQ(d->GetTextColor(2), 0xFFFF8000u);
        EXPECT_EQ(d->SetFontFamily(frame % 2), frame == 0 ? 0 : (frame - 1) % 2);
        d->DrawString(10, 250, "\xc4\xe3\xba\xc3 trace", 0xFFFFFFFF, 16);
        d->DrawString(10, 270, nullptr, 0xFFFFFFFF, 16);
        d->DrawTextBox(150, 250, 160, 60, "A box of words that wraps", 12, 2, 0xFFC0C0FF, TEXT_HCENTER);
        d->DrawMarkupBox(150, 280, 160, 40, "~C2Colour ~F1font~F0 ~~", 12, 1, TEXT_RIGHT | TEXT_BOTTOM);
        char plain[64];
        d->ParseMarkup("~C1red~C0 plain", plain);
        EXPECT_STREQ(plain, "red plain");
        d->ParseMarkup("~C1red", nullptr);
        int mw = 0, mh = 0;
        EXPECT_GT(d->MeasureText("measure me", 16, 2, &mw, &mh), 0);
        d->MeasureText("only width", 12, 0, &mw, nullptr);
        EXPECT_GT(d->WrapText("wrap this text please", 40, 12, 1), 0);
        EXPECT_EQ(d->Reserved21(1, 2, 3, 4), S_OK);
        EXPECT_EQ(d->Reserved22(5, 6, 7, 8), S_OK);
        d->Reserved28(9);
        d->Reserved44(1, 2, 3);
        EXPECT_EQ(d->Reserved45(1, 2, 3, 4), S_OK);
        EXPECT_EQ(d->Reserved46(1, 2, 3), S_OK);
        EXPECT_EQ(d->EndScreen(), S_OK);
    }
    d->ReleaseImage(imageC);
    d->ReleaseImage(imageC);  // already free
    r.destroyImage(&c);
    ImageBuffer* none = nullptr;
    r.destroyImage(&none);
    r.destroyImage(nullptr);

    // The window goes first: the frame after it fails.
    r.destroyWindow(window);
    d->BeginScreen();
    seen.endAfterWindowGone = d->EndScreen();
    EXPECT_EQ(d->CloseScreen(), S_OK);
    // A second screen on the callback window, then shut down.
    EXPECT_EQ(d->CreateScreen(other, 0), S_OK);
    EXPECT_EQ(d->IsScreenFlagged(), 0);
    d->BeginScreen();
    d->ClearScreen(0xFF000000);
    d->DrawImage(0, 0, imageA, 0, 0xFFFFFFFF);  // freed by CloseScreen
    EXPECT_EQ(d->EndScreen(), S_OK);
    d->CloseScreen();
    r.destroy(d);
    r.destroy(nullptr);
    r.destroyImage(&a);
    r.destroyImage(&b);
    r.destroyWindow(other);
}

TEST(TraceEveryOperation, RecordsEachCallAndReplaysWithTheSameAnswers) {
    Recording r;
    r.Load();
    const std::string path = TempPath("every.trace");
    ASSERT_EQ(r.begin(path.c_str()), 1);
    Seen seen;
    Host(r, seen);
    ASSERT_EQ(r.end(), 1);
    EXPECT_EQ(r.end(), 0);  // nothing in progress
    EXPECT_NE(seen.nullWindow, S_OK);
    EXPECT_NE(seen.endAfterWindowGone, S_OK);
    EXPECT_EQ(seen.badImage, 0);
    EXPECT_EQ(seen.noImage, 0);

    // Every slot is in the trace, with the answers the host got.
    trace::TraceReader reader;
    ASSERT_TRUE(reader.OpenFile(path));
    trace::Event e;
    std::set<int> slots;
    int frames = 0, hashed = 0, createScreens = 0, buffersPixels = 0;
    bool sawOwnPitch = false;
    trace::TraceReader::Status status;
    while ((status = reader.Next(e)) == trace::TraceReader::kEvent) {
        if (e.kind <= trace::kOpLast) slots.insert(e.kind);
        if (e.kind == 3 && createScreens++ == 0) {
            EXPECT_EQ(e.v[0], 0u);  // the null window
            EXPECT_EQ(e.I(2), seen.nullWindow);
        }
        if (e.kind == 33 && e.I(2) == 4) {
            EXPECT_EQ(e.I(5), seen.drawNoScreen);
        }
        if (e.kind == trace::kFrame) {
            ++frames;
            hashed += e.v[2] != 0;
        }
        if (e.kind == trace::kBufferPixels) {
            ++buffersPixels;
            sawOwnPitch = sawOwnPitch || e.I(3) == 24;
        }
    }
    ASSERT_EQ(status, trace::TraceReader::kEnd) << reader.Error();
    EXPECT_TRUE(reader.Complete());
    for (int slot = 0; slot < trace::kOpCount; ++slot) EXPECT_TRUE(slots.count(slot)) << trace::kOps[slot].name;
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(hashed, 4);  // the callback window's frame is read back too; the gone window's is not
    EXPECT_TRUE(sawOwnPitch);
    // Pixels only where the module read them and the trace did not hold them:
    // a (duplicated), b, the host's own buffer, and a again after the host wrote it.
    EXPECT_EQ(buffersPixels, 4);

    // Replayed by the tool in a fresh process: the same answers and frames.
    const ReplayRun run = RunReplay(path, "--check");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("every operation answered as recorded"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("all equal to the recording"), std::string::npos) << run.output;
    std::remove(path.c_str());
}

// A present callback that calls back in: it notes the hash of each frame it
// is shown, and at chosen presents ends the trace or destroys its window.
struct CallingBack {
    Recording* r = nullptr;
    HWND window = nullptr;
    int presents = 0, endAt = -1, destroyAt = -1;
    std::vector<uint64_t> hashes;
};

void PresentAndCallBack(void* user, const uint32_t* pixels, int width, int height, int pitch) {
    auto& c = *static_cast<CallingBack*>(user);
    ++c.presents;
    c.hashes.push_back(trace::FrameHash(pixels, width, height, pitch));
    if (c.presents == c.endAt) {
        EXPECT_EQ(c.r->end(), 1);
    }
    if (c.presents == c.destroyAt) c.r->destroyWindow(c.window);
}

struct FrameSeen {
    uint32_t presented, hashed;
    uint64_t hash;
};

std::vector<FrameSeen> FramesOf(const std::string& path) {
    trace::TraceReader reader;
    EXPECT_TRUE(reader.OpenFile(path));
    trace::Event e;
    std::vector<FrameSeen> frames;
    trace::TraceReader::Status status;
    while ((status = reader.Next(e)) == trace::TraceReader::kEvent) {
        if (e.kind == trace::kFrame) frames.push_back({e.v[1], e.v[2], e.hash});
    }
    EXPECT_EQ(status, trace::TraceReader::kEnd) << reader.Error();
    EXPECT_TRUE(reader.Complete());
    return frames;
}

// Frames are hashed after the host's call returns: the trace must still hold
// the hash of exactly the frame the window showed, and stay whole when the
// trace ends, or the window goes, inside a present.
TEST(TraceRecorder, HashesTheShownFrameWhenThePresentCallsBackIn) {
    Recording r;
    r.Load();
    const std::string first = TempPath("callback-1.trace"), second = TempPath("callback-2.trace");
    CallingBack c;
    c.r = &r;
    c.endAt = 2;     // the first trace ends inside the second present
    c.destroyAt = 5; // the window goes inside the fifth
    ASSERT_EQ(r.begin(first.c_str()), 1);
    c.window = r.callback(&PresentAndCallBack, &c);
    IDisplay* d = r.create();
    ASSERT_TRUE(c.window != nullptr && d != nullptr);
    ASSERT_EQ(d->CreateScreen(c.window, 0), S_OK);
    std::vector<HRESULT> ends;
    for (int frame = 1; frame <= 6; ++frame) {
        if (frame == 4) {
            ASSERT_EQ(r.begin(second.c_str()), 1);
        }
        d->BeginScreen();
        d->ClearScreen(0xFF000000u + static_cast<uint32_t>(frame) * 0x10203u);
        d->FillRect(frame * 7, frame * 5, 40, 30, 0xFFFFFFFFu - static_cast<uint32_t>(frame));
        ends.push_back(d->EndScreen());
    }
    ASSERT_EQ(r.end(), 1);
    d->CloseScreen();
    r.destroy(d);
    ASSERT_EQ(c.presents, 5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(ends[k], S_OK) << "frame " << k + 1;
    EXPECT_NE(ends[5], S_OK);  // its window is gone

    // The first trace: frame 1 only (the second ended the trace before it returned).
    const std::vector<FrameSeen> one = FramesOf(first);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].hashed, 1u);
    EXPECT_EQ(one[0].hash, c.hashes[0]);
    // The second: frame 4 read back; 5 shown but its window gone, so not
    // read back; 6 not shown.
    const std::vector<FrameSeen> two = FramesOf(second);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0].presented + two[0].hashed, 2u);
    EXPECT_EQ(two[0].hash, c.hashes[3]);
    EXPECT_NE(c.hashes[3], c.hashes[0]);
    EXPECT_EQ(two[1].presented, 1u);
    EXPECT_EQ(two[1].hashed, 0u);
    EXPECT_EQ(two[2].presented + two[2].hashed, 0u);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

}  // namespace

namespace {

// A trace no recorder writes (an image made from a buffer the trace never
// gave) stops the replay with the place of the event, and status 2.
TEST(TraceReplay, StopsAtAnEventNoRecordingHolds) {
    const std::string path = TempPath("hostile.trace");
    {
        trace::TraceWriter w;
        std::string error;
        ASSERT_TRUE(w.Open(path, "recorder=test\n", error)) << error;
        w.U8(trace::kDisplayCreate);
        w.U32(1);
        w.U8(trace::kDisplaySelect);
        w.U32(1);
        w.U8(11);  // CreateImageFromBuffer
        w.U32(7);
        w.I32(1);
        w.Close(0);
    }
    const ReplayRun run = RunReplay(path, "--check");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("chunk 1 at byte"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("buffer 7 is used before the trace makes it"), std::string::npos) << run.output;
    std::remove(path.c_str());
}

}  // namespace
