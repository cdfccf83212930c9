// Software pixel buffers: layout, ownership and blits.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>
#include <display/ImageBuffer.h>

namespace {

struct BufferDeleter {
    void operator()(ImageBuffer* image) const { DestroyImage(&image); }
};
using BufferPtr = std::unique_ptr<ImageBuffer, BufferDeleter>;

// A buffer whose 16-bit pixels hold their own index plus `base`.
BufferPtr Numbered(int width, int height, int format, uint16_t base) {
    BufferPtr image(CreateImage(width, height, format));
    auto* pixels = reinterpret_cast<uint16_t*>(ImageBufferPixels(image.get()));
    for (int i = 0; i < width * height; ++i) {
        pixels[i] = static_cast<uint16_t>(base + i);
    }
    return image;
}

uint16_t At(const ImageBuffer* image, int x, int y) {
    uint16_t value;
    std::memcpy(&value, ImageBufferPixelsConst(image) + y * image->nPitch + x * 2, 2);
    return value;
}

TEST(ImageBuffer, HeaderIsSixteenBytesBeforeThePixels) {
    static_assert(sizeof(ImageBuffer) == 16);
    BufferPtr image(CreateImage(3, 2, 2));
    const auto* raw = reinterpret_cast<const int32_t*>(image.get());
    EXPECT_EQ(raw[0], 3);
    EXPECT_EQ(raw[1], 2);
    EXPECT_EQ(raw[2], 12);
    EXPECT_EQ(raw[3], 2);
    EXPECT_EQ(ImageBufferPixels(image.get()), reinterpret_cast<uint8_t*>(image.get()) + 16);
}

TEST(ImageBuffer, CreateSizesPitchByFormatAndZeroesPixels) {
    struct Case { int width, height, format; int pitch; };
    const Case cases[] = {{3, 2, 2, 12}, {3, 2, 0, 6}, {3, 2, 1, 6}, {3, 2, 7, 6}, {1, 1, 2, 4}};
    for (const Case& c : cases) {
        BufferPtr image(CreateImage(c.width, c.height, c.format));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->nWidth, c.width);
        EXPECT_EQ(image->nHeight, c.height);
        EXPECT_EQ(image->nPitch, c.pitch);
        EXPECT_EQ(image->nFormat, c.format);
        for (int i = 0; i < c.pitch * c.height; ++i) {
            ASSERT_EQ(ImageBufferPixels(image.get())[i], 0) << "byte " << i;
        }
    }
}

TEST(ImageBuffer, CreateRefusesSizesOutsideTheInvariants) {
    EXPECT_EQ(CreateImage(0, 5, 1), nullptr);
    EXPECT_EQ(CreateImage(5, 0, 1), nullptr);
    EXPECT_EQ(CreateImage(-1, 5, 1), nullptr);
    EXPECT_EQ(CreateImage(5, -3, 2), nullptr);
    // Byte counts that do not fit in 32 bits.
    EXPECT_EQ(CreateImage(65536, 65536, 2), nullptr);
    EXPECT_EQ(CreateImage(0x40000000, 1, 2), nullptr);
    // Sizes whose byte count does not fit even in 64 bits: refused, without
    // overflowing on the way (the sanitizer build reports that).
    EXPECT_EQ(CreateImage(INT_MAX, INT_MAX, 2), nullptr);
    EXPECT_EQ(CreateImage(INT_MAX, INT_MAX, 1), nullptr);
    EXPECT_EQ(CreateImage(INT_MAX, 2, 2), nullptr);
    EXPECT_EQ(CreateImage(2, INT_MAX, 2), nullptr);
}

TEST(ImageBuffer, DestroyNullsTheVariableAndToleratesNull) {
    ImageBuffer* image = CreateImage(4, 4, 1);
    DestroyImage(&image);
    EXPECT_EQ(image, nullptr);
    DestroyImage(&image);  // already null: nothing happens
    EXPECT_EQ(image, nullptr);
    DestroyImage(nullptr);  // a null address is ignored
}

