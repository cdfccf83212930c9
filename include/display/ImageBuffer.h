// Software pixel buffers: a fixed 16-byte header followed by the pixels.
#pragma once
#include <display/Types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Pixel layouts of an ImageBuffer (each pixel a little-endian integer).
enum ImageFormat {
    IMAGEFORMAT_A1R5G5B5 = 0,  // 2 bytes per pixel
    IMAGEFORMAT_A4R4G4B4 = 1,  // 2 bytes per pixel
    IMAGEFORMAT_A8R8G8B8 = 2   // 4 bytes per pixel
};

typedef struct ImageBuffer {
    int32_t nWidth;   // pixels
    int32_t nHeight;  // pixels
    int32_t nPitch;   // bytes per row: nWidth * bytes per pixel
    int32_t nFormat;  // ImageFormat code
    // nPitch * nHeight bytes of pixels follow, top row first.
} ImageBuffer;

// Address of the first pixel of a buffer.
static inline uint8_t* ImageBufferPixels(ImageBuffer* image) { return (uint8_t*)(image + 1); }
static inline const uint8_t* ImageBufferPixelsConst(const ImageBuffer* image) { return (const uint8_t*)(image + 1); }

// The C calling convention (DISPLAY_CDECL), undecorated names.
DISPLAY_API ImageBuffer* DISPLAY_CDECL CreateImage(int width, int height, int format);
DISPLAY_API void DISPLAY_CDECL DestroyImage(ImageBuffer** image);
DISPLAY_API ImageBuffer* DISPLAY_CDECL DuplicateImage(const ImageBuffer* source);
DISPLAY_API void DISPLAY_CDECL ClearImage(ImageBuffer* image);
DISPLAY_API void DISPLAY_CDECL BltImage(ImageBuffer* destination, int x, int y, const ImageBuffer* source);

#ifdef __cplusplus
}
#endif
