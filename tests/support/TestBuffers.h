// Image buffers with known pixels, made as a host makes them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include <display/ImageBuffer.h>

struct BufferDeleter {
    void operator()(ImageBuffer* buffer) const { DestroyImage(&buffer); }
};
using BufferPtr = std::unique_ptr<ImageBuffer, BufferDeleter>;

// A distinct value for every texel, opaque, so placement errors show.
inline uint32_t PatternTexel(int i, int j) {
    return 0xFF000000u | (static_cast<uint32_t>(i & 0xFF) << 16) | (static_cast<uint32_t>(j & 0xFF) << 8) |
           static_cast<uint32_t>(((i >> 8) * 16 + (j >> 8) * 64 + i * 3 + j * 5) & 0xFF);
}

// A buffer of the given format whose texels, each a Texel, are fn(i, j).
template <class Texel, class Fn>
BufferPtr MakeBufferOf(int width, int height, int format, Fn fn) {
    BufferPtr buffer(CreateImage(width, height, format));
    if (buffer == nullptr) {
        ADD_FAILURE() << "CreateImage failed";
        return buffer;
    }
    uint8_t* row = ImageBufferPixels(buffer.get());
    for (int j = 0; j < height; ++j, row += buffer->nPitch) {
        for (int i = 0; i < width; ++i) {
            const Texel value = static_cast<Texel>(fn(i, j));
            std::memcpy(row + i * sizeof(Texel), &value, sizeof(Texel));
        }
    }
    return buffer;
}

// An A8R8G8B8 buffer filled by fn(i, j).
template <class Fn>
BufferPtr MakeBuffer32(int width, int height, Fn fn) {
    return MakeBufferOf<uint32_t>(width, height, IMAGEFORMAT_A8R8G8B8, fn);
}

inline BufferPtr MakePatternBuffer(int width, int height) { return MakeBuffer32(width, height, PatternTexel); }

// A 16-bit buffer filled by fn(i, j).
template <class Fn>
BufferPtr MakeBuffer16(int width, int height, int format, Fn fn) {
    return MakeBufferOf<uint16_t>(width, height, format, fn);
}
