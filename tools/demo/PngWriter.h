// Writes X8R8G8B8 frames as 8-bit RGB PNG files.
#pragma once
#include <cstdint>
#include <string>

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitch, std::string& error);
