/* A host written in C, as a host built by another compiler sees the module:
 * it calls every one of IDisplay's 47 operations through the dispatch table
 * by slot index (explicit __thiscall function pointers on 32-bit Windows)
 * and checks the answers the interface fixes. Exits 0 when all hold. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <display/ImageBuffer.h>

#if defined(_WIN64)
#define MEMBER
#else
/* GCC applies the convention to plain function pointers and, under
 * -Wpedantic, says that it is unusual. */
#pragma GCC diagnostic ignored "-Wattributes"
#define MEMBER __attribute__((thiscall))
#endif

/* The interface from C: an object whose first word is its dispatch table. */
typedef void (*AnySlot)(void);
typedef struct Display {
    AnySlot* slots;
} Display;

__declspec(dllimport) Display* DISPLAY_CDECL CreateDisplayDXD3D8(void);
__declspec(dllimport) void DISPLAY_CDECL DestroyDisplayDXD3D8(Display* display);
__declspec(dllimport) int DISPLAY_CDECL fnQuorbel(void);
__declspec(dllimport) extern int nQuorbel;

typedef int(MEMBER* IntFn)(Display*);
typedef unsigned short(MEMBER* UShortFn)(Display*);
typedef HRESULT(MEMBER* ScreenFn)(Display*, HWND, int);
typedef HRESULT(MEMBER* ResultFn)(Display*);
typedef HRESULT(MEMBER* ColorResultFn)(Display*, D3DCOLOR);
typedef int(MEMBER* FromBufferFn)(Display*, const ImageBuffer*);
typedef int(MEMBER* BlankFn)(Display*, int, int, int);
typedef void(MEMBER* UpdateFn)(Display*, int, int, int, const ImageBuffer*);
typedef void(MEMBER* ImageFn)(Display*, int);
typedef int(MEMBER* ImageIntFn)(Display*, int);
typedef void(MEMBER* DrawImageFn)(Display*, int, int, int, DWORD, D3DCOLOR);
typedef void(MEMBER* Float2Fn)(Display*, float, float);
typedef void(MEMBER* Float1Fn)(Display*, float);
typedef HRESULT(MEMBER* Int4ResultFn)(Display*, int, int, int, int);
typedef HRESULT(MEMBER* Int3ResultFn)(Display*, int, int, int);
typedef _Bool(MEMBER* BoolBoolFn)(Display*, _Bool);
typedef void(MEMBER* Int4Fn)(Display*, int, int, int, int);
typedef void(MEMBER* IntPtr4Fn)(Display*, int*, int*, int*, int*);
typedef _Bool(MEMBER* BoolFn)(Display*);
typedef void(MEMBER* Int1Fn)(Display*, int);
typedef void(MEMBER* Int3Fn)(Display*, int, int, int);
typedef HRESULT(MEMBER* PointFn)(Display*, int, int, D3DCOLOR);
typedef HRESULT(MEMBER* LineFn)(Display*, int, int, int, int, D3DCOLOR);
typedef HRESULT(MEMBER* DrawPolygonFn)(Display*, int, const float*, const D3DCOLOR*);
typedef HRESULT(MEMBER* FillPolygonFn)(Display*, int, const float*, D3DCOLOR);
typedef int(MEMBER* DrawStringFn)(Display*, int, int, const char*, D3DCOLOR, int);
typedef int(MEMBER* TextBoxFn)(Display*, int, int, int, int, const char*, int, int, D3DCOLOR, int);
typedef int(MEMBER* MarkupBoxFn)(Display*, int, int, int, int, const char*, int, int, int);
typedef D3DCOLOR(MEMBER* SetColorFn)(Display*, int, D3DCOLOR);
typedef int(MEMBER* FamilyFn)(Display*, int);
typedef void(MEMBER* ParseFn)(Display*, const char*, char*);
typedef int(MEMBER* MeasureFn)(Display*, const char*, int, int, int*, int*);
typedef int(MEMBER* WrapFn)(Display*, const char*, int, int, int);
typedef D3DCOLOR(MEMBER* GetColorFn)(Display*, int);

#define SLOT(type, index) ((type)display->slots[index])

static int g_failures = 0;

static void Check(int ok, const char* what, long long got, long long wanted) {
    if (!ok) {
        printf("FAILED: %s: got %lld (0x%llx), wanted %lld (0x%llx)\n", what, got, (unsigned long long)got, wanted,
               (unsigned long long)wanted);
        ++g_failures;
    }
}
#define EXPECT_EQ(got, wanted, what) \
    do { \
        long long g_ = (long long)(got), w_ = (long long)(wanted); \
        Check(g_ == w_, what, g_, w_); \
    } while (0)

static HWND HiddenWindow(void) {
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "DisplaySlotTest";
    RegisterClassA(&windowClass);
    /* Hidden: no WS_VISIBLE. */
    return CreateWindowExA(0, "DisplaySlotTest", "slot test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, NULL, NULL,
                           windowClass.hInstance, NULL);
}

