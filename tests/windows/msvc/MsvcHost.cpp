// A host as the platform's own C++ compiler builds it (compiled by clang in
// MSVC mode against the public headers, without <windows.h>): it subclasses
// IDisplay, copies and assigns it, calls the base BeginScreen, uses CQuorbel
// and drives the module's own display object through its dispatch table.
// Every member it imports from display.dll is named as MSVC names it; the
// link against display.lib and the export check prove they exist, and run
// under Wine (x86_64) it checks what they do.
#include <display/IDisplay.h>

// No C run-time: what the compiler may call for a pure slot, and the
// process's exit.
extern "C" int __cdecl _purecall() { return 0; }
extern "C" int _fltused = 0;
extern "C" __declspec(dllimport) void __stdcall ExitProcess(unsigned code);

namespace {

// A host's own implementation of the interface: every operation answers
// "not implemented" apart from BeginScreen, which is the base version.
class HostDisplay : public IDisplay {
public:
    HostDisplay() = default;
    HostDisplay(const HostDisplay& other) : IDisplay(other), m_nMark(other.m_nMark) {}
    HostDisplay& operator=(const HostDisplay& other) {
        IDisplay::operator=(other);
        m_nMark = other.m_nMark;
        return *this;
    }
    int m_nMark = 7;

    int IsScreenFlagged() override { return 5; }
    unsigned short GetScreenWidth() override { return 0; }
    unsigned short GetScreenHeight() override { return 0; }
    HRESULT CreateScreen(HWND, int) override { return E_NOTIMPL; }
    HRESULT CreateScreenFlagged(HWND, int) override { return E_NOTIMPL; }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT CloseScreen() override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT ClearScreen(D3DCOLOR) override { return E_NOTIMPL; }
    HRESULT EndScreen() override { return E_NOTIMPL; }
    int CreateImageFromBuffer(const ImageBuffer*) override { return 0; }
    int CreateBlankImage(int, int, int) override { return 0; }
    void UpdateImage(int, int, int, const ImageBuffer*) override {}
    void ReleaseImage(int) override {}
    int GetImageWidth(int) override { return 0; }
    int GetImageHeight(int) override { return 0; }
    void DrawImage(int, int, int, DWORD, D3DCOLOR) override {}
    void SetOrigin(float, float) override {}
    void SetScale(float, float) override {}
    void SetRotation(float) override {}
    HRESULT Reserved21(int, int, int, int) override { return 0; }
    HRESULT Reserved22(int, int, int, int) override { return 0; }
    bool SetLinearFilter(bool) override { return true; }
    void SetClipRect(int, int, int, int) override {}
    void GetClipRect(int*, int*, int*, int*) override {}
    bool EnableClip(bool enable) override { return enable; }
    bool IsClipEnabled() override { return false; }
    void Reserved28(int) override {}
    HRESULT DrawPoint(int, int, D3DCOLOR) override { return E_NOTIMPL; }
    HRESULT DrawLine(int, int, int, int, D3DCOLOR) override { return E_NOTIMPL; }
    HRESULT DrawPolygon(int, const float*, const D3DCOLOR&) override { return E_NOTIMPL; }
    HRESULT FillPolygon(int, const float*, D3DCOLOR) override { return E_NOTIMPL; }
    HRESULT FillRect(int, int, int, int, D3DCOLOR) override { return E_NOTIMPL; }
    HRESULT DrawRect(int, int, int, int, D3DCOLOR) override { return E_NOTIMPL; }
    int DrawString(int, int, const char*, D3DCOLOR, int) override { return 1; }
    int DrawTextBox(int, int, int, int, const char*, int, int, D3DCOLOR, int) override { return 0; }
    int DrawMarkupBox(int, int, int, int, const char*, int, int, int) override { return 0; }
    D3DCOLOR SetTextColor(int, D3DCOLOR) override { return 0; }
    int SetFontFamily(int) override { return 0; }
    void ParseMarkup(const char*, char*) override {}
    int MeasureText(const char*, int, int, int*, int*) override { return 0; }
    int WrapText(const char*, int, int, int) override { return 0; }
    D3DCOLOR GetTextColor(int) override { return 0; }
    void Reserved44(int, int, int) override {}
    HRESULT Reserved45(int, int, int, int) override { return 0; }
    HRESULT Reserved46(int, int, int) override { return 0; }
};

// Each failed check sets one bit of the exit code.
unsigned Run() {
    unsigned failed = 0;
    HostDisplay first;
    HostDisplay second(first);  // the imported copy constructor
    second.m_nMark = 9;
    first = second;             // the imported assignment
    if (first.m_nMark != 9 || first.IsScreenFlagged() != 5) {
        failed |= 1u << 0;
    }
    // The imported base BeginScreen answers 0.
    if (first.IDisplay::BeginScreen() != 0) {
        failed |= 1u << 1;
    }
    // The object's own table is still the host's after the base members ran.
    IDisplay* asInterface = &second;
    if (asInterface->IsScreenFlagged() != 5 || asInterface->BeginScreen() != 0) {
        failed |= 1u << 2;
    }
    CQuorbel quorbel;
    CQuorbel other;
    if (&(quorbel = other) != &quorbel) {
        failed |= 1u << 3;
    }
    if (fnQuorbel() != 42 || nQuorbel != 0) {
        failed |= 1u << 4;
    }
    // The module's own object through the dispatch table, as MSVC calls it.
    IDisplay* display = CreateDisplayDXD3D8();
    if (display == nullptr) {
        return failed | 1u << 5;
    }
    if (display->GetTextColor(9) != 0xFFFFFFFFu || display->SetTextColor(2, 0xFF123456u) != 0xFFFFFFFFu ||
        display->GetTextColor(2) != 0xFF123456u || display->SetFontFamily(1) != 0 ||
        display->CreateScreen(nullptr, 0) != E_INVALIDARG || display->Reserved5() != E_NOTIMPL ||
        display->SetLinearFilter(false) != true || display->EnableClip(true) != true ||
        display->IsClipEnabled() != true) {
        failed |= 1u << 6;
    }
    int width = 0;
    int height = 0;
    if (display->MeasureText("abcd", 12, 0, &width, &height) != 24 || width != 24) {
        failed |= 1u << 7;
    }
    display->SetScale(2.0f, 0.5f);  // floats pass as the platform passes them
    DestroyDisplayDXD3D8(display);
    ImageBuffer* buffer = CreateImage(3, 2, IMAGEFORMAT_A8R8G8B8);
    if (buffer == nullptr || buffer->nPitch != 12) {
        failed |= 1u << 8;
    }
    DestroyImage(&buffer);
    if (buffer != nullptr) {
        failed |= 1u << 9;
    }
    return failed;
}

}  // namespace

extern "C" void __cdecl HostMain() { ExitProcess(Run()); }
