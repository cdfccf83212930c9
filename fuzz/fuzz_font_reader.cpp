// Fuzz target: any bytes as a font bitmap file. Opening and reading glyphs
// must never read outside the file or fault, whatever the header says.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "text/GlyphSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/display-fuzz-font-" + std::to_string(getpid()) + ".bmp";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    // The cell size and grid come from the first byte, the codes from the rest.
    const int sizes[] = {12, 16, 24, 1};
    const FontDescriptor descriptor{path.c_str(), sizes[size > 0 ? data[0] % 4 : 0],
                                    size > 1 && (data[1] & 1) ? &g_RangeGB2312 : &g_RangeGBK};
    CGlyphSource source;
    if (source.Open(descriptor) == 0) {
        for (size_t i = 2; i + 1 < size && i < 64; i += 2) {
            source.GetGlyph(data[i] << 8 | data[i + 1]);
        }
        source.File().GetPixel(static_cast<int>(size) * 13, static_cast<int>(size) % 97);
    }
    return 0;
}