int main(void) {
    EXPECT_EQ(fnQuorbel(), 42, "fnQuorbel");
    EXPECT_EQ(nQuorbel, 0, "nQuorbel");

    Display* display = CreateDisplayDXD3D8();
    if (display == NULL) {
        printf("FAILED: CreateDisplayDXD3D8 returned null\n");
        return 1;
    }
    HWND window = HiddenWindow();
    if (window == NULL) {
        printf("FAILED: no window\n");
        return 1;
    }

    /* A new object: no screen, white text, family 0. */
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(SLOT(GetColorFn, 43)(display, i), 0xFFFFFFFFu, "GetTextColor (43) on a new object");
    }
    EXPECT_EQ(SLOT(ScreenFn, 3)(display, NULL, 0), E_INVALIDARG, "CreateScreen (3) without a window");

    EXPECT_EQ(SLOT(ScreenFn, 4)(display, window, 300), S_OK, "CreateScreenFlagged (4)");
    EXPECT_EQ(SLOT(IntFn, 0)(display), 1, "IsScreenFlagged (0) after CreateScreenFlagged");
    EXPECT_EQ(SLOT(UShortFn, 1)(display), 300, "GetScreenWidth (1), size code 300");
    EXPECT_EQ(SLOT(UShortFn, 2)(display), 300, "GetScreenHeight (2), size code 300");
    EXPECT_EQ(SLOT(ResultFn, 6)(display), S_OK, "CloseScreen (6)");

    EXPECT_EQ(SLOT(ScreenFn, 3)(display, window, 1), S_OK, "CreateScreen (3)");
    EXPECT_EQ(SLOT(IntFn, 0)(display), 0, "IsScreenFlagged (0) after CreateScreen");
    EXPECT_EQ(SLOT(UShortFn, 1)(display), 800, "GetScreenWidth (1), size code 1");
    EXPECT_EQ(SLOT(UShortFn, 2)(display), 600, "GetScreenHeight (2), size code 1");
    EXPECT_EQ(SLOT(ResultFn, 5)(display), E_NOTIMPL, "Reserved5 (5)");
    EXPECT_EQ(SLOT(ResultFn, 7)(display), E_NOTIMPL, "Reserved7 (7)");

    /* Images. */
    ImageBuffer* buffer = CreateImage(40, 30, IMAGEFORMAT_A8R8G8B8);
    EXPECT_EQ(buffer != NULL, 1, "CreateImage");
    ClearImage(buffer);
    int image = SLOT(FromBufferFn, 11)(display, buffer);
    EXPECT_EQ(image > 0, 1, "CreateImageFromBuffer (11) gives a handle");
    int blank = SLOT(BlankFn, 12)(display, 70, 20, IMAGEFORMAT_A4R4G4B4);
    EXPECT_EQ(blank > 0 && blank != image, 1, "CreateBlankImage (12) gives another handle");
    SLOT(UpdateFn, 13)(display, image, 5, 7, buffer);
    EXPECT_EQ(SLOT(ImageIntFn, 15)(display, image), 40, "GetImageWidth (15)");
    EXPECT_EQ(SLOT(ImageIntFn, 16)(display, image), 30, "GetImageHeight (16)");
    EXPECT_EQ(SLOT(ImageIntFn, 15)(display, blank), 70, "GetImageWidth (15) of the blank image");
    EXPECT_EQ(SLOT(ImageIntFn, 15)(display, 0), 0, "GetImageWidth (15) of handle 0");
    SLOT(ImageFn, 14)(display, blank);
    EXPECT_EQ(SLOT(ImageIntFn, 16)(display, blank), 0, "GetImageHeight (16) of a freed handle");

    /* Draw state. */
    SLOT(Float2Fn, 18)(display, 0.0f, 0.0f);
    SLOT(Float2Fn, 19)(display, 1.0f, 1.0f);
    SLOT(Float1Fn, 20)(display, 0.0f);
    EXPECT_EQ(SLOT(Int4ResultFn, 21)(display, 1, 2, 3, 4), 0, "Reserved21 (21)");
    EXPECT_EQ(SLOT(Int4ResultFn, 22)(display, 1, 2, 3, 4), 0, "Reserved22 (22)");
    EXPECT_EQ(SLOT(BoolBoolFn, 23)(display, 0), 1, "SetLinearFilter (23) answers true");
    SLOT(Int4Fn, 24)(display, 10, 20, 300, 200);
    int clip[4] = {0, 0, 0, 0};
    SLOT(IntPtr4Fn, 25)(display, &clip[0], &clip[1], &clip[2], &clip[3]);
    EXPECT_EQ(clip[0] == 10 && clip[1] == 20 && clip[2] == 300 && clip[3] == 200, 1, "GetClipRect (25)");
    EXPECT_EQ(SLOT(BoolBoolFn, 26)(display, 1), 1, "EnableClip (26) answers its argument");
    EXPECT_EQ(SLOT(BoolFn, 27)(display), 1, "IsClipEnabled (27)");
    EXPECT_EQ(SLOT(BoolBoolFn, 26)(display, 0), 0, "EnableClip (26) off");
    EXPECT_EQ(SLOT(BoolFn, 27)(display), 0, "IsClipEnabled (27) off");
    SLOT(Int1Fn, 28)(display, 5);

    /* A frame using every drawing operation. */
    EXPECT_EQ(SLOT(ResultFn, 9)(display), S_OK, "BeginScreen (9)");
    EXPECT_EQ(SLOT(ColorResultFn, 8)(display, 0xFF202040u), S_OK, "ClearScreen (8)");
    SLOT(DrawImageFn, 17)(display, 10, 10, image, 0, 0xFFFFFFFFu);
    EXPECT_EQ(SLOT(PointFn, 29)(display, 5, 5, 0xFFFF0000u), S_OK, "DrawPoint (29)");
    EXPECT_EQ(SLOT(LineFn, 30)(display, 0, 0, 50, 50, 0xFF00FF00u), S_OK, "DrawLine (30)");
    const float points[6] = {100.0f, 100.0f, 150.0f, 100.0f, 120.0f, 150.0f};
    const D3DCOLOR outline = 0xFFFFFF00u;
    EXPECT_EQ(SLOT(DrawPolygonFn, 31)(display, 3, points, &outline), S_OK, "DrawPolygon (31)");
    EXPECT_EQ(SLOT(FillPolygonFn, 32)(display, 3, points, 0x8000FFFFu), S_OK, "FillPolygon (32)");
    EXPECT_EQ(SLOT(LineFn, 33)(display, 200, 200, 40, 30, 0xFF0000FFu), S_OK, "FillRect (33)");
    EXPECT_EQ(SLOT(LineFn, 34)(display, 250, 200, 40, 30, 0xFFFF00FFu), S_OK, "DrawRect (34)");
    EXPECT_EQ(SLOT(DrawStringFn, 35)(display, 10, 300, "Hello", 0xFFFFFFFFu, 12), 0, "DrawString (35), fonts open");
    EXPECT_EQ(SLOT(TextBoxFn, 36)(display, 10, 320, 200, 40, "Box", 12, 0, 0xFFFFFFFFu, 0) >= 0, 1,
              "DrawTextBox (36)");
    EXPECT_EQ(SLOT(MarkupBoxFn, 37)(display, 10, 360, 200, 40, "~C1Markup", 16, 0, 0) >= 0, 1, "DrawMarkupBox (37)");
    EXPECT_EQ(SLOT(ResultFn, 10)(display), S_OK, "EndScreen (10)");

    /* Text. */
    EXPECT_EQ(SLOT(SetColorFn, 38)(display, 3, 0xFF00FF00u), 0xFFFFFFFFu, "SetTextColor (38) answers the old colour");
    EXPECT_EQ(SLOT(GetColorFn, 43)(display, 3), 0xFF00FF00u, "GetTextColor (43)");
    EXPECT_EQ(SLOT(FamilyFn, 39)(display, 1), 0, "SetFontFamily (39) answers the old family");
    EXPECT_EQ(SLOT(FamilyFn, 39)(display, 0), 1, "SetFontFamily (39) again");
    char plain[32];
    memset(plain, 'x', sizeof plain);
    SLOT(ParseFn, 40)(display, "~C1ab~~c", plain);
    EXPECT_EQ(strcmp(plain, "ab~c"), 0, "ParseMarkup (40)");
    int width = -1, height = -1;
    EXPECT_EQ(SLOT(MeasureFn, 41)(display, "abcd", 12, 0, &width, &height), 24, "MeasureText (41): 4 x 6 pixels");
    EXPECT_EQ(width, 24, "MeasureText (41) width out");
    EXPECT_EQ(SLOT(WrapFn, 42)(display, "abcd", 100, 12, 0) > 0, 1, "WrapText (42)");
    SLOT(Int3Fn, 44)(display, 1, 2, 3);
    EXPECT_EQ(SLOT(Int4ResultFn, 45)(display, 1, 2, 3, 4), 0, "Reserved45 (45)");
    EXPECT_EQ(SLOT(Int3ResultFn, 46)(display, 1, 2, 3), 0, "Reserved46 (46)");

    SLOT(ImageFn, 14)(display, image);
    EXPECT_EQ(SLOT(ResultFn, 6)(display), S_OK, "CloseScreen (6)");
    /* After CloseScreen a frame finds no device. */
    EXPECT_EQ(SLOT(ResultFn, 9)(display), E_FAIL, "BeginScreen (9) without a screen");
    DestroyDisplayDXD3D8(display);
    DestroyDisplayDXD3D8(NULL);
    DestroyImage(&buffer);
    EXPECT_EQ(buffer == NULL, 1, "DestroyImage clears the pointer");
    DestroyWindow(window);

    if (g_failures != 0) {
        printf("%d checks failed\n", g_failures);
        return 1;
    }
    printf("all 47 slots answered as the interface says\n");
    return 0;
}
