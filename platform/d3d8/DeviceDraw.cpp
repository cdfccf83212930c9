// DrawPrimitiveUP: validation, recording, reading the vertices, setting up
// the primitives and sending them to the rasterizer or the band renderer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d8/Controls.h"
#include "platform/d3d8/Device.h"
#include "platform/d3d8/Texture.h"

using d3d8test::Call;
using d3d8test::Op;

namespace {

// The most vertices one draw may read.
constexpr UINT kMaxVertices = 1u << 24;

// Callers pass a count from 1 to kMaxVertices - 1, so even the triangle list's product stays
// small: 3 * 16777215 = 50331645 fits a UINT. A primitive type not listed gives 0, which
// DrawPrimitiveUP turns into an invalid call.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
        case D3DPT_POINTLIST:
            return primitives;
        case D3DPT_LINELIST:
            return primitives * 2;
        case D3DPT_LINESTRIP:
            return primitives + 1;
        case D3DPT_TRIANGLELIST:
            return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitives + 2;
        default:
            return 0;
    }
}

// The 16 bytes are a position of four floats, of which ReadVertex uses only x and y. The colour
// comes next and the texture coordinates last, so a vertex with both takes 16 + 4 + 8 = 28 bytes.
// ReadVertex walks the same layout, so the two must change together.
UINT VertexSize(DWORD fvf) {
    return 16 + ((fvf & D3DFVF_DIFFUSE) ? 4 : 0) + ((fvf & D3DFVF_TEX1) ? 8 : 0);
}

// Reads one vertex; false when its position is not a finite number.
bool ReadVertex(const uint8_t* p, DWORD fvf, const pixel::Sampler& sampler, RasterVertex* out) {
    float xyz[2];
    // Copied rather than read through a float pointer, since the caller's bytes need not be
    // aligned.
    std::memcpy(xyz, p, sizeof xyz);
    constexpr float kGuard = static_cast<float>(kGuardPixels);
    // A NaN fails these comparisons, so it lands in the other branch, where it is rejected before
    // any conversion to an integer.
    if (std::fabs(xyz[0]) <= kGuard && std::fabs(xyz[1]) <= kGuard) {
        // The usual case: within the guard band.
        out->x = pixel::RoundToInt(static_cast<double>(xyz[0]) * kSubOne);
        out->y = pixel::RoundToInt(static_cast<double>(xyz[1]) * kSubOne);
        out->far = false;
        // The pixel position is taken back from the snapped one, not from the input float, so that
        // x and px describe exactly the same point.
        out->px = static_cast<double>(out->x) * (1.0 / kSubOne);
        out->py = static_cast<double>(out->y) * (1.0 / kSubOne);
    } else {
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1])) {
            return false;
        }
        // The clamp bounds the fixed-point coordinates only. px and py below keep the true
        // position, and `far` marks that the two differ in this way.
        const double x = std::clamp<double>(xyz[0], -kGuardPixels, kGuardPixels);
        const double y = std::clamp<double>(xyz[1], -kGuardPixels, kGuardPixels);
        out->x = pixel::RoundToInt(x * kSubOne);
        out->y = pixel::RoundToInt(y * kSubOne);
        out->far = true;
        // Beyond the guard band a float is already a multiple of 1/128.
        out->px = static_cast<double>(xyz[0]);
        out->py = static_cast<double>(xyz[1]);
    }
    size_t offset = 16;
    // White is the neutral colour for a vertex without one: modulating by 255 leaves a channel as
    // it was, e.g. Div255(200 * 255) = 200.
    out->color = 0xFFFFFFFFu;
    if (fvf & D3DFVF_DIFFUSE) {
        std::memcpy(&out->color, p + offset, 4);
        offset += 4;
    }
    out->u = out->v = 0;
    if (fvf & D3DFVF_TEX1) {
        float uv[2];
        std::memcpy(uv, p + offset, sizeof uv);
        // Coordinates are scaled to texel units here, so u = 0.5 on a texture 64 wide becomes 32.
        // The vertices therefore depend on the set-up's sampler, which must be current before any
        // is read.
        out->u = static_cast<double>(uv[0]) * sampler.width;
        out->v = static_cast<double>(uv[1]) * sampler.height;
    }
    return true;
}

}  // namespace

