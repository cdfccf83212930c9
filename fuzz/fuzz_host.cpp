// Fuzz target that acts as a host: the input is decoded into a sequence of
// host calls (every IDisplay operation, reserved ones included, the five
// buffer functions and the window functions) with extreme and invalid
// arguments, lost devices, failed device calls and failed allocations.
// Checked as it goes:
//   - nothing crashes, leaks or overflows (the sanitizers);
//   - every image handle held answers its size;
//   - a presented frame has the screen's size;
//   - a frame drawn after recovering from an injected fault equals the same
//     frame drawn before the fault.
// Input: one byte per operation (its number modulo the count), followed by
// the bytes of its arguments; see the seed corpus in fuzz/corpus/fuzz_host.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <display/HostWindow.h>
#include <display/IDisplay.h>
#include <display/ImageBuffer.h>

#include "FailingAlloc.h"
#include "device/DeviceState.h"
#include "device/DrawState.h"
#include "platform/d3d8/d3d8_testing.h"

namespace {

// Reads the input; past its end every read gives zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(Byte()) << (8 * i);
        }
        return v;
    }
    // An int: small values mostly, and the ends of the range now and then.
    int Int() {
        const uint8_t kind = Byte();
        switch (kind % 8) {
            case 0: return INT_MIN;
            case 1: return INT_MAX;
            case 2: return static_cast<int>(U32());
            case 3: return -static_cast<int>(Byte());
            default: return static_cast<int>(Byte()) * (kind >> 3 & 7) + static_cast<int>(Byte());
        }
    }
    // A size that stays cheap: 0..1100, or a few extremes.
    int Size() {
        const uint8_t kind = Byte();
        switch (kind % 16) {
            case 0: return INT_MAX;
            case 1: return -1;
            case 2: return INT_MIN;
            case 3: return 20000;
            default: return (static_cast<int>(Byte()) << 2 | (kind >> 6)) + (kind & 1 ? 513 : 0);
        }
    }
    float Float() {
        const uint8_t kind = Byte();
        switch (kind % 10) {
            case 0: return NAN;
            case 1: return INFINITY;
            case 2: return -1e30f;
            case 3: {
                const uint32_t bits = U32();
                float f;
                std::memcpy(&f, &bits, sizeof f);
                return f;
            }
            default: return static_cast<float>(static_cast<int8_t>(Byte())) * 0.25f * static_cast<float>(kind >> 4);
        }
    }
    std::string Text() {
        const failalloc::Suspend harness;
        const size_t length = Byte() % 48;
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            const char c = static_cast<char>(Byte());
            text.push_back(c == 0 ? ' ' : c);
        }
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct Held {
    int handle;
    int width, height;
};

void Fail(const char* what);

// A callback window's present: it is handed a frame of the screen's size.
void CheckFrame(void*, const uint32_t* pixels, int width, int height, int pitch) {
    if (pixels == nullptr || width != g_ScreenWidth || height != g_ScreenHeight || pitch < width * 4) {
        Fail("a callback window was handed a frame not of the screen's size");
    }
}

// Screen size codes: the presets, small squares and refused ones.
int SizeCode(uint8_t b) {
    static const int codes[] = {SCREEN_640x480, SCREEN_800x600, SCREEN_1024x768, 1, 64, 200, 0, -5, 16385,
                                INT_MAX};
    return codes[b % (sizeof codes / sizeof codes[0])];
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_host: invariant broken: %s\n", what);
    std::abort();
}

class Host {
public:
    Host() {
        d3d8test::Reset();
        ResetDrawState();
        m_window = HostWindowCreateOffscreen(64, 64);
        m_display = CreateDisplayDXD3D8();
        for (int i = 0; i < 2; ++i) {
            m_buffers.push_back(CreateImage(40 + i * 500, 30 + i * 7, i == 0 ? IMAGEFORMAT_A4R4G4B4 : IMAGEFORMAT_A8R8G8B8));
        }
    }
    ~Host() {
        failalloc::Disarm();
        if (m_display != nullptr) {
            m_display->CloseScreen();
            DestroyDisplayDXD3D8(m_display);
        }
        for (ImageBuffer*& buffer : m_buffers) {
            DestroyImage(&buffer);
        }
        DestroyImage(&m_fixed);
        for (HWND window : m_windows) {
            HostWindowDestroy(window);
        }
        HostWindowDestroy(m_window);
        ResetDrawState();
        d3d8test::Reset();
    }

