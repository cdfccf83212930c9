// The image table: image handles of the display's image operations.
#include "texture/HandleTable.h"
#include "texture/TextureImage.h"

CImageTable g_ImageTable;

int CImageTable::NewImage(int width, int height, int format) {
    CTextureImage* image = new (std::nothrow) CTextureImage;
    if (image == nullptr) {
        return 0;
    }
    const int handle = Take(image);
    if (handle == 0) {
        delete image;
        return 0;
    }
    image->BuildTiles(width, height, format);
    return handle;
}

int CImageTable::NewImageFromBuffer(const ImageBuffer* buffer) {
    if (buffer == nullptr) {
        return 0;
    }
    const int handle = NewImage(buffer->nWidth, buffer->nHeight, buffer->nFormat);
    if (handle != 0) {
        GetImage(handle)->Upload(0, 0, buffer->nWidth, buffer->nHeight, buffer, 0, 0);
    }
    return handle;
}

void CImageTable::FreeImage(int handle) {
    CTextureImage* image = Taken(handle);
    if (image == nullptr) {
        return;
    }
    image->ReleaseTiles();
    delete image;
    Clear(handle);
}

void CImageTable::FreeAllImages() {
    for (int handle = 1; handle < EntryCount(); ++handle) {
        FreeImage(handle);
    }
}