TEST(ImageBuffer, DuplicateIsASeparateEqualBlock) {
    BufferPtr source = Numbered(5, 3, 1, 100);
    BufferPtr copy(DuplicateImage(source.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(std::memcmp(copy.get(), source.get(), 16 + 10 * 3), 0);
    ImageBufferPixels(source.get())[0] = 0xAB;
    EXPECT_NE(ImageBufferPixels(copy.get())[0], 0xAB);
    EXPECT_EQ(DuplicateImage(nullptr), nullptr);
}

// A buffer the host built itself may have rows longer than its pixels; the
// copy reads each row at the source's pitch and writes it at its own.
TEST(ImageBuffer, DuplicateOfAPaddedBufferCopiesEachRowAtItsOwnPitch) {
    for (const int format : {IMAGEFORMAT_A4R4G4B4, IMAGEFORMAT_A8R8G8B8}) {
        const int width = 3, height = 4, bpp = format == IMAGEFORMAT_A8R8G8B8 ? 4 : 2;
        const int pitch = width * bpp + 6;  // six bytes of padding a row
        std::vector<uint8_t> block(sizeof(ImageBuffer) + static_cast<size_t>(pitch) * height, 0xEE);
        auto* host = reinterpret_cast<ImageBuffer*>(block.data());
        *host = ImageBuffer{width, height, pitch, format};
        for (int y = 0; y < height; ++y) {
            for (int i = 0; i < width * bpp; ++i) {
                ImageBufferPixels(host)[y * pitch + i] = static_cast<uint8_t>(16 * y + i);
            }
        }
        BufferPtr copy(DuplicateImage(host));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->nPitch, width * bpp);
        for (int y = 0; y < height; ++y) {
            for (int i = 0; i < width * bpp; ++i) {
                ASSERT_EQ(ImageBufferPixels(copy.get())[y * copy->nPitch + i], 16 * y + i)
                    << "format " << format << " row " << y << " byte " << i;
            }
        }
    }
}

TEST(ImageBuffer, ClearZeroesPixelsAndKeepsHeader) {
    BufferPtr image = Numbered(4, 2, 0, 1);
    ClearImage(image.get());
    EXPECT_EQ(image->nWidth, 4);
    EXPECT_EQ(image->nHeight, 2);
    EXPECT_EQ(image->nPitch, 8);
    EXPECT_EQ(image->nFormat, 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ImageBufferPixels(image.get())[i], 0);
    }
    ClearImage(nullptr);
}

TEST(ImageBuffer, BltPlacesTheWholeSourceAtThePoint) {
    BufferPtr destination = Numbered(4, 4, 1, 0);
    BufferPtr source = Numbered(2, 2, 1, 1000);
    BltImage(destination.get(), 1, 1, source.get());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            const uint16_t expected = inside ? static_cast<uint16_t>(1000 + (y - 1) * 2 + (x - 1))
                                             : static_cast<uint16_t>(y * 4 + x);
            EXPECT_EQ(At(destination.get(), x, y), expected) << x << "," << y;
        }
    }
}

TEST(ImageBuffer, BltOfDifferentFormatsOrNullDoesNothing) {
    BufferPtr destination = Numbered(4, 4, 1, 0);
    BufferPtr source = Numbered(2, 2, 0, 1000);
    BltImage(destination.get(), 0, 0, source.get());
    BltImage(destination.get(), 0, 0, nullptr);
    BltImage(nullptr, 0, 0, source.get());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(At(destination.get(), i % 4, i / 4), i);
    }
}

TEST(ImageBuffer, BltClipsTheSourceToTheDestination) {
    struct Case { int x, y; };
    const Case cases[] = {{3, 3}, {-1, -1}, {-5, 0}, {4, 0}, {2, -1}};
    for (const Case& c : cases) {
        BufferPtr destination = Numbered(4, 4, 1, 0);
        BufferPtr source = Numbered(3, 3, 1, 1000);
        BltImage(destination.get(), c.x, c.y, source.get());
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int sx = x - c.x, sy = y - c.y;
                const bool inside = sx >= 0 && sx < 3 && sy >= 0 && sy < 3;
                const uint16_t expected = inside ? static_cast<uint16_t>(1000 + sy * 3 + sx)
                                                 : static_cast<uint16_t>(y * 4 + x);
                EXPECT_EQ(At(destination.get(), x, y), expected) << "case " << c.x << "," << c.y;
            }
        }
    }
}

TEST(ImageBuffer, BltOntoItselfCopiesOverlappingRowsCorrectly) {
    struct Case { int x, y; };
    const Case cases[] = {{1, 1}, {-1, -1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}};
    for (const Case& c : cases) {
        BufferPtr image = Numbered(5, 5, 1, 0);
        BufferPtr original(DuplicateImage(image.get()));
        BltImage(image.get(), c.x, c.y, image.get());
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                const int sx = x - c.x, sy = y - c.y;
                const bool inside = sx >= 0 && sx < 5 && sy >= 0 && sy < 5;
                const uint16_t expected = inside ? At(original.get(), sx, sy) : At(original.get(), x, y);
                EXPECT_EQ(At(image.get(), x, y), expected) << "case " << c.x << "," << c.y << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