    void Step(Input& in);

private:
    static void ResetDrawState() {
        SetOrigin(0.0f, 0.0f);
        SetScale(1.0f, 1.0f);
        SetRotation(0.0f);
        SetClipRect(0, 0, 0, 0);
        EnableClip(false);
    }
    ImageBuffer* Buffer(uint8_t b) { return m_buffers.empty() ? nullptr : m_buffers[b % m_buffers.size()]; }
    int Image(uint8_t b) {
        if (b % 8 == 0 || m_images.empty()) {
            return static_cast<int>(static_cast<int8_t>(b));  // any handle, valid or not
        }
        return m_images[b % m_images.size()].handle;
    }
    void Hold(int handle, int width, int height) {
        const failalloc::Suspend harness;
        // An image is made whole or refused: never without a screen or pixels.
        if (handle != 0 && (g_Device == nullptr || width < 1 || height < 1)) {
            Fail("an image that cannot hold pixels was handed out");
        }
        if (handle != 0) {
            for (Held& held : m_images) {
                if (held.handle == handle) {
                    Fail("a live handle was given out again");
                }
            }
            m_images.push_back({handle, width, height});
        }
    }
    void Forget(int handle) {
        const failalloc::Suspend harness;
        for (size_t i = 0; i < m_images.size(); ++i) {
            if (m_images[i].handle == handle) {
                m_images.erase(m_images.begin() + static_cast<long>(i));
                return;
            }
        }
    }
    void CheckImages() {
        for (const Held& held : m_images) {
            if (m_display->GetImageWidth(held.handle) != held.width ||
                m_display->GetImageHeight(held.handle) != held.height) {
                Fail("a held image does not answer its size");
            }
        }
    }
    // A frame that reached the window (an EndScreen that recovered a lost
    // device answers S_OK without presenting).
    void CheckPresented(unsigned countBefore) {
        if (HostWindowPresentCount(m_window) == countBefore) {
            return;
        }
        int width = 0, height = 0, pitch = 0;
        if (HostWindowPixels(m_window, &width, &height, &pitch) == nullptr || width != g_ScreenWidth ||
            height != g_ScreenHeight || pitch != width * 4) {
            std::fprintf(stderr, "fuzz_host: frame %d x %d, screen %d x %d\n", width, height, g_ScreenWidth,
                         g_ScreenHeight);
            Fail("a presented frame does not have the screen's size");
        }
    }
    // A fixed frame, drawn with the draw state as it stands.
    HRESULT DrawFixedFrame() {
        m_display->BeginScreen();
        m_display->ClearScreen(0xFF102030u);
        const int image = m_display->CreateImageFromBuffer(m_fixed);
        m_display->DrawImage(3, 5, image, DRAWFLAG_ROTATE | DRAWFLAG_SCALE, 0xFFC0FFC0u);
        m_display->DrawString(2, 2, "Ab\xb0\xa1~", 0xFFFFFFFFu, 12);
        m_display->DrawMarkupBox(0, 20, 60, 40, "~C1x~F1y z", 16, 1, TEXT_HCENTER);
        m_display->FillRect(10, 10, 30, 7, 0x80FF0000u);
        m_display->DrawLine(0, 63, 63, 0, 0xFF00FF00u);
        m_display->ReleaseImage(image);
        return m_display->EndScreen();
    }
    // Draws the fixed frame until one reaches the window (a lost device
    // takes a few frames to come back); false when none did.
    bool PresentFixedFrame() {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const unsigned before = HostWindowPresentCount(m_window);
            if (DrawFixedFrame() == S_OK && HostWindowPresentCount(m_window) == before + 1) {
                return true;
            }
        }
        return false;
    }
    std::vector<uint32_t> Presented() const {
        const failalloc::Suspend harness;
        int width = 0, height = 0, pitch = 0;
        const uint32_t* pixels = HostWindowPixels(m_window, &width, &height, &pitch);
        return pixels != nullptr ? std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(height) * (pitch / 4))
                                 : std::vector<uint32_t>{};
    }
    void RecoveryCheck(Input& in);

    IDisplay* m_display = nullptr;
    HWND m_window = nullptr;
    std::vector<HWND> m_windows;  // more windows the host made
    std::vector<Held> m_images;
    std::vector<ImageBuffer*> m_buffers;
    ImageBuffer* m_fixed = nullptr;
    bool m_screen = false;  // a screen is open: a CreateScreen succeeded and was not closed since
};

