// Loads libdisplay.so as a host does: dlopen, the exported factory, and calls
// through the host's own declaration of the interface, by position.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdint>

namespace host {

// The host's copy of the interface: 47 operations in their fixed order.
struct Window;
struct Buffer;
// Calls made through this class find their function by its position in the virtual table alone, so
// the order of the declarations is what ties the test to the library. Moving, adding or removing
// an operation shifts those after it, and a call then reaches another function with the wrong
// arguments. There is no destructor slot either; a display goes back through the library's own
// destroy function.
class Display {
public:
    virtual int IsScreenFlagged() = 0;
    virtual unsigned short GetScreenWidth() = 0;
    virtual unsigned short GetScreenHeight() = 0;
    virtual int32_t CreateScreen(Window* window, int sizeCode) = 0;
    virtual int32_t CreateScreenFlagged(Window* window, int sizeCode) = 0;
    // The number in a Reserved name is its position counted from 0, which helps when checking the
    // order: five operations precede Reserved5.
    virtual int32_t Reserved5() = 0;
    virtual int32_t CloseScreen() = 0;
    virtual int32_t Reserved7() = 0;
    virtual int32_t ClearScreen(uint32_t color) = 0;
    virtual int32_t BeginScreen() = 0;
    virtual int32_t EndScreen() = 0;
    virtual int CreateImageFromBuffer(const Buffer* buffer) = 0;
    virtual int CreateBlankImage(int width, int height, int format) = 0;
    virtual void UpdateImage(int image, int x, int y, const Buffer* buffer) = 0;
    virtual void ReleaseImage(int image) = 0;
    virtual int GetImageWidth(int image) = 0;
    virtual int GetImageHeight(int image) = 0;
    virtual void DrawImage(int x, int y, int image, uint32_t flags, uint32_t color) = 0;
    virtual void SetOrigin(float x, float y) = 0;
    virtual void SetScale(float x, float y) = 0;
    virtual void SetRotation(float degrees) = 0;
    virtual int32_t Reserved21(int, int, int, int) = 0;
    virtual int32_t Reserved22(int, int, int, int) = 0;
    virtual bool SetLinearFilter(bool linear) = 0;
    virtual void SetClipRect(int x, int y, int width, int height) = 0;
    virtual void GetClipRect(int* x, int* y, int* width, int* height) = 0;
    virtual bool EnableClip(bool enable) = 0;
    virtual bool IsClipEnabled() = 0;
    virtual void Reserved28(int) = 0;
    virtual int32_t DrawPoint(int x, int y, uint32_t color) = 0;
    virtual int32_t DrawLine(int x1, int y1, int x2, int y2, uint32_t color) = 0;
    // The colour goes by reference here but by value in FillPolygon. A reference is passed as an
    // address, so a declaration by value would make the library read the colour itself as a
    // pointer.
    virtual int32_t DrawPolygon(int count, const float* points, const uint32_t& color) = 0;
    virtual int32_t FillPolygon(int count, const float* points, uint32_t color) = 0;
    virtual int32_t FillRect(int x, int y, int width, int height, uint32_t color) = 0;
    virtual int32_t DrawRect(int x, int y, int width, int height, uint32_t color) = 0;
    virtual int DrawString(int x, int y, const char* text, uint32_t color, int size) = 0;
    virtual int DrawTextBox(int, int, int, int, const char*, int, int, uint32_t, int) = 0;
    virtual int DrawMarkupBox(int, int, int, int, const char*, int, int, int) = 0;
    virtual uint32_t SetTextColor(int index, uint32_t color) = 0;
    virtual int SetFontFamily(int family) = 0;
    virtual void ParseMarkup(const char* source, char* plain) = 0;
    virtual int MeasureText(const char* text, int size, int spacing, int* width, int* height) = 0;
    virtual int WrapText(const char* text, int width, int size, int spacing) = 0;
    virtual uint32_t GetTextColor(int index) = 0;
    virtual void Reserved44(int, int, int) = 0;
    virtual int32_t Reserved45(int, int, int, int) = 0;
    virtual int32_t Reserved46(int, int, int) = 0;
};

}  // namespace host

namespace {

// Opens the library for the test and looks up its entry points by name; nothing of the library is
// linked in, and the test handles displays and windows through pointers alone.
class HostLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW binds the library's undefined functions at once, so one that cannot be resolved
        // fails here and not at a later call. RTLD_LOCAL keeps its symbols out of the global
        // scope, which leaves dlsym on this handle as the way to them.
        library = dlopen(DISPLAY_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        // A fatal failure ends SetUp, so no name is looked up through a null handle, and
        // GoogleTest then skips the test body.
        ASSERT_NE(library, nullptr) << dlerror();
        create = Resolve<host::Display* (*)()>("CreateDisplayDXD3D8");
        destroy = Resolve<void (*)(host::Display*)>("DestroyDisplayDXD3D8");
        makeWindow = Resolve<host::Window* (*)(int, int)>("HostWindowCreateOffscreen");
        destroyWindow = Resolve<void (*)(host::Window*)>("HostWindowDestroy");
        pixels = Resolve<const uint32_t* (*)(host::Window*, int*, int*, int*)>("HostWindowPixels");
        presentCount = Resolve<unsigned (*)(host::Window*)>("HostWindowPresentCount");
        fn = Resolve<int (*)()>("fnQuorbel");
    }
    void TearDown() override {
        // TearDown also runs after a failed load, when there is no handle to close. Displays and
        // windows must be gone by now, since their code leaves with the library.
        if (library != nullptr) dlclose(library);
    }
    // A name that is not found is recorded as a failure and comes back as null, without ending
    // SetUp, so one run reports every missing name.
    template <typename T>
    T Resolve(const char* name) {
        void* symbol = dlsym(library, name);
        EXPECT_NE(symbol, nullptr) << name;
        // The cast cannot check T against the real function: a wrong signature compiles and shows
        // itself only when called.
        return reinterpret_cast<T>(symbol);
    }

