#include "trace/TraceDisplay.h"

#include "trace/FrameHash.h"
#include "trace/Recorder.h"
#include "trace/TraceFormat.h"

namespace trace {

namespace {

// Holds the recorder's lock for one operation (around the real call, so a
// buffer's pixels are taken exactly as the module reads them) and starts
// its event when a trace is being written.
class Op {
public:
    Op() : m_recorder(Recorder::Get()), m_guard(m_recorder.Lock()) {}
    bool Begin(const TraceDisplay* display, int slot) {
        if (!m_recorder.Active()) return false;
        m_recorder.BeginOp(display, slot);
        return true;
    }
    bool Active() const { return m_recorder.Active(); }
    Recorder& R() { return m_recorder; }
    TraceWriter& W() { return m_recorder.Writer(); }

private:
    Recorder& m_recorder;
    std::lock_guard<RecorderLock> m_guard;
};

void Ints(TraceWriter& w, std::initializer_list<int> values) {
    for (int v : values) w.I32(v);
}

}  // namespace

int TraceDisplay::IsScreenFlagged() {
    Op op;
    const int r = m_real->IsScreenFlagged();
    if (op.Begin(this, 0)) op.W().I32(r);
    return r;
}

unsigned short TraceDisplay::GetScreenWidth() {
    Op op;
    const unsigned short r = m_real->GetScreenWidth();
    if (op.Begin(this, 1)) op.W().U32(r);
    return r;
}

unsigned short TraceDisplay::GetScreenHeight() {
    Op op;
    const unsigned short r = m_real->GetScreenHeight();
    if (op.Begin(this, 2)) op.W().U32(r);
    return r;
}

HRESULT TraceDisplay::OpenScreen(int slot, HWND window, int sizeCode) {
    Op op;
    const HRESULT r = slot == 3 ? m_real->CreateScreen(window, sizeCode) : m_real->CreateScreenFlagged(window, sizeCode);
    m_window = window;
    if (op.Begin(this, slot)) {
        op.W().U32(op.R().WindowId(window));
        Ints(op.W(), {sizeCode, r});
    }
    return r;
}

HRESULT TraceDisplay::CreateScreen(HWND window, int sizeCode) { return OpenScreen(3, window, sizeCode); }
HRESULT TraceDisplay::CreateScreenFlagged(HWND window, int sizeCode) { return OpenScreen(4, window, sizeCode); }

HRESULT TraceDisplay::Reserved5() {
    Op op;
    const HRESULT r = m_real->Reserved5();
    if (op.Begin(this, 5)) op.W().I32(r);
    return r;
}

HRESULT TraceDisplay::CloseScreen() {
    Op op;
    const HRESULT r = m_real->CloseScreen();
    if (op.Begin(this, 6)) op.W().I32(r);
    return r;
}

HRESULT TraceDisplay::Reserved7() {
    Op op;
    const HRESULT r = m_real->Reserved7();
    if (op.Begin(this, 7)) op.W().I32(r);
    return r;
}

HRESULT TraceDisplay::ClearScreen(D3DCOLOR color) {
    Op op;
    const HRESULT r = m_real->ClearScreen(color);
    if (op.Begin(this, 8)) {
        op.W().U32(color);
        op.W().I32(r);
    }
    return r;
}

HRESULT TraceDisplay::BeginScreen() {
    Op op;
    const HRESULT r = m_real->BeginScreen();
    if (op.Begin(this, 9)) op.W().I32(r);
    return r;
}

HRESULT TraceDisplay::EndScreen() {
    Op op;
    // Frames are read back only from windows made through this library and
    // still alive; others (or a platform without readable windows) get no hash.
    const bool readable = m_module->WindowPixels != nullptr && m_module->WindowPresentCount != nullptr &&
                          op.R().WindowReadable(m_window);
    const unsigned before = readable ? m_module->WindowPresentCount(m_window) : 0;
    // While recording, the device sums the frame as it finishes it, which
    // costs far less than reading the whole frame again to hash it.
    if (readable && m_module->WindowKeepSums != nullptr) m_module->WindowKeepSums(m_window, op.Active() ? 1 : 0);
    // The frame before may still be being hashed from what a window shows,
    // which this present replaces.
    op.R().FrameDone();
    const HRESULT r = m_real->EndScreen();
    if (op.Begin(this, 10)) {
        op.W().I32(r);
        const bool stillReadable = readable && op.R().WindowReadable(m_window);
        const bool presented = stillReadable && m_module->WindowPresentCount(m_window) != before;
        int width = 0, height = 0, pitch = 0;
        const uint32_t* pixels = presented ? m_module->WindowPixels(m_window, &width, &height, &pitch) : nullptr;
        FrameSums sums;
        uint64_t hash = 0;
        const bool summed = pixels != nullptr && m_module->WindowFrameSums != nullptr &&
                            m_module->WindowFrameSums(m_window, sums.first, sums.second) == 1;
        if (summed) hash = trace::FrameHashOfSums(width, height, sums);
        op.R().Frame(presented || (!stillReadable && r == S_OK), summed ? nullptr : pixels, width, height, pitch,
                     summed ? &hash : nullptr);
    }
    return r;
}

int TraceDisplay::CreateImageFromBuffer(const ImageBuffer* buffer) {
    Op op;
    const uint32_t id = op.Active() ? op.R().SyncBuffer(buffer) : 0;
    const int r = m_real->CreateImageFromBuffer(buffer);
    if (op.Begin(this, 11)) {
        op.W().U32(id);
        op.W().I32(r);
    }
    return r;
}

int TraceDisplay::CreateBlankImage(int width, int height, int format) {
    Op op;
    const int r = m_real->CreateBlankImage(width, height, format);
    if (op.Begin(this, 12)) Ints(op.W(), {width, height, format, r});
    return r;
}

void TraceDisplay::UpdateImage(int image, int x, int y, const ImageBuffer* buffer) {
    Op op;
    const uint32_t id = op.Active() ? op.R().SyncBuffer(buffer) : 0;
    m_real->UpdateImage(image, x, y, buffer);
    if (op.Begin(this, 13)) {
        Ints(op.W(), {image, x, y});
        op.W().U32(id);
    }
}

void TraceDisplay::ReleaseImage(int image) {
    Op op;
    m_real->ReleaseImage(image);
    if (op.Begin(this, 14)) op.W().I32(image);
}

int TraceDisplay::GetImageWidth(int image) {
    Op op;
    const int r = m_real->GetImageWidth(image);
    if (op.Begin(this, 15)) Ints(op.W(), {image, r});
    return r;
}

int TraceDisplay::GetImageHeight(int image) {
    Op op;
    const int r = m_real->GetImageHeight(image);
    if (op.Begin(this, 16)) Ints(op.W(), {image, r});
    return r;
}

void TraceDisplay::DrawImage(int x, int y, int image, DWORD flags, D3DCOLOR color) {
    Op op;
    m_real->DrawImage(x, y, image, flags, color);
    if (op.Begin(this, 17)) {
        Ints(op.W(), {x, y, image});
        op.W().U32(flags);
        op.W().U32(color);
    }
}

void TraceDisplay::SetOrigin(float x, float y) {
    Op op;
    m_real->SetOrigin(x, y);
    if (op.Begin(this, 18)) {
        op.W().F32(x);
        op.W().F32(y);
    }
}

void TraceDisplay::SetScale(float x, float y) {
    Op op;
    m_real->SetScale(x, y);
    if (op.Begin(this, 19)) {
        op.W().F32(x);
        op.W().F32(y);
    }
}

void TraceDisplay::SetRotation(float degrees) {
    Op op;
    m_real->SetRotation(degrees);
    if (op.Begin(this, 20)) op.W().F32(degrees);
}

HRESULT TraceDisplay::Reserved21(int a, int b, int c, int d) {
    Op op;
    const HRESULT r = m_real->Reserved21(a, b, c, d);
    if (op.Begin(this, 21)) Ints(op.W(), {a, b, c, d, r});
    return r;
}

HRESULT TraceDisplay::Reserved22(int a, int b, int c, int d) {
    Op op;
    const HRESULT r = m_real->Reserved22(a, b, c, d);
    if (op.Begin(this, 22)) Ints(op.W(), {a, b, c, d, r});
    return r;
}

bool TraceDisplay::SetLinearFilter(bool linear) {
    Op op;
    const bool r = m_real->SetLinearFilter(linear);
    if (op.Begin(this, 23)) {
        op.W().U8(linear ? 1 : 0);
        op.W().U8(r ? 1 : 0);
    }
    return r;
}

void TraceDisplay::SetClipRect(int x, int y, int width, int height) {
    Op op;
    m_real->SetClipRect(x, y, width, height);
    if (op.Begin(this, 24)) Ints(op.W(), {x, y, width, height});
}

void TraceDisplay::GetClipRect(int* x, int* y, int* width, int* height) {
    Op op;
    m_real->GetClipRect(x, y, width, height);
    if (op.Begin(this, 25)) {
        int* outs[4] = {x, y, width, height};
        uint8_t mask = 0;
        for (int k = 0; k < 4; ++k) mask = static_cast<uint8_t>(mask | (outs[k] != nullptr ? 1 << k : 0));
        op.W().U8(mask);
        for (int* out : outs) op.W().I32(out != nullptr ? *out : 0);
    }
}

bool TraceDisplay::EnableClip(bool enable) {
    Op op;
    const bool r = m_real->EnableClip(enable);
    if (op.Begin(this, 26)) {
        op.W().U8(enable ? 1 : 0);
        op.W().U8(r ? 1 : 0);
    }
    return r;
}

bool TraceDisplay::IsClipEnabled() {
    Op op;
    const bool r = m_real->IsClipEnabled();
    if (op.Begin(this, 27)) op.W().U8(r ? 1 : 0);
    return r;
}

void TraceDisplay::Reserved28(int a) {
    Op op;
    m_real->Reserved28(a);
    if (op.Begin(this, 28)) op.W().I32(a);
}

HRESULT TraceDisplay::DrawPoint(int x, int y, D3DCOLOR color) {
    Op op;
    const HRESULT r = m_real->DrawPoint(x, y, color);
    if (op.Begin(this, 29)) {
        Ints(op.W(), {x, y});
        op.W().U32(color);
        op.W().I32(r);
    }
    return r;
}

HRESULT TraceDisplay::DrawLine(int x1, int y1, int x2, int y2, D3DCOLOR color) {
    Op op;
    const HRESULT r = m_real->DrawLine(x1, y1, x2, y2, color);
    if (op.Begin(this, 30)) {
        Ints(op.W(), {x1, y1, x2, y2});
        op.W().U32(color);
        op.W().I32(r);
    }
    return r;
}

namespace {

// The points a polygon draw hands over: `count` pairs, for a polygon the
// module takes.
void Points(TraceWriter& w, int count, const float* points) {
    const uint32_t n = points == nullptr || count < 1 || count > kPolygonPoints ? 0 : static_cast<uint32_t>(count);
    w.U32(n);
    for (uint32_t k = 0; k < 2 * n; ++k) w.F32(points[k]);
}

}  // namespace

HRESULT TraceDisplay::DrawPolygon(int count, const float* points, const D3DCOLOR& color) {
    Op op;
    const D3DCOLOR* colour = &color;
    const HRESULT r = m_real->DrawPolygon(count, points, color);
    if (op.Begin(this, 31)) {
        op.W().I32(count);
        Points(op.W(), count, points);
        op.W().U8(colour != nullptr ? 1 : 0);
        op.W().U32(colour != nullptr ? *colour : 0);
        op.W().I32(r);
    }
    return r;
}

HRESULT TraceDisplay::FillPolygon(int count, const float* points, D3DCOLOR color) {
    Op op;
    const HRESULT r = m_real->FillPolygon(count, points, color);
    if (op.Begin(this, 32)) {
        op.W().I32(count);
        Points(op.W(), count, points);
        op.W().U32(color);
        op.W().I32(r);
    }
    return r;
}

HRESULT TraceDisplay::FillRect(int x, int y, int width, int height, D3DCOLOR color) {
    Op op;
    const HRESULT r = m_real->FillRect(x, y, width, height, color);
    if (op.Begin(this, 33)) {
        Ints(op.W(), {x, y, width, height});
        op.W().U32(color);
        op.W().I32(r);
    }
    return r;
}

HRESULT TraceDisplay::DrawRect(int x, int y, int width, int height, D3DCOLOR color) {
    Op op;
    const HRESULT r = m_real->DrawRect(x, y, width, height, color);
    if (op.Begin(this, 34)) {
        Ints(op.W(), {x, y, width, height});
        op.W().U32(color);
        op.W().I32(r);
    }
    return r;
}

int TraceDisplay::DrawString(int x, int y, const char* text, D3DCOLOR color, int size) {
    Op op;
    const int r = m_real->DrawString(x, y, text, color, size);
    if (op.Begin(this, 35)) {
        Ints(op.W(), {x, y});
        op.W().String(text);
        op.W().U32(color);
        Ints(op.W(), {size, r});
    }
    return r;
}

int TraceDisplay::DrawTextBox(int x, int y, int width, int height, const char* text, int size, int spacing,
                              D3DCOLOR color, int flags) {
    Op op;
    const int r = m_real->DrawTextBox(x, y, width, height, text, size, spacing, color, flags);
    if (op.Begin(this, 36)) {
        Ints(op.W(), {x, y, width, height});
        op.W().String(text);
        Ints(op.W(), {size, spacing});
        op.W().U32(color);
        Ints(op.W(), {flags, r});
    }
    return r;
}

int TraceDisplay::DrawMarkupBox(int x, int y, int width, int height, const char* text, int size, int spacing,
                                int flags) {
    Op op;
    const int r = m_real->DrawMarkupBox(x, y, width, height, text, size, spacing, flags);
    if (op.Begin(this, 37)) {
        Ints(op.W(), {x, y, width, height});
        op.W().String(text);
        Ints(op.W(), {size, spacing, flags, r});
    }
    return r;
}

D3DCOLOR TraceDisplay::SetTextColor(int index, D3DCOLOR color) {
    Op op;
    const D3DCOLOR r = m_real->SetTextColor(index, color);
    if (op.Begin(this, 38)) {
        op.W().I32(index);
        op.W().U32(color);
        op.W().U32(r);
    }
    return r;
}

int TraceDisplay::SetFontFamily(int family) {
    Op op;
    const int r = m_real->SetFontFamily(family);
    if (op.Begin(this, 39)) Ints(op.W(), {family, r});
    return r;
}

void TraceDisplay::ParseMarkup(const char* source, char* plain) {
    Op op;
    m_real->ParseMarkup(source, plain);
    if (op.Begin(this, 40)) {
        op.W().String(source);
        op.W().U8(plain != nullptr ? 1 : 0);
        op.W().String(plain);
    }
}

int TraceDisplay::MeasureText(const char* text, int size, int spacing, int* width, int* height) {
    Op op;
    const int r = m_real->MeasureText(text, size, spacing, width, height);
    if (op.Begin(this, 41)) {
        op.W().String(text);
        Ints(op.W(), {size, spacing});
        op.W().U8(static_cast<uint8_t>((width != nullptr ? 1 : 0) | (height != nullptr ? 2 : 0)));
        Ints(op.W(), {r, width != nullptr ? *width : 0, height != nullptr ? *height : 0});
    }
    return r;
}

int TraceDisplay::WrapText(const char* text, int width, int size, int spacing) {
    Op op;
    const int r = m_real->WrapText(text, width, size, spacing);
    if (op.Begin(this, 42)) {
        op.W().String(text);
        Ints(op.W(), {width, size, spacing, r});
    }
    return r;
}

D3DCOLOR TraceDisplay::GetTextColor(int index) {
    Op op;
    const D3DCOLOR r = m_real->GetTextColor(index);
    if (op.Begin(this, 43)) {
        op.W().I32(index);
        op.W().U32(r);
    }
    return r;
}

void TraceDisplay::Reserved44(int a, int b, int c) {
    Op op;
    m_real->Reserved44(a, b, c);
    if (op.Begin(this, 44)) Ints(op.W(), {a, b, c});
}

HRESULT TraceDisplay::Reserved45(int a, int b, int c, int d) {
    Op op;
    const HRESULT r = m_real->Reserved45(a, b, c, d);
    if (op.Begin(this, 45)) Ints(op.W(), {a, b, c, d, r});
    return r;
}

HRESULT TraceDisplay::Reserved46(int a, int b, int c) {
    Op op;
    const HRESULT r = m_real->Reserved46(a, b, c);
    if (op.Begin(this, 46)) Ints(op.W(), {a, b, c, r});
    return r;
}

}  // namespace trace
