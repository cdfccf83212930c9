// Running sums of a frame's colours, from which a reader fingerprints a
// presented frame without reading its pixels again. Eight lanes (pixel x of
// a row goes to lane x mod 8), each with two sums modulo 2^32: the first adds
// each pixel's colour (the top byte of X8R8G8B8 ignored), the second adds the
// first after every pixel, so every pixel's place counts. Rows are taken top
// first, without padding.
#pragma once
#include <cstdint>

struct FrameSums {
    static constexpr int kLanes = 8;
    uint32_t first[kLanes] = {};
    uint32_t second[kLanes] = {};
};

// Ways of reading the rows (one the processor lacks falls back to a narrower
// one); every way gives the same sums.
enum class SumsWay { kWidest, kPlain, kSse2, kAvx2, kAvx512 };

// Adds `rows` rows of `width` pixels (`pitch` bytes apart) to `sums`.
void FrameSumsAddRows(FrameSums& sums, const uint32_t* pixels, int width, int rows, int pitch,
                      SumsWay way = SumsWay::kWidest);

// Appends `later`, the sums (started from zero) of `rows` rows of `width`
// pixels that follow those summed in `sums`: the result is what adding all
// the rows in order gives.
void FrameSumsAppend(FrameSums& sums, const FrameSums& later, int width, int rows);
