// Helpers of the texture tests: buffers with known pixels, and readers of
// what the recording device was asked to do.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <display/ImageBuffer.h>

#include "platform/d3d8/d3d8_testing.h"

struct BufferDeleter {
    void operator()(ImageBuffer* buffer) const { DestroyImage(&buffer); }
};
using BufferPtr = std::unique_ptr<ImageBuffer, BufferDeleter>;

// A distinct value for every texel, opaque, so placement errors show.
inline uint32_t PatternTexel(int i, int j) {
    return 0xFF000000u | (static_cast<uint32_t>(i & 0xFF) << 16) | (static_cast<uint32_t>(j & 0xFF) << 8) |
           static_cast<uint32_t>(((i >> 8) * 16 + (j >> 8) * 64 + i * 3 + j * 5) & 0xFF);
}

// An A8R8G8B8 buffer filled by fn(i, j).
template <class Fn>
BufferPtr MakeBuffer32(int width, int height, Fn fn) {
    BufferPtr buffer(CreateImage(width, height, IMAGEFORMAT_A8R8G8B8));
    if (buffer == nullptr) {
        ADD_FAILURE() << "CreateImage failed";
        return buffer;
    }
    uint8_t* row = ImageBufferPixels(buffer.get());
    for (int j = 0; j < height; ++j, row += buffer->nPitch) {
        for (int i = 0; i < width; ++i) {
            const uint32_t value = fn(i, j);
            std::memcpy(row + i * 4, &value, 4);
        }
    }
    return buffer;
}

inline BufferPtr MakePatternBuffer(int width, int height) { return MakeBuffer32(width, height, PatternTexel); }

// A 16-bit buffer filled by fn(i, j).
template <class Fn>
BufferPtr MakeBuffer16(int width, int height, int format, Fn fn) {
    BufferPtr buffer(CreateImage(width, height, format));
    if (buffer == nullptr) {
        ADD_FAILURE() << "CreateImage failed";
        return buffer;
    }
    uint8_t* row = ImageBufferPixels(buffer.get());
    for (int j = 0; j < height; ++j, row += buffer->nPitch) {
        for (int i = 0; i < width; ++i) {
            const uint16_t value = fn(i, j);
            std::memcpy(row + i * 2, &value, 2);
        }
    }
    return buffer;
}

// A texel of a texture as stored, 32-bit formats only.
inline uint32_t Texel32(IDirect3DTexture8* texture, int x, int y) {
    const d3d8test::TextureInfo info = d3d8test::GetTextureInfo(texture);
    uint32_t value = 0;
    std::memcpy(&value, info.bits + static_cast<size_t>(y) * info.pitch + x * 4, 4);
    return value;
}
inline uint16_t Texel16(IDirect3DTexture8* texture, int x, int y) {
    const d3d8test::TextureInfo info = d3d8test::GetTextureInfo(texture);
    uint16_t value = 0;
    std::memcpy(&value, info.bits + static_cast<size_t>(y) * info.pitch + x * 2, 2);
    return value;
}

// The vertices of every recorded textured draw, in order.
inline std::vector<std::vector<d3d8test::TexVertexData>> RecordedQuads() {
    std::vector<std::vector<d3d8test::TexVertexData>> quads;
    for (const d3d8test::Call& call : d3d8test::Calls()) {
        if (call.op == d3d8test::Op::DrawPrimitiveUP) {
            quads.push_back(d3d8test::TexVertices(call));
        }
    }
    return quads;
}
