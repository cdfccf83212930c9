// The image table: image handles of the display's image operations.
#include <cstdint>
#include <cstdio>

#include "device/DeviceState.h"
#include "device/ModuleLog.h"
#include "texture/HandleTable.h"
#include "texture/TextureImage.h"
#include "texture/TextureTile.h"

CImageTable g_ImageTable;

namespace {
// Why an image was refused; each is reported once until a screen is opened.
enum Refusal { kNoScreen, kSize, kFormat, kTextureMemory, kMemory, kTextureLock };
}  // namespace

int CImageTable::Refuse(int reason, int width, int height, int format, const char* why) {
    const unsigned bit = 1u << reason;
    if ((m_refusalsReported & bit) == 0 && ModuleLogEnabled()) {
        m_refusalsReported |= bit;
        ModuleLog("image %d x %d (format %d) not made: %s; later images refused for this reason are not "
                  "reported until a screen is opened",
                  width, height, format, why);
    }
    return 0;
}

int CImageTable::NewImage(int width, int height, int format) {
    // Everything that can be known before a texture is made is checked first,
    // so a refused image costs nothing.
    if (g_Device == nullptr) {
        return Refuse(kNoScreen, width, height, format, "no screen (images are made after CreateScreen)");
    }
    if (width < 1 || height < 1) {
        return Refuse(kSize, width, height, format, "size (width and height must be 1 or more)");
    }
    if (format != IMAGEFORMAT_A1R5G5B5 && format != IMAGEFORMAT_A4R4G4B4 && format != IMAGEFORMAT_A8R8G8B8) {
        return Refuse(kFormat, width, height, format, "format (0, 1 and 2 are the image formats)");
    }
    D3DFORMAT d3dFormat = D3DFMT_UNKNOWN;
    int tileFormat = format;
    if (!ChooseTileFormat(format, &d3dFormat, &tileFormat)) {
        return Refuse(kFormat, width, height, format, "format (the adapter has no texture format for it)");
    }
    const int64_t maxW = g_MaxTextureWidth;
    const int64_t maxH = g_MaxTextureHeight;
    if (maxW <= 0 || maxH <= 0) {
        return Refuse(kSize, width, height, format, "size (the device reports no texture size)");
    }
    const int64_t blocks = ((width + maxW - 1) / maxW) * ((height + maxH - 1) / maxH);
    if (blocks > static_cast<int64_t>(CTextureImage::kMaxTiles)) {
        char why[96];
        std::snprintf(why, sizeof why, "size (more than %u texture tiles of %d x %d)",
                      static_cast<unsigned>(CTextureImage::kMaxTiles), g_MaxTextureWidth, g_MaxTextureHeight);
        return Refuse(kSize, width, height, format, why);
    }

    CTextureImage* image = new (std::nothrow) CTextureImage;
    if (image == nullptr) {
        return Refuse(kMemory, width, height, format, "out of memory");
    }
    const int handle = Take(image);
    if (handle == 0) {
        delete image;
        return Refuse(kMemory, width, height, format, "out of memory");
    }
    HRESULT textureResult = S_OK;
    if (!image->BuildTiles(width, height, format, &textureResult)) {
        // Not whole: the tiles made are released with the record.
        FreeImage(handle);
        if (textureResult == D3DERR_OUTOFVIDEOMEMORY) {
            return Refuse(kTextureMemory, width, height, format,
                          "texture budget (the adapter's texture memory is used up)");
        }
        if (textureResult < 0) {
            char why[96];
            std::snprintf(why, sizeof why, "texture memory (CreateTexture answered 0x%08X)",
                          static_cast<unsigned>(textureResult));
            return Refuse(kTextureMemory, width, height, format, why);
        }
        return Refuse(kMemory, width, height, format, "out of memory");
    }
    return handle;
}

int CImageTable::NewImageFromBuffer(const ImageBuffer* buffer) {
    if (buffer == nullptr) {
        return 0;
    }
    const int handle = NewImage(buffer->nWidth, buffer->nHeight, buffer->nFormat);
    if (handle != 0 && !GetImage(handle)->Upload(0, 0, buffer->nWidth, buffer->nHeight, buffer, 0, 0)) {
        // Pixels that could not be written leave the image not whole.
        FreeImage(handle);
        return Refuse(kTextureLock, buffer->nWidth, buffer->nHeight, buffer->nFormat,
                      "texture lock (a tile's pixels could not be written)");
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
