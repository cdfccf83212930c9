// Frames as PNG files: a replayed frame, and a difference picture of two
// builds' frames side by side (the first, the second, and the differences in
// red over a dimmed copy of the first).
#pragma once
#include <cstdint>
#include <string>

// Pixels differing in colour (the top byte ignored) between two frames of one size.
uint64_t CountDifferences(const uint32_t* a, int pitchA, const uint32_t* b, int pitchB, int width, int height);

bool WriteFramePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitch,
                   std::string& error);
bool WriteDifferencePng(const std::string& path, const uint32_t* a, int pitchA, const uint32_t* b, int pitchB,
                        int width, int height, std::string& error);
