#include "Replayer.h"

#include <cstdlib>
#include <cstring>

#include "trace/TraceFormat.h"

using trace::Event;

namespace {

int BytesPerPixel(int32_t format) { return format == IMAGEFORMAT_A8R8G8B8 ? 4 : 2; }

bool StandardHeader(int32_t width, int32_t height, int32_t pitch, int32_t format) {
    return format >= 0 && format <= 2 && width > 0 && height > 0 &&
           static_cast<int64_t>(pitch) == static_cast<int64_t>(width) * BytesPerPixel(format);
}

// Side of the screen a size code makes.
void ScreenSize(int code, int& width, int& height) {
    static const int kPresets[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
    if (code >= 0 && code <= 2) {
        width = kPresets[code][0];
        height = kPresets[code][1];
    } else {
        width = height = code > 0 && code <= 8192 ? code : 1;
    }
}

}  // namespace

Replayer::~Replayer() {
    // What the trace left open (a host that stopped early) is closed here.
    for (auto& [id, display] : m_displays) {
        if (display == nullptr) continue;
        display->CloseScreen();
        m_module.DestroyDisplay(display);
    }
    for (auto& [id, window] : m_windows) {
        if (window != nullptr && m_module.WindowDestroy != nullptr) m_module.WindowDestroy(window);
    }
    for (auto& [id, buffer] : m_buffers) FreeBuffer(buffer);
}

void Replayer::Expect(const char* what, int64_t recorded, int64_t got) {
    if (recorded == got) return;
    ++m_mismatches;
    if (m_firstMismatches.size() < 5) {
        m_firstMismatches.push_back("frame " + std::to_string(m_frameNumber) + ": " + what + " answered " +
                                    std::to_string(got) + ", recorded " + std::to_string(recorded));
    }
}

void Replayer::FreeBuffer(Buffer& b) {
    if (b.own) {
        std::free(b.buffer);
    } else if (b.buffer != nullptr) {
        m_module.DestroyImage(&b.buffer);
    }
    b = Buffer{};
}

void Replayer::NewBuffer(uint32_t recorded, ImageBuffer* made, const char* what) {
    Expect(what, recorded != 0, made != nullptr);
    if (recorded == 0) {
        if (made != nullptr) m_module.DestroyImage(&made);
        return;
    }
    auto it = m_buffers.find(recorded);
    if (it != m_buffers.end()) FreeBuffer(it->second);
    m_buffers[recorded] = Buffer{made, false};
}

bool Replayer::FindBuffer(uint32_t id, ImageBuffer*& out, std::string& error) {
    out = nullptr;
    if (id == 0) return true;
    const auto it = m_buffers.find(id);
    if (it == m_buffers.end()) {
        error = "buffer " + std::to_string(id) + " is used before the trace makes it";
        return false;
    }
    out = it->second.buffer;
    return true;
}

bool Replayer::Pixels(const Event& e, std::string& error) {
    const uint32_t id = e.v[0];
    const int32_t width = e.I(1), height = e.I(2), pitch = e.I(3), format = e.I(4);
    if (id == 0) {
        error = "pixels for buffer 0";
        return false;
    }
    Buffer& b = m_buffers[id];
    const bool same = b.buffer != nullptr && b.buffer->nWidth == width && b.buffer->nHeight == height &&
                      b.buffer->nPitch == pitch && b.buffer->nFormat == format;
    if (!same) {
        FreeBuffer(b);
        if (StandardHeader(width, height, pitch, format)) {
            b.buffer = m_module.CreateImage(width, height, format);
        }
        if (b.buffer == nullptr) {
            // A header the module's allocator does not make (or could not):
            // made here as the host made it.
            const uint64_t bytes = trace::BufferBytes(width, height, pitch);
            b.buffer = static_cast<ImageBuffer*>(std::calloc(1, sizeof(ImageBuffer) + bytes));
            if (b.buffer == nullptr) {
                error = "out of memory for buffer " + std::to_string(id);
                return false;
            }
            b.own = true;
            b.buffer->nWidth = width;
            b.buffer->nHeight = height;
            b.buffer->nPitch = pitch;
            b.buffer->nFormat = format;
        }
    }
    if (!e.bytes.empty()) std::memcpy(ImageBufferPixels(b.buffer) + e.v[5], e.bytes.data(), e.bytes.size());
    return true;
}

HWND Replayer::WindowFor(uint32_t id, int sizeCode) {
    if (id == 0 || m_module.WindowOffscreen == nullptr) return nullptr;
    auto it = m_windows.find(id);
    if (it != m_windows.end() && it->second != nullptr) return it->second;
    // A window the trace did not see made (the host made it elsewhere): an
    // offscreen window of the screen's size stands in.
    int width = 0, height = 0;
    ScreenSize(sizeCode, width, height);
    HWND window = m_module.WindowOffscreen(width, height);
    m_windows[id] = window;
    return window;
}

int Replayer::Image(int32_t recorded) const {
    const auto it = m_images.find(recorded);
    return it != m_images.end() ? it->second : recorded;
}

const char* Replayer::Text(const Event& e, int k) {
    if (e.textNull[k]) return nullptr;
    m_text[k].assign(e.text[k]);
    return m_text[k].c_str();
}

bool Replayer::Apply(const Event& e, std::string& error) {
    using namespace trace;
    if (e.kind <= kOpLast) return Op(e, error);
    ImageBuffer* a = nullptr;
    ImageBuffer* b = nullptr;
    switch (e.kind) {
        case kDisplayCreate: {
            IDisplay* display = m_module.CreateDisplay();
            Expect("CreateDisplayDXD3D8", e.v[0] != 0, display != nullptr);
            if (e.v[0] != 0) {
                m_displays[e.v[0]] = display;
            } else if (display != nullptr) {
                m_module.DestroyDisplay(display);
            }
            return true;
        }
        case kDisplaySelect: {
            IDisplay*& display = m_displays[e.v[0]];
            // A display made before the recording began is made here.
            if (display == nullptr && e.v[0] != 0) display = m_module.CreateDisplay();
            m_current = display;
            m_currentId = e.v[0];
            return true;
        }
        case kDisplayDestroy: {
            IDisplay* display = nullptr;
            const auto it = m_displays.find(e.v[0]);
            if (it != m_displays.end()) {
                display = it->second;
                m_displays.erase(it);
            }
            if (display == m_current) m_current = nullptr;
            m_screens.erase(display);
            m_module.DestroyDisplay(display);
            return true;
        }
        case kBufferCreate:
            NewBuffer(e.v[3], m_module.CreateImage(e.I(0), e.I(1), e.I(2)), "CreateImage");
            return true;
        case kBufferDestroy: {
            if (e.v[0] == kNullSlot) {
                m_module.DestroyImage(nullptr);
                return true;
            }
            if (e.v[0] == 0) {
                m_module.DestroyImage(&a);
                return true;
            }
            const auto it = m_buffers.find(e.v[0]);
            if (it == m_buffers.end()) {
                error = "buffer " + std::to_string(e.v[0]) + " is destroyed before the trace makes it";
                return false;
            }
            FreeBuffer(it->second);
            m_buffers.erase(it);
            return true;
        }
        case kBufferDuplicate:
            if (!FindBuffer(e.v[0], a, error)) return false;
            NewBuffer(e.v[1], m_module.DuplicateImage(a), "DuplicateImage");
            return true;
        case kBufferClear:
            if (!FindBuffer(e.v[0], a, error)) return false;
            m_module.ClearImage(a);
            return true;
        case kBufferBlt:
            if (!FindBuffer(e.v[0], a, error) || !FindBuffer(e.v[3], b, error)) return false;
            m_module.BltImage(a, e.I(1), e.I(2), b);
            return true;
        case kBufferPixels:
            return Pixels(e, error);
        case kWindowOffscreen: {
            HWND window = m_module.WindowOffscreen != nullptr ? m_module.WindowOffscreen(e.I(0), e.I(1)) : nullptr;
            Expect("HostWindowCreateOffscreen", e.v[2] != 0, window != nullptr);
            if (e.v[2] != 0) {
                m_windows[e.v[2]] = window;
            } else if (window != nullptr) {
                m_module.WindowDestroy(window);
            }
            return true;
        }
        case kWindowCallback:
            // Frames go to an offscreen window instead of the host's callback.
            if (e.v[0] != 0 && m_module.WindowOffscreen != nullptr) m_windows[e.v[0]] = m_module.WindowOffscreen(1, 1);
            return true;
        case kWindowDestroy: {
            const auto it = m_windows.find(e.v[0]);
            if (it != m_windows.end()) {
                for (auto& [display, window] : m_screens) {
                    if (window == it->second) window = nullptr;
                }
                if (m_module.WindowDestroy != nullptr) m_module.WindowDestroy(it->second);
                m_windows.erase(it);
            }
            return true;
        }
        case kSample:
            if (e.v[0] == kSampleFunction) Expect("fnQuorbel", e.I(1), m_module.SampleFunction());
            return true;
        default:
            error = "event kind " + std::to_string(e.kind) + " cannot be replayed";
            return false;
    }
}

bool Replayer::Op(const Event& e, std::string& error) {
    const int slot = e.kind;
    const char* name = trace::kOps[slot].name;
    IDisplay* d = m_current;
    if (d == nullptr) {
        error = std::string(name) + " on display " + std::to_string(m_currentId) + ", which does not exist";
        return false;
    }
    auto I = [&](int k) { return e.I(k); };
    auto F = [&](int k) { return e.F(k); };
    ImageBuffer* buffer = nullptr;
    switch (slot) {
        case 0: Expect(name, I(0), d->IsScreenFlagged()); break;
        case 1: Expect(name, I(0), d->GetScreenWidth()); break;
        case 2: Expect(name, I(0), d->GetScreenHeight()); break;
        case 3:
        case 4: {
            HWND window = WindowFor(e.v[0], I(1));
            const HRESULT r = slot == 3 ? d->CreateScreen(window, I(1)) : d->CreateScreenFlagged(window, I(1));
            m_screens[d] = window;
            Expect(name, I(2), r);
            break;
        }
        case 5: Expect(name, I(0), d->Reserved5()); break;
        case 6: Expect(name, I(0), d->CloseScreen()); break;
        case 7: Expect(name, I(0), d->Reserved7()); break;
        case 8: Expect(name, I(1), d->ClearScreen(e.v[0])); break;
        case 9: Expect(name, I(0), d->BeginScreen()); break;
        case 10: {
            const auto it = m_screens.find(d);
            HWND window = it != m_screens.end() ? it->second : nullptr;
            const bool readable = window != nullptr && m_module.WindowPresentCount != nullptr;
            const unsigned before = readable ? m_module.WindowPresentCount(window) : 0;
            Expect(name, I(0), d->EndScreen());
            m_frame = Frame{};
            if (readable && m_module.WindowPresentCount(window) != before) {
                m_frame.pixels = m_module.WindowPixels(window, &m_frame.width, &m_frame.height, &m_frame.pitch);
            }
            break;
        }
        case 11: {
            if (!FindBuffer(e.v[0], buffer, error)) return false;
            const int got = d->CreateImageFromBuffer(buffer);
            Expect(name, I(1) != 0, got != 0);
            if (I(1) != 0 && got != 0) m_images[I(1)] = got;
            break;
        }
        case 12: {
            const int got = d->CreateBlankImage(I(0), I(1), I(2));
            Expect(name, I(3) != 0, got != 0);
            if (I(3) != 0 && got != 0) m_images[I(3)] = got;
            break;
        }
        case 13:
            if (!FindBuffer(e.v[3], buffer, error)) return false;
            d->UpdateImage(Image(I(0)), I(1), I(2), buffer);
            break;
        case 14: d->ReleaseImage(Image(I(0))); break;
        case 15: Expect(name, I(1), d->GetImageWidth(Image(I(0)))); break;
        case 16: Expect(name, I(1), d->GetImageHeight(Image(I(0)))); break;
        case 17: d->DrawImage(I(0), I(1), Image(I(2)), e.v[3], e.v[4]); break;
        case 18: d->SetOrigin(F(0), F(1)); break;
        case 19: d->SetScale(F(0), F(1)); break;
        case 20: d->SetRotation(F(0)); break;
        case 21: Expect(name, I(4), d->Reserved21(I(0), I(1), I(2), I(3))); break;
        case 22: Expect(name, I(4), d->Reserved22(I(0), I(1), I(2), I(3))); break;
        case 23: Expect(name, I(1), d->SetLinearFilter(I(0) != 0)); break;
        case 24: d->SetClipRect(I(0), I(1), I(2), I(3)); break;
        case 25: {
            int out[4] = {};
            const uint32_t mask = e.v[0];
            d->GetClipRect(mask & 1 ? &out[0] : nullptr, mask & 2 ? &out[1] : nullptr, mask & 4 ? &out[2] : nullptr,
                           mask & 8 ? &out[3] : nullptr);
            for (int k = 0; k < 4; ++k) Expect(name, I(1 + k), out[k]);
            break;
        }
        case 26: Expect(name, I(1), d->EnableClip(I(0) != 0)); break;
        case 27: Expect(name, I(0), d->IsClipEnabled()); break;
        case 28: d->Reserved28(I(0)); break;
        case 29: Expect(name, I(3), d->DrawPoint(I(0), I(1), e.v[2])); break;
        case 30: Expect(name, I(5), d->DrawLine(I(0), I(1), I(2), I(3), e.v[4])); break;
        case 31:
        case 32: {
            // Room for as many points as a trace keeps, so a count the module
            // takes never reads past them.
            m_points.assign(2 * trace::kMaxPoints, 0.0f);
            for (uint32_t k = 0; k < 2 * e.pointCount; ++k) m_points[k] = e.Point(k);
            const float* points = e.pointCount > 0 ? m_points.data() : nullptr;
            if (slot == 31) {
                const D3DCOLOR colour = e.v[2];
                Expect(name, I(3), d->DrawPolygon(I(0), points, colour));
            } else {
                Expect(name, I(2), d->FillPolygon(I(0), points, e.v[1]));
            }
            break;
        }
        case 33: Expect(name, I(5), d->FillRect(I(0), I(1), I(2), I(3), e.v[4])); break;
        case 34: Expect(name, I(5), d->DrawRect(I(0), I(1), I(2), I(3), e.v[4])); break;
        case 35: Expect(name, I(4), d->DrawString(I(0), I(1), Text(e, 0), e.v[2], I(3))); break;
        case 36:
            Expect(name, I(8), d->DrawTextBox(I(0), I(1), I(2), I(3), Text(e, 0), I(4), I(5), e.v[6], I(7)));
            break;
        case 37: Expect(name, I(7), d->DrawMarkupBox(I(0), I(1), I(2), I(3), Text(e, 0), I(4), I(5), I(6))); break;
        case 38: Expect(name, e.v[2], d->SetTextColor(I(0), e.v[1])); break;
        case 39: Expect(name, I(1), d->SetFontFamily(I(0))); break;
        case 40: {
            const char* source = Text(e, 0);
            char* plain = nullptr;
            if (e.v[0] != 0) {
                // The plain text is never longer than its source.
                m_plain.assign(e.text[0].size() + 16, '\0');
                plain = m_plain.data();
            }
            d->ParseMarkup(source, plain);
            if (plain != nullptr) {
                Expect("ParseMarkup (plain text equal)", 1, std::string_view(plain) == e.text[1] ? 1 : 0);
            }
            break;
        }
        case 41: {
            int width = 0, height = 0;
            const uint32_t mask = e.v[2];
            Expect(name, I(3), d->MeasureText(Text(e, 0), I(0), I(1), mask & 1 ? &width : nullptr,
                                              mask & 2 ? &height : nullptr));
            Expect("MeasureText width", I(4), width);
            Expect("MeasureText height", I(5), height);
            break;
        }
        case 42: Expect(name, I(3), d->WrapText(Text(e, 0), I(0), I(1), I(2))); break;
        case 43: Expect(name, e.v[1], d->GetTextColor(I(0))); break;
        case 44: d->Reserved44(I(0), I(1), I(2)); break;
        case 45: Expect(name, I(4), d->Reserved45(I(0), I(1), I(2), I(3))); break;
        case 46: Expect(name, I(3), d->Reserved46(I(0), I(1), I(2))); break;
        default: break;
    }
    return true;
}
