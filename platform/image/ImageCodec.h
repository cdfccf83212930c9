// Decoding and encoding of image files into plain 32-bit pixels, apart from
// any ImageBuffer, so the readers can be fuzzed and tested on their own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A decoded picture: A8R8G8B8 pixels (straight alpha), rows top first.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Largest side and pixel count a file may declare; larger headers are refused
// before anything is allocated.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

// Decodes a PNG or BMP file's bytes (told apart by their signature). False
// with `error` set when the bytes are not a picture these readers take, or it
// declares more than `maxPixels` pixels, or more than its bytes can hold (its
// pixels are allocated only once the file is shown to hold their data). May
// throw std::bad_alloc.
bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& image, std::string& error,
                 int64_t maxPixels = kMaxImagePixels);
bool DecodeBmp(const uint8_t* data, size_t size, DecodedImage& image, std::string& error, int64_t maxPixels);
bool DecodePng(const uint8_t* data, size_t size, DecodedImage& image, std::string& error, int64_t maxPixels);

// Hands row y (0 = top) of the picture being written as `width` A8R8G8B8
// pixels into `out`. It must not throw.
using PngRowSource = void (*)(const void* context, int y, uint32_t* out);

// Writes a width x height picture as a PNG, with alpha or as opaque RGB when
// `keepAlpha` is false, asking `source` for one row at a time: only a row's
// worth of memory is taken, whatever the picture's size. False with `error`
// set (and no file left behind) when it cannot be written.
bool EncodePng(const std::string& path, int width, int height, bool keepAlpha, PngRowSource source,
               const void* context, std::string& error);

// Channel conversions between 8-bit values and the narrow formats, rounded
// to the nearest value.
inline uint32_t Narrow8To4(uint32_t v) { return (v * 15 + 127) / 255; }
inline uint32_t Narrow8To5(uint32_t v) { return (v * 31 + 127) / 255; }
inline uint32_t Widen4To8(uint32_t v) { return v * 17; }
inline uint32_t Widen5To8(uint32_t v) { return (v * 255 + 15) / 31; }
