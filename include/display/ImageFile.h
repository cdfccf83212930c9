// Image files for hosts (libdisplay_image.so): PNG and BMP files read into
// ImageBuffers, buffers and presented frames written as PNG files.
#pragma once
#include <stddef.h>

#include <display/HostWindow.h>
#include <display/ImageBuffer.h>

#ifdef __cplusplus
extern "C" {
#endif

// Reads a PNG (any colour type and depth) or BMP (8-bit paletted, 24-bit or
// 32-bit, uncompressed or with bit fields) file into a new buffer of the
// given ImageFormat. Straight alpha is kept (a file without alpha is opaque);
// narrower formats round each channel to the nearest value, and A1R5G5B5 sets
// its alpha bit for alpha 128 and up. Null on failure, with the reason in
// ImageLastError(). Free the buffer with DestroyImage.
DISPLAY_API ImageBuffer* ImageBufferLoadFile(const char* path, int format);

// The same from a file's bytes in memory.
DISPLAY_API ImageBuffer* ImageBufferLoadMemory(const void* data, size_t size, int format);

// Writes a buffer of any format as an 8-bit RGBA PNG (narrow channels widened
// to the nearest 8-bit value). 1 when written; 0 on failure (ImageLastError()).
DISPLAY_API int ImageBufferSavePng(const ImageBuffer* buffer, const char* path);

// Writes the last frame presented into a window (offscreen, callback or SDL)
// as an RGB PNG. 1 when written; 0 on failure, also before the first frame.
DISPLAY_API int HostWindowSavePng(HWND window, const char* path);

// Why the last failed call of this library on this thread failed; "" when
// none has failed. Valid until that thread's next call of this library.
DISPLAY_API const char* ImageLastError(void);

#ifdef __cplusplus
}
#endif
