// An integer rectangle of screen pixels: (x, y) up to, not including,
// (x + width, y + height). A width or height of 0 or less is empty.
#pragma once
#include <algorithm>
#include <cstdint>

struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    // Writes the intersection with `other` into `out` (all zero when empty) and returns it.
    PixelRect& Intersect(PixelRect& out, const PixelRect& other) const {
        // Edges are summed in 64 bits so that extreme host values cannot overflow.
        const int64_t left = x > other.x ? x : other.x;
        const int64_t right = std::min(int64_t{x} + width, int64_t{other.x} + other.width);
        const int64_t top = y > other.y ? y : other.y;
        const int64_t bottom = std::min(int64_t{y} + height, int64_t{other.y} + other.height);
        if (left >= right || top >= bottom) {
            out = PixelRect{};
        } else {
            out = PixelRect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                            static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
        }
        return out;
    }

    bool Equals(const PixelRect& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};