    void* library = nullptr;
    host::Display* (*create)() = nullptr;
    void (*destroy)(host::Display*) = nullptr;
    host::Window* (*makeWindow)(int, int) = nullptr;
    void (*destroyWindow)(host::Window*) = nullptr;
    const uint32_t* (*pixels)(host::Window*, int*, int*, int*) = nullptr;
    unsigned (*presentCount)(host::Window*) = nullptr;
    int (*fn)() = nullptr;
};

// One window serves four displays in turn. Each opens its screen by size code, draws between
// BeginScreen and EndScreen, and has its pixels checked in the frame the window kept.
TEST_F(HostLoad, DrawsPrimitivesAtEverySizeCode) {
    ASSERT_EQ(fn(), 42);
    struct Case { int code, width, height; };
    const Case cases[] = {{0, 640, 480}, {1, 800, 600}, {2, 1024, 768}, {200, 200, 200}};
    // The window's size differs from every case, so the sizes read back below must come from the
    // screen and not from the window.
    host::Window* window = makeWindow(320, 240);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        host::Display* display = create();
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(display->CreateScreen(window, c.code), 0);
        EXPECT_EQ(display->GetScreenWidth(), c.width);
        EXPECT_EQ(display->GetScreenHeight(), c.height);
        // The literal is too large for int32_t and so is unsigned; the cast keeps its bits and
        // gives -2147467263, to compare with the signed result.
        EXPECT_EQ(display->Reserved5(), static_cast<int32_t>(0x80004001));
        EXPECT_EQ(display->GetTextColor(9), 0xFFFFFFFFu);
        EXPECT_TRUE(display->EnableClip(true));
        EXPECT_TRUE(display->IsClipEnabled());
        // Clipping goes off again before drawing, so it cannot cut the shapes whose pixels are
        // counted below.
        display->EnableClip(false);
        ASSERT_EQ(display->BeginScreen(), 0);
        ASSERT_EQ(display->ClearScreen(0xFF000000), 0);
        ASSERT_EQ(display->FillRect(10, 20, 30, 40, 0xFFFF0000), 0);
        ASSERT_EQ(display->DrawLine(0, 100, 10, 100, 0xFF00FF00), 0);
        // The last pixel of the last row shows that the drawing area reaches the full size of the
        // case.
        ASSERT_EQ(display->DrawPoint(c.width - 1, c.height - 1, 0xFF0000FF), 0);
        const uint32_t white = 0xFFFFFFFF;
        const float outline[] = {150, 10, 190, 10, 190, 50};
        ASSERT_EQ(display->DrawPolygon(3, outline, white), 0);
        ASSERT_EQ(display->EndScreen(), 0);

        int w = 0, h = 0, pitch = 0;
        // The pixels belong to the frame the window holds, so the pointer must not be used after
        // the next present or after the window is destroyed.
        const uint32_t* frame = pixels(window, &w, &h, &pitch);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        // The pitch is in bytes, hence the division by 4 to step in pixels. The mask drops the top
        // byte, so the red drawn as 0xFFFF0000 is compared as 0xFF0000.
        auto at = [&](int x, int y) { return frame[y * (pitch / 4) + x] & 0xFFFFFFu; };
        int red = 0;
        // The scanned block of 60 by 80 reaches past the rectangle on all sides. The position
        // check catches red outside x 10 to 39 and y 20 to 59, and the count catches holes: a
        // missing column would leave 1160 of the 1200 pixels.
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 60; ++x) {
                if (at(x, y) == 0xFF0000u) {
                    ++red;
                    EXPECT_TRUE(x >= 10 && x < 40 && y >= 20 && y < 60) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(red, 30 * 40);
        EXPECT_EQ(at(0, 100), 0x00FF00u);
        EXPECT_EQ(at(9, 100), 0x00FF00u);
        // A line leaves out its end point: from x 0 to 10 it lights 0 to 9, and pixel 10 keeps the
        // clear colour.
        EXPECT_EQ(at(10, 100), 0u);
        EXPECT_EQ(at(c.width - 1, c.height - 1), 0x0000FFu);
        EXPECT_EQ(at(150, 10), 0xFFFFFFu);
        EXPECT_EQ(display->CloseScreen(), 0);
        destroy(display);
    }
    // The count lives in the window and runs on across the displays, so four cases with one
    // present each give 4.
    EXPECT_EQ(presentCount(window), 4u);
    destroyWindow(window);
}

}  // namespace
