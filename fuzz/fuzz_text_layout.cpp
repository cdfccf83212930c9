// Fuzz target: any text through the markup parse, the wrap, the measure and
// the box geometry, with sizes, widths and spacings from the input. Nothing
// may be written past a buffer, and every loop must end.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "text/BitmapFont.h"
#include "text/TextLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) {
        return 0;
    }
    const int width = static_cast<int16_t>(data[0] | data[1] << 8);
    const int height = static_cast<int16_t>(data[2] | data[3] << 8);
    const int textSize = static_cast<int8_t>(data[4]);
    const int spacing = static_cast<int8_t>(data[5]);
    const int flags = data[6] & 15;
    const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
    const char* source = text.c_str();  // stops at the first zero byte, as a host's string does

    std::vector<char> plain(std::strlen(source) + 1);
    ParseMarkupText(source, plain.data());
    if (WrapLines(plain.data(), width, textSize, spacing) != 0) {
        const BlockGeometry block(width, height, textSize, spacing, flags);
        for (int i = 0; i < block.count && i < g_TextLines.Count(); ++i) {
            (void)block.Visible(i);
            (void)block.HorizontalOffset(i);
        }
    }
    int codes[MAX_GLYPHS + 2];
    const char* rest = source;
    do {
        DecodeText(rest, codes, &rest);
    } while (*rest != '\0');
    return 0;
}