// Turns the current states into the form the rasterizers use. Whatever is read here must mark the
// set-up dirty when it changes, otherwise CurrentSetup keeps handing out the old values.
void Device::PrepareDraw(DrawSetup* setup) {
    // Taken without BackBuffer(), which would first raster all the recorded draws and so defeat
    // the recording.
    setup->target = BackBufferPixels();
    setup->width = m_width;
    setup->height = m_height;
    setup->pitch = m_width;
    const DWORD* s = m_stageStates[0];
    pixel::Stage& stage = setup->stage;
    Texture* texture = m_textures[0];
    stage.textured = texture != nullptr;
    if (texture != nullptr) {
        setup->sampler = texture->Sampler();
        // Any addressing mode other than CLAMP leaves the flag false, and the sampler then wraps
        // by masking the index.
        setup->sampler.clampU = s[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP;
        setup->sampler.clampV = s[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP;
    }
    stage.colorOp = s[D3DTSS_COLOROP];
    stage.colorArg1 = s[D3DTSS_COLORARG1];
    stage.colorArg2 = s[D3DTSS_COLORARG2];
    stage.alphaOp = s[D3DTSS_ALPHAOP];
    stage.alphaArg1 = s[D3DTSS_ALPHAARG1];
    stage.alphaArg2 = s[D3DTSS_ALPHAARG2];
    stage.tfactor = m_renderStates[D3DRS_TEXTUREFACTOR];
    stage.minFilter = s[D3DTSS_MINFILTER];
    stage.magFilter = s[D3DTSS_MAGFILTER];
    if (stage.colorOp == D3DTOP_DISABLE) {
        // This has to precede ReadsTexture, which looks at `textured`. It also switches off the
        // alpha operation, since Combine returns the diffuse colour whole for an untextured stage.
        stage.textured = false;  // a disabled stage 0 passes the diffuse colour through
    }
    setup->readsTexture = pixel::ReadsTexture(stage);
    pixel::Blend& blend = setup->blend;
    blend.enabled = m_renderStates[D3DRS_ALPHABLENDENABLE] != FALSE;
    // Factors out of range fall back to ONE and ZERO, which together write the source over the
    // destination.
    blend.src = pixel::NormalizeFactor(m_renderStates[D3DRS_SRCBLEND], D3DBLEND_ONE);
    blend.dst = pixel::NormalizeFactor(m_renderStates[D3DRS_DESTBLEND], D3DBLEND_ZERO);
    setup->cullMode = m_renderStates[D3DRS_CULLMODE];
    // The reference flag and the kernel table are stored so that CurrentSetup can compare them
    // with the active ones at the next draw.
    setup->reference = d3d8internal::GeneralPathForced();
    setup->blendFn = spans::SelectBlend(blend);
    setup->kernels = &spans::Active();
}

const DrawSetup& Device::CurrentSetup(bool* rebuilt) {
    // The test controls can switch the paths and kernels between draws.
    *rebuilt = m_setupDirty || m_setup.reference != d3d8internal::GeneralPathForced() ||
               m_setup.kernels != &spans::Active();
    if (*rebuilt) {
        PrepareDraw(&m_setup);
        m_setupDirty = false;
        // The flat colour constants were worked out under the previous set-up, so they cannot
        // outlive it.
        m_constants.valid = false;
    }
    return m_setup;
}

// Fewer than two threads rules bands out, and a fixed thread setting rules them in. Only when the
// choice is left open does m_threadChoice decide, and the clock is read only while it is waiting
// for a frame to begin.
bool Device::DrawInBands() {
    if (d3d8internal::RenderThreads() < 2) {
        return false;
    }
    if (!d3d8internal::ThreadsByChoice()) {
        return true;
    }
    if (m_threadChoice.Waiting()) {
        m_threadChoice.FrameBegan(ThreadChoice::Now());
    }
    return m_threadChoice.Bands();
}

bool Device::BeginDraw(const DrawSetup& setup, bool rebuilt) {
    if (!DrawInBands()) {
        // Draws must reach the back buffer in call order. If the mode changes with primitives
        // still recorded, drawing at once without this would put the newer ones underneath.
        m_bands.Finish();  // what was recorded comes first
        return false;
    }
    // Without a recording store (no memory for it), draws are rastered at once.
    return m_bands.Use(setup, rebuilt);
}

void Device::Submit(bool deferred, const DrawSetup& setup, const Primitive& primitive) {
    if (deferred) {
        m_bands.Add(primitive);
        if (m_textures[0] != nullptr) {
            // The bound texture may be sampled (the general path samples it
            // even where the stage then ignores it). Stamped after recording:
            // a full store finishes (and moves the serial on) before the
            // primitive is recorded.
            m_textures[0]->Drawn(m_bands.Serial());
        }
    } else {
        // Without bands the one rasterizer covers all rows, from 0 up to m_height.
        m_rasterizer.Draw(setup, primitive, 0, m_height);
    }
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                UINT stride) {
    // Zero or too many primitives give a count of 0, tested before VertexCount multiplies, so the
    // product cannot wrap round to a small number that looks valid.
    const UINT count = primitiveCount >= 1 && primitiveCount < kMaxVertices
                           ? VertexCount(type, primitiveCount)
                           : 0;
    const UINT size = VertexSize(m_fvf);
    HRESULT result = D3D_OK;
    // The stride may exceed the vertex size, with other data in between, but a smaller one would
    // make vertices overlap.
    if (m_fvf == 0 || vertices == nullptr || stride < size || count == 0) {
        result = D3DERR_INVALIDCALL;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
    if (d3d8internal::Recording()) {
        Call call{};
        call.op = Op::DrawPrimitiveUP;
        call.arg[0] = type;
        call.arg[1] = primitiveCount;
        call.arg[2] = stride;
        call.result = result;
        if (result == D3D_OK) {
            // The last vertex counts with its own size, not a full stride, because the caller's
            // memory may end right there. Four vertices of 28 bytes at stride 32 copy 3 * 32 + 28
            // = 124 bytes, not 128.
            call.vertices.assign(bytes, bytes + static_cast<size_t>(count - 1) * stride + size);
        }
        d3d8internal::Record(std::move(call));
    }
    // A lost device draws nothing but still reports success for a valid call. The test comes after
    // recording, so such calls appear in the record too.
    if (result != D3D_OK || m_lost) {
        return result;
    }

    bool rebuilt = false;
    const DrawSetup& setup = CurrentSetup(&rebuilt);
    // Decided once for the whole draw, before any primitive is set up, so that all its primitives
    // go the same way.
    const bool deferred = BeginDraw(setup, rebuilt);
    Primitive& primitive = m_primitive;
    if (type == D3DPT_TRIANGLESTRIP && primitiveCount == 2) {
        // The quad of every sprite, glyph and rectangle: usually one
        // axis-aligned rectangle, set up without the general triangle loop,
        // and most often straight from its stored corners.
        if (!setup.reference) {
            const RectangleSetup quick =
                SetupQuadRectangle(setup, bytes, stride, m_fvf, &m_constants, &primitive);
            if (quick == RectangleSetup::Ready) {
                Submit(deferred, setup, primitive);
                return result;
            }
            // An empty rectangle covers nothing, so the draw is finished. NotRectangle goes on to
            // the full vertex read below.
            if (quick == RectangleSetup::Empty) {
                return result;
            }
        }
        RasterVertex q[4];
        bool valid = true;
        for (UINT i = 0; i < 4; ++i) {
            // ReadVertex stands left of the && so that it runs for all four corners, even after
            // one has failed.
            valid = ReadVertex(bytes + static_cast<size_t>(i) * stride, m_fvf, setup.sampler,
                               &q[i]) &&
                    valid;
        }
        // With a bad corner the quad goes to the general loop instead, which still draws a
        // triangle that does not use it: if only vertex 3 is bad, triangle 0, 1, 2 appears.
        if (valid) {
            // The reference path classifies the two triangles the general
            // way, so that comparing the paths checks the quick set-up too.
            RectangleSetup rectangle;
            if (setup.reference) {
                const RasterVertex first[3] = {q[0], q[1], q[2]};
                // The second triangle starts 2, 1, 3, as `corners` below gives for i = 1, so both
                // triangles wind the same way.
                const RasterVertex second[3] = {q[2], q[1], q[3]};
                rectangle = SetupRectangle(setup, first, second, &primitive);
            } else {
                rectangle = SetupStripRectangle(setup, q, &m_constants, &primitive);
            }
            switch (rectangle) {
                case RectangleSetup::Ready:
                    Submit(deferred, setup, primitive);
                    break;
                case RectangleSetup::Empty:
                    break;
                case RectangleSetup::NotRectangle:
                    // Two triangles, as the strip loop below draws them.
                    if (SetupTriangle(setup, q[0], q[1], q[2], &primitive)) {
                        Submit(deferred, setup, primitive);
                    }
                    if (SetupTriangle(setup, q[2], q[1], q[3], &primitive)) {
                        Submit(deferred, setup, primitive);
                    }
                    break;
            }
            return result;
        }
    }
    // Vertices are read one primitive at a time into fixed storage.
    RasterVertex v[2];
    bool valid[2];
    // Points use slot 0 only, lines use both. An unreadable vertex drops just the primitives that
    // use it, and the draw goes on.
    auto read = [&](UINT index, UINT slot) {
        valid[slot] =
            ReadVertex(bytes + static_cast<size_t>(index) * stride, m_fvf, setup.sampler, &v[slot]);
    };
    switch (type) {
        case D3DPT_POINTLIST:
            for (UINT i = 0; i < count; ++i) {
                read(i, 0);
                if (valid[0] && SetupPoint(setup, v[0], &primitive)) {
                    Submit(deferred, setup, primitive);
                }
            }
            break;
        case D3DPT_LINELIST:
        case D3DPT_LINESTRIP: {
            // With four vertices a list draws 0-1 and 2-3, while a strip draws 0-1, 1-2 and 2-3.
            const UINT step = type == D3DPT_LINELIST ? 2 : 1;
            for (UINT i = 0; i + 1 < count; i += step) {
                read(i, 0);
                read(i + 1, 1);
                if (valid[0] && valid[1] && SetupLine(setup, v[0], v[1], &primitive)) {
                    Submit(deferred, setup, primitive);
                }
            }
            break;
        }
        case D3DPT_TRIANGLELIST:
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: {
            // Triangle i's three vertex indices.
            auto corners = [type](UINT i, UINT out[3]) {
                if (type == D3DPT_TRIANGLELIST) {
                    out[0] = 3 * i, out[1] = 3 * i + 1, out[2] = 3 * i + 2;
                } else if (type == D3DPT_TRIANGLEFAN) {
                    out[0] = 0, out[1] = i + 1, out[2] = i + 2;
                } else if (i % 2 == 0) {
                    out[0] = i, out[1] = i + 1, out[2] = i + 2;
                } else {
                    // Odd strip triangles swap their first two corners. Without that every second
                    // one would wind the other way, and culling would treat it as the opposite
                    // face.
                    out[0] = i + 1, out[1] = i, out[2] = i + 2;
                }
            };
            // Strips and fans share vertices between neighbours: the last
            // four read are kept.
            RasterVertex kept[4];
            bool keptValid[4] = {};
            // ~0u is far above any index a draw can reach, so each slot starts out as a miss.
            UINT keptIndex[4] = {~0u, ~0u, ~0u, ~0u};
            RasterVertex tri[2][3];
            bool triValid[2];
            auto load = [&](UINT i, int which) {
                UINT idx[3];
                corners(i, idx);
                triValid[which] = true;
                for (int k = 0; k < 3; ++k) {
                    // Four neighbouring indices fall into four different slots. Indices further
                    // apart may evict one another: in a fan, vertex 4 takes the slot of vertex 0,
                    // which is then read again for the next triangle.
                    const UINT slot = idx[k] & 3;
                    if (keptIndex[slot] != idx[k]) {
                        keptIndex[slot] = idx[k];
                        keptValid[slot] =
                            ReadVertex(bytes + static_cast<size_t>(idx[k]) * stride, m_fvf,
                                       setup.sampler, &kept[slot]);
                    }
                    // Copied out at once, because a later corner or the next triangle may reuse
                    // the slot.
                    tri[which][k] = kept[slot];
                    triValid[which] = triValid[which] && keptValid[slot];
                }
            };
            for (UINT i = 0; i < primitiveCount;) {
                load(i, 0);
                // Tries to draw this triangle and the next as one rectangle. A bad first triangle
                // rules that out, so the second is not loaded for it.
                if (i + 1 < primitiveCount && triValid[0]) {
                    load(i + 1, 1);
                    const RectangleSetup rectangle =
                        triValid[1] ? SetupRectangle(setup, tri[0], tri[1], &primitive)
                                    : RectangleSetup::NotRectangle;
                    if (rectangle != RectangleSetup::NotRectangle) {
                        if (rectangle == RectangleSetup::Ready) {
                            Submit(deferred, setup, primitive);
                        }
                        // Both triangles are used up, also when the rectangle is empty.
                        i += 2;
                        continue;
                    }
                }
                if (triValid[0] &&
                    SetupTriangle(setup, tri[0][0], tri[0][1], tri[0][2], &primitive)) {
                    Submit(deferred, setup, primitive);
                }
                // Only the first triangle is done. The second becomes the first of the next pair,
                // so a rectangle starting at any triangle is still found, and its vertices are
                // normally still in the kept slots.
                ++i;
            }
            break;
        }
        default:
            break;
    }
    return result;
}