// The frame drawn before a fault and after recovering from it are the same.
void Host::RecoveryCheck(Input& in) {
    // The frame before is drawn without faults: this check injects its own.
    failalloc::Disarm();
    d3d8test::ClearFaults();
    if (!m_screen || g_Device == nullptr) {
        return;
    }
    if (m_fixed == nullptr) {
        m_fixed = CreateImage(37, 23, IMAGEFORMAT_A1R5G5B5);
        if (m_fixed == nullptr) {
            return;
        }
        for (int i = 0; i < 37 * 23; ++i) {
            reinterpret_cast<uint16_t*>(m_fixed + 1)[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
        }
    }
    DrawFixedFrame();  // the glyphs are in the cache from here on
    if (!PresentFixedFrame()) {
        return;  // a device lost before the check that does not come back
    }
    const std::vector<uint32_t> before = Presented();
    const uint8_t fault = in.Byte();
    if (std::getenv("FUZZ_HOST_TRACE") != nullptr) {
        std::fprintf(stderr, "  recovery check, fault %d\n", fault);
    }
    switch (fault % 3) {
        case 0: d3d8test::LoseDevice(g_Device, fault >> 2 & 3); break;
        case 1: failalloc::Arm(1 + in.Byte(), (fault & 4) != 0); break;
        default: d3d8test::InjectFault(static_cast<d3d8test::Fault>((fault >> 2) % static_cast<int>(d3d8test::Fault::Count)), 1 + (fault >> 6)); break;
    }
    DrawFixedFrame();
    failalloc::Disarm();
    d3d8test::ClearFaults();
    // Recovery: the host goes on drawing frames.
    if (!PresentFixedFrame()) {
        Fail("no recovery from an injected fault");
    }
    if (Presented() != before) {
        Fail("the frame after recovery differs from the frame before the fault");
    }
}

void Host::Step(Input& in) {
    if (m_display == nullptr) {
        return;
    }
    const uint8_t op = in.Byte();
    static const bool trace = std::getenv("FUZZ_HOST_TRACE") != nullptr;
    if (trace) {
        std::fprintf(stderr, "op %d (device %p, screen %d)\n", op % 64, static_cast<void*>(g_Device), m_screen ? 1 : 0);
    }
    // Now and then the operation runs short of memory.
    const uint8_t memory = in.Byte();
    if (memory >= 0xF0) {
        failalloc::Arm(1 + (memory & 7), (memory & 8) != 0);
    }
    const unsigned presentsBefore = HostWindowPresentCount(m_window);
    bool presented = false;
    switch (op % 64) {
        case 0: m_display->IsScreenFlagged(); break;
        case 1: m_display->GetScreenWidth(); break;
        case 2: m_display->GetScreenHeight(); break;
        case 3:
        case 4: {
            const int code = SizeCode(in.Byte());
            // A screen opened over a device drops the old device's images; a
            // refused one leaves the working screen and its images as they were.
            const bool replaces = g_Device != nullptr;
            const HRESULT r = op % 64 == 3 ? m_display->CreateScreen(m_window, code)
                                           : m_display->CreateScreenFlagged(m_window, code);
            if (replaces && r == S_OK) {
                const failalloc::Suspend harness;
                m_images.clear();
            }
            if (r != S_OK && replaces && g_Device == nullptr) {
                Fail("a refused CreateScreen closed the working screen");
            }
            m_screen = r == S_OK || (m_screen && g_Device != nullptr);
            if (std::getenv("FUZZ_HOST_TRACE") != nullptr) {
                std::fprintf(stderr, "  CreateScreen(%d) = %#x\n", code, static_cast<unsigned>(r));
            }
            break;
        }
        case 5: m_display->Reserved5(); break;
        case 6:
            m_display->CloseScreen();
            m_images.clear();
            m_screen = false;
            break;
        case 7: m_display->Reserved7(); break;
        case 8: m_display->ClearScreen(in.U32()); break;
        case 9: m_display->BeginScreen(); break;
        case 10:
            m_display->EndScreen();
            presented = true;
            break;
        case 11: {
            ImageBuffer* buffer = in.Byte() % 5 == 0 ? nullptr : Buffer(in.Byte());
            const int handle = m_display->CreateImageFromBuffer(buffer);
            if (buffer != nullptr) {
                Hold(handle, buffer->nWidth, buffer->nHeight);
            } else if (handle != 0) {
                Fail("an image from no buffer");
            }
            break;
        }
        case 12: {
            const int width = in.Size(), height = in.Size(), format = static_cast<int>(in.Byte() % 5) - 1;
            Hold(m_display->CreateBlankImage(width, height, format), width, height);
            break;
        }
        case 13: m_display->UpdateImage(Image(in.Byte()), in.Int(), in.Int(), Buffer(in.Byte())); break;
        case 14: {
            const int handle = Image(in.Byte());
            m_display->ReleaseImage(handle);
            Forget(handle);
            break;
        }
        case 15: m_display->GetImageWidth(Image(in.Byte())); break;
        case 16: m_display->GetImageHeight(Image(in.Byte())); break;
        case 17: m_display->DrawImage(in.Int(), in.Int(), Image(in.Byte()), in.U32(), in.U32()); break;
        case 18: m_display->SetOrigin(in.Float(), in.Float()); break;
        case 19: m_display->SetScale(in.Float(), in.Float()); break;
        case 20: m_display->SetRotation(in.Float()); break;
        case 21: m_display->Reserved21(in.Int(), in.Int(), in.Int(), in.Int()); break;
        case 22: m_display->Reserved22(in.Int(), in.Int(), in.Int(), in.Int()); break;
        case 23: m_display->SetLinearFilter(in.Byte() & 1); break;
        case 24: m_display->SetClipRect(in.Int(), in.Int(), in.Int(), in.Int()); break;
        case 25: {
            int x = 0, y = 0, w = 0, h = 0;
            m_display->GetClipRect(&x, &y, &w, &h);
            break;
        }
        case 26: m_display->EnableClip(in.Byte() & 1); break;
        case 27: m_display->IsClipEnabled(); break;
        case 28: m_display->Reserved28(in.Int()); break;
        case 29: m_display->DrawPoint(in.Int(), in.Int(), in.U32()); break;
        case 30: m_display->DrawLine(in.Int(), in.Int(), in.Int(), in.Int(), in.U32()); break;
        case 31:
        case 32: {
            float points[32];
            const int available = in.Byte() % 17;
            for (int i = 0; i < available * 2; ++i) {
                points[i] = in.Float();
            }
            const int requested = static_cast<int>(in.Byte() % 20) - 2;
            const int count = requested > available ? available : requested;  // never past the host's array
            const D3DCOLOR color = in.U32();
            if (op % 64 == 31) {
                m_display->DrawPolygon(count, points, color);
            } else {
                m_display->FillPolygon(count, points, color);
            }
            break;
        }
        case 33: m_display->FillRect(in.Int(), in.Int(), in.Int(), in.Int(), in.U32()); break;
        case 34: m_display->DrawRect(in.Int(), in.Int(), in.Int(), in.Int(), in.U32()); break;
        case 35: {
            const std::string text = in.Text();
            m_display->DrawString(in.Int(), in.Int(), in.Byte() % 9 == 0 ? nullptr : text.c_str(), in.U32(), in.Int());
            break;
        }
        case 36: {
            const std::string text = in.Text();
            m_display->DrawTextBox(in.Int(), in.Int(), in.Int(), in.Int(), text.c_str(), in.Int(), in.Int(), in.U32(),
                                   in.Int());
            break;
        }
        case 37: {
            const std::string text = in.Text();
            m_display->DrawMarkupBox(in.Int(), in.Int(), in.Int(), in.Int(), text.c_str(), in.Int(), in.Int(), in.Int());
            break;
        }
        case 38: m_display->SetTextColor(in.Int(), in.U32()); break;
        case 39: m_display->SetFontFamily(in.Int()); break;
        case 40: {
            const std::string text = in.Text();
            std::vector<char> plain;
            {
                const failalloc::Suspend harness;
                plain.resize(text.size() + 1);
            }
            m_display->ParseMarkup(text.c_str(), plain.data());
            break;
        }
        case 41: {
            const std::string text = in.Text();
            int width = 0, height = 0;
            m_display->MeasureText(text.c_str(), in.Int(), in.Int(), &width, &height);
            break;
        }
        case 42: {
            const std::string text = in.Text();
            m_display->WrapText(text.c_str(), in.Int(), in.Int(), in.Int());
            break;
        }
        case 43: m_display->GetTextColor(in.Int()); break;
        case 44: m_display->Reserved44(in.Int(), in.Int(), in.Int()); break;
        case 45: m_display->Reserved45(in.Int(), in.Int(), in.Int(), in.Int()); break;
        case 46: m_display->Reserved46(in.Int(), in.Int(), in.Int()); break;
        // The buffer functions.
        case 47: {
            const int width = in.Byte() % 8 == 0 ? in.Size() : in.Byte() * 3, height = in.Byte() % 8 == 0 ? in.Size() : in.Byte();
            ImageBuffer* buffer = CreateImage(width, height, static_cast<int>(in.Byte() % 4));
            if (buffer != nullptr) {
                const failalloc::Suspend harness;
                m_buffers.push_back(buffer);
            }
            break;
        }
        case 48: {
            if (!m_buffers.empty()) {
                const size_t i = in.Byte() % m_buffers.size();
                DestroyImage(&m_buffers[i]);
                const failalloc::Suspend harness;
                m_buffers.erase(m_buffers.begin() + static_cast<long>(i));
            }
            DestroyImage(nullptr);
            break;
        }
        case 49: {
            ImageBuffer* copy = DuplicateImage(Buffer(in.Byte()));
            if (copy != nullptr) {
                const failalloc::Suspend harness;
                m_buffers.push_back(copy);
            }
            break;
        }
        case 50: ClearImage(Buffer(in.Byte())); break;
        case 51: {
            ImageBuffer* destination = Buffer(in.Byte());
            const int x = in.Int(), y = in.Int();
            BltImage(in.Byte() % 7 == 0 ? nullptr : destination, x, y, Buffer(in.Byte()));
            break;
        }
        // The window functions.
        case 52: {
            const uint8_t kind = in.Byte();
            HWND window = kind % 4 == 0   ? HostWindowCreateCallback(kind & 4 ? CheckFrame : nullptr, this)
                                          : HostWindowCreateOffscreen(in.Int(), in.Int());
            if (window != nullptr) {
                const failalloc::Suspend harness;
                m_windows.push_back(window);
            }
            break;
        }
        case 53:
            // The screen's own window dies first; a new one takes its place.
            HostWindowDestroy(m_window);
            m_window = in.Byte() % 2 == 0 ? HostWindowCreateOffscreen(64, 64) : HostWindowCreateCallback(CheckFrame, this);
            if (m_screen) {
                // E_FAIL, or the refused reset's answer on a lost device.
                m_display->BeginScreen();
                if (m_display->EndScreen() == S_OK || HostWindowPresentCount(m_window) != 0) {
                    Fail("a present to a destroyed window did not fail");
                }
            }
            m_screen = false;
            break;
        case 54:
            if (!m_windows.empty()) {
                HostWindowDestroy(m_windows.back());
                m_windows.pop_back();
            }
            break;
        case 55: {
            int w = 0, h = 0, p = 0;
            HostWindowPixels(m_windows.empty() ? m_window : m_windows.back(), &w, &h, &p);
            HostWindowPresentCount(m_window);
            break;
        }
        // Faults.
        case 56:
            if (g_Device != nullptr) {
                d3d8test::LoseDevice(g_Device, in.Byte() % 4);
            }
            break;
        case 57: d3d8test::InjectFault(static_cast<d3d8test::Fault>(in.Byte() % static_cast<int>(d3d8test::Fault::Count)), 1 + in.Byte() % 3); break;
        case 58: RecoveryCheck(in); break;
        case 59: d3d8test::SetRenderThreads(1 + (in.Byte() & 1)); break;
        default: {
            // A plain frame.
            m_display->BeginScreen();
            m_display->ClearScreen(in.U32());
            if (!m_images.empty()) {
                m_display->DrawImage(in.Int(), in.Int(), Image(in.Byte()), in.U32(), in.U32());
            }
            m_display->EndScreen();
            presented = true;
            break;
        }
    }
    failalloc::Disarm();
    if (presented) {
        CheckPresented(presentsBefore);
    }
    CheckImages();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Host host;
    for (int steps = 0; steps < 200 && !in.Done(); ++steps) {
        host.Step(in);
    }
    return 0;
}
