// The interface's virtual table: every operation at its fixed position.
#include <gtest/gtest.h>

#include <cstring>

#include "display/CDisplayDXD3D8.h"

namespace {

// Position of a virtual operation in its class's virtual table (Itanium ABI:
// a pointer to a virtual member holds 1 + the entry's byte offset).
template <typename F>
long Slot(F member) {
    // The two words of a member pointer in this ABI; the adjustment to the object's address is
    // copied but not used.
    struct Raw {
        uintptr_t ptr;
        ptrdiff_t adjust;
    } raw;
    // The copy below needs equal sizes, so an ABI with another form of member pointer stops the
    // build here.
    static_assert(sizeof(F) == sizeof(Raw));
    std::memcpy(&raw, &member, sizeof raw);
    // An odd value marks a virtual member. With 8-byte pointers the entry at index 2 has offset
    // 16, is held as 17, and gives (17 - 1) / 8 = 2.
    EXPECT_EQ(raw.ptr & 1u, 1u) << "not a virtual operation";
    return static_cast<long>((raw.ptr - 1) / sizeof(void*));
}

// Checks the interface and the class that implements it, so a change of order in either shows. The
// name must not be overloaded, or the template cannot deduce its type.
#define EXPECT_SLOT(name, index)                          \
    EXPECT_EQ(Slot(&IDisplay::name), index) << #name;     \
    EXPECT_EQ(Slot(&CDisplayDXD3D8::name), index) << #name

TEST(InterfaceAbi, EveryOperationSitsAtItsPosition) {
    EXPECT_SLOT(IsScreenFlagged, 0);
    EXPECT_SLOT(GetScreenWidth, 1);
    EXPECT_SLOT(GetScreenHeight, 2);
    EXPECT_SLOT(CreateScreen, 3);
    EXPECT_SLOT(CreateScreenFlagged, 4);
    EXPECT_SLOT(Reserved5, 5);
    EXPECT_SLOT(CloseScreen, 6);
    EXPECT_SLOT(Reserved7, 7);
    EXPECT_SLOT(ClearScreen, 8);
    EXPECT_SLOT(BeginScreen, 9);
    EXPECT_SLOT(EndScreen, 10);
    EXPECT_SLOT(CreateImageFromBuffer, 11);
    EXPECT_SLOT(CreateBlankImage, 12);
    EXPECT_SLOT(UpdateImage, 13);
    EXPECT_SLOT(ReleaseImage, 14);
    EXPECT_SLOT(GetImageWidth, 15);
    EXPECT_SLOT(GetImageHeight, 16);
    EXPECT_SLOT(DrawImage, 17);
    EXPECT_SLOT(SetOrigin, 18);
    EXPECT_SLOT(SetScale, 19);
    EXPECT_SLOT(SetRotation, 20);
    EXPECT_SLOT(Reserved21, 21);
    EXPECT_SLOT(Reserved22, 22);
    EXPECT_SLOT(SetLinearFilter, 23);
    EXPECT_SLOT(SetClipRect, 24);
    EXPECT_SLOT(GetClipRect, 25);
    EXPECT_SLOT(EnableClip, 26);
    EXPECT_SLOT(IsClipEnabled, 27);
    EXPECT_SLOT(Reserved28, 28);
    EXPECT_SLOT(DrawPoint, 29);
    EXPECT_SLOT(DrawLine, 30);
    EXPECT_SLOT(DrawPolygon, 31);
    EXPECT_SLOT(FillPolygon, 32);
    EXPECT_SLOT(FillRect, 33);
    EXPECT_SLOT(DrawRect, 34);
    EXPECT_SLOT(DrawString, 35);
    EXPECT_SLOT(DrawTextBox, 36);
    EXPECT_SLOT(DrawMarkupBox, 37);
    EXPECT_SLOT(SetTextColor, 38);
    EXPECT_SLOT(SetFontFamily, 39);
    EXPECT_SLOT(ParseMarkup, 40);
    EXPECT_SLOT(MeasureText, 41);
    EXPECT_SLOT(WrapText, 42);
    EXPECT_SLOT(GetTextColor, 43);
    EXPECT_SLOT(Reserved44, 44);
    EXPECT_SLOT(Reserved45, 45);
    EXPECT_SLOT(Reserved46, 46);
}

// One pointer in size means the interface holds its table pointer and no fields. A virtual
// destructor would take table entries of its own and shift the operations declared after it; the
// implementing class may have one because its entries follow the inherited ones.
TEST(InterfaceAbi, InterfaceHasNoDataAndNoDestructorSlot) {
    EXPECT_EQ(sizeof(IDisplay), sizeof(void*));
    EXPECT_FALSE(std::has_virtual_destructor_v<IDisplay>);
    EXPECT_TRUE(std::has_virtual_destructor_v<CDisplayDXD3D8>);
}

}  // namespace
