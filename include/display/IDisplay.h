// The display module's interface: 47 operations in a fixed order.
// A host calls them by position, so neither the order nor the argument lists
// may ever change.
#pragma once
#include <display/Types.h>
#include <display/ImageBuffer.h>
#if !defined(_WIN32)
// On Linux the module also makes the host windows it presents into; on
// Windows the host passes its own HWND.
#include <display/HostWindow.h>
#endif

// Screen size codes of CreateScreen; any other value n makes an n x n screen.
#define SCREEN_640x480 0
#define SCREEN_800x600 1
#define SCREEN_1024x768 2

// Draw flags of DrawImage.
#define DRAWFLAG_ADDITIVE 0x10
#define DRAWFLAG_OPAQUE 0x20
#define DRAWFLAG_SCALE 0x400
#define DRAWFLAG_ROTATE 0x800
#define DRAWFLAG_TRANSFORM_MASK 0xF00

// Alignment flags of DrawTextBox and DrawMarkupBox.
#define TEXT_HCENTER 1
#define TEXT_RIGHT 2
#define TEXT_VCENTER 4
#define TEXT_BOTTOM 8

class DISPLAY_API IDisplay {
public:
    IDisplay();
    IDisplay(const IDisplay& other);
    IDisplay& operator=(const IDisplay& other);

    virtual int IsScreenFlagged() = 0;                                              // 0
    virtual unsigned short GetScreenWidth() = 0;                                    // 1
    virtual unsigned short GetScreenHeight() = 0;                                   // 2
    virtual HRESULT CreateScreen(HWND window, int sizeCode) = 0;                    // 3
    virtual HRESULT CreateScreenFlagged(HWND window, int sizeCode) = 0;             // 4
    virtual HRESULT Reserved5() = 0;                                                // 5
    virtual HRESULT CloseScreen() = 0;                                              // 6
    virtual HRESULT Reserved7() = 0;                                                // 7
    virtual HRESULT ClearScreen(D3DCOLOR color) = 0;                                // 8
    virtual HRESULT BeginScreen();                                                  // 9
    virtual HRESULT EndScreen() = 0;                                                // 10
    virtual int CreateImageFromBuffer(const ImageBuffer* buffer) = 0;               // 11
    virtual int CreateBlankImage(int width, int height, int format) = 0;            // 12
    virtual void UpdateImage(int image, int x, int y, const ImageBuffer* buffer) = 0;  // 13
    virtual void ReleaseImage(int image) = 0;                                       // 14
    virtual int GetImageWidth(int image) = 0;                                       // 15
    virtual int GetImageHeight(int image) = 0;                                      // 16
    virtual void DrawImage(int x, int y, int image, DWORD flags, D3DCOLOR color) = 0;  // 17
    virtual void SetOrigin(float x, float y) = 0;                                   // 18
    virtual void SetScale(float x, float y) = 0;                                    // 19
    virtual void SetRotation(float degrees) = 0;                                    // 20
    virtual HRESULT Reserved21(int a, int b, int c, int d) = 0;                     // 21
    virtual HRESULT Reserved22(int a, int b, int c, int d) = 0;                     // 22
    virtual bool SetLinearFilter(bool linear) = 0;                                  // 23
    virtual void SetClipRect(int x, int y, int width, int height) = 0;              // 24
    virtual void GetClipRect(int* x, int* y, int* width, int* height) = 0;          // 25
    virtual bool EnableClip(bool enable) = 0;                                       // 26
    virtual bool IsClipEnabled() = 0;                                               // 27
    virtual void Reserved28(int a) = 0;                                             // 28
    virtual HRESULT DrawPoint(int x, int y, D3DCOLOR color) = 0;                    // 29
    virtual HRESULT DrawLine(int x1, int y1, int x2, int y2, D3DCOLOR color) = 0;   // 30
    virtual HRESULT DrawPolygon(int count, const float* points, const D3DCOLOR& color) = 0;  // 31
    virtual HRESULT FillPolygon(int count, const float* points, D3DCOLOR color) = 0;         // 32
    virtual HRESULT FillRect(int x, int y, int width, int height, D3DCOLOR color) = 0;       // 33
    virtual HRESULT DrawRect(int x, int y, int width, int height, D3DCOLOR color) = 0;       // 34
    virtual int DrawString(int x, int y, const char* text, D3DCOLOR color, int size) = 0;    // 35
    virtual int DrawTextBox(int x, int y, int width, int height, const char* text, int size,
                            int spacing, D3DCOLOR color, int flags) = 0;                     // 36
    virtual int DrawMarkupBox(int x, int y, int width, int height, const char* text, int size,
                              int spacing, int flags) = 0;                                   // 37
    virtual D3DCOLOR SetTextColor(int index, D3DCOLOR color) = 0;                   // 38
    virtual int SetFontFamily(int family) = 0;                                      // 39
    virtual void ParseMarkup(const char* source, char* plain) = 0;                  // 40
    virtual int MeasureText(const char* text, int size, int spacing, int* width, int* height) = 0;  // 41
    virtual int WrapText(const char* text, int width, int size, int spacing) = 0;   // 42
    virtual D3DCOLOR GetTextColor(int index) = 0;                                   // 43
    virtual void Reserved44(int a, int b, int c) = 0;                               // 44
    virtual HRESULT Reserved45(int a, int b, int c, int d) = 0;                     // 45
    virtual HRESULT Reserved46(int a, int b, int c) = 0;                            // 46
};

// The C exports use the C calling convention (DISPLAY_CDECL: __cdecl on
// 32-bit Windows) and undecorated names. The class members use the C++
// compiler's member convention (__thiscall on 32-bit Windows).
extern "C" {
// Makes the display object; null when it cannot be allocated.
DISPLAY_API IDisplay* DISPLAY_CDECL CreateDisplayDXD3D8();
// Destroys a display object made by CreateDisplayDXD3D8; null does nothing.
// Call CloseScreen first.
DISPLAY_API void DISPLAY_CDECL DestroyDisplayDXD3D8(IDisplay* display);

// Sample exports.
DISPLAY_API int DISPLAY_CDECL fnQuorbel();
DISPLAY_API extern int nQuorbel;
}

// Sample exported class.
class DISPLAY_API CQuorbel {
public:
    CQuorbel();
    CQuorbel& operator=(const CQuorbel& other);
};
