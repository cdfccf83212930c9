// The extension library's matrix helper used by the module, ours on every
// system (the Windows toolchain has no extension library).
#include "platform/Direct3D8.h"

// Left-handed orthographic projection:
//   2/w  0    0            0
//   0    2/h  0            0
//   0    0    1/(zf-zn)    0
//   0    0    zn/(zn-zf)   1
D3DMATRIX* D3DXMatrixOrthoLH(D3DMATRIX* out, float width, float height, float zNear, float zFar) {
    if (out == nullptr) {
        return nullptr;
    }
    *out = D3DMATRIX{};
    out->m[0][0] = 2.0f / width;
    out->m[1][1] = 2.0f / height;
    out->m[2][2] = 1.0f / (zFar - zNear);
    out->m[3][2] = zNear / (zNear - zFar);
    out->m[3][3] = 1.0f;
    return out;
}
