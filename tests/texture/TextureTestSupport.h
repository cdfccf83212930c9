// Helpers of the texture tests: buffers with known pixels (TestBuffers.h),
// and readers of what the recording device was asked to do.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d8/d3d8_testing.h"
#include "support/TestBuffers.h"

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
