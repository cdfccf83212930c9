// The display object's image operations (interface positions 11 to 17):
// each looks the handle up in the image table and hands on to the image.
#include "display/CDisplayDXD3D8.h"
#include "device/DeviceState.h"
#include "texture/HandleTable.h"
#include "texture/TextureImage.h"

int CDisplayDXD3D8::CreateImageFromBuffer(const ImageBuffer* buffer) {
    return g_ImageTable.NewImageFromBuffer(buffer);
}

int CDisplayDXD3D8::CreateBlankImage(int width, int height, int format) {
    return g_ImageTable.NewImage(width, height, format);
}

void CDisplayDXD3D8::UpdateImage(int image, int, int, const ImageBuffer* buffer) {
    // The position arguments are not used: the whole buffer goes to the image's top-left corner.
    CTextureImage* record = g_ImageTable.GetImage(image);
    if (record != nullptr && buffer != nullptr) {
        record->Upload(0, 0, buffer->nWidth, buffer->nHeight, buffer, 0, 0);
    }
}

void CDisplayDXD3D8::ReleaseImage(int image) { g_ImageTable.FreeImage(image); }

int CDisplayDXD3D8::GetImageWidth(int image) {
    const CTextureImage* record = g_ImageTable.GetImage(image);
    return record != nullptr ? record->m_nWidth : 0;
}

int CDisplayDXD3D8::GetImageHeight(int image) {
    const CTextureImage* record = g_ImageTable.GetImage(image);
    return record != nullptr ? record->m_nHeight : 0;
}

void CDisplayDXD3D8::DrawImage(int x, int y, int image, DWORD flags, D3DCOLOR color) {
    CTextureImage* record = g_ImageTable.GetImage(image);
    // Outside BeginScreen ... EndScreen nothing is drawn.
    if (record != nullptr && InFrame()) {
        record->Draw(x, y, static_cast<int>(flags), color);
    }
}

void CDisplayDXD3D8::ReleaseAllImages() { g_ImageTable.FreeAllImages(); }
