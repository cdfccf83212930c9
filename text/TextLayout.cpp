// Wrapping, markup parsing and block geometry.
#include "text/TextLayout.h"

#include <climits>
#include <cstring>
#include <display/IDisplay.h>

CTextLines g_TextLines;
std::string g_MarkupText;
std::vector<int> g_MarkupCode;
std::vector<int> g_MarkupPos;
int g_MarkupCount = 0;
int g_ColorIndex = 0;

namespace {

// The bytes of the character at p: a byte from 0x80 (a GBK lead byte) takes
// the byte after it along, unless that ends the text. The wrap and the markup
// both step by it, so neither splits a double-byte character, even one whose
// second byte is '~' or '\n'.
int CharBytes(const unsigned char* p) {
    return (*p >= 0x80 && p[1] != 0) ? 2 : 1;
}

// A wrap that ran out of memory: no lines, nothing to draw.
int NoMemory(bool* wrapped) {
    g_TextLines.Clear();
    if (wrapped != nullptr) {
        *wrapped = false;
    }
    return 0;
}
}  // namespace

int WrapLines(const char* text, int width, int size, int spacing, bool* wrapped) {
    if (wrapped != nullptr) {
        *wrapped = false;
    }
    if (size < 2 || static_cast<long long>(size) + spacing <= 0 || text == nullptr) {
        return 0;
    }
    const int cols = width / (size / 2);
    if (cols < 2) {
        return 0;
    }
    g_TextLines.Clear();
    if (wrapped != nullptr) {
        *wrapped = true;
    }
    const char* lineStart = text;
    int lineLength = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        if (*p == '\n') {
            if (!g_TextLines.Append(lineStart, static_cast<size_t>(lineLength))) {
                return NoMemory(wrapped);
            }
            ++p;
            lineStart = reinterpret_cast<const char*>(p);
            lineLength = 0;
            continue;
        }
        const int length = CharBytes(p);
        if (lineLength + length > cols) {
            if (!g_TextLines.Append(lineStart, static_cast<size_t>(lineLength))) {
                return NoMemory(wrapped);
            }
            lineStart = reinterpret_cast<const char*>(p);
            lineLength = 0;
        }
        lineLength += length;
        p += length;
    }
    if (lineLength > 0 && !g_TextLines.Append(lineStart, static_cast<size_t>(lineLength))) {
        return NoMemory(wrapped);
    }
    const long long n = g_TextLines.Count();
    return SatInt(n * size + (n - 1) * spacing);
}

int ParseMarkupText(const char* source, char* out) {
    g_MarkupCount = 0;
    g_ColorIndex = 0;
    g_MarkupCode.clear();
    g_MarkupPos.clear();
    // A code takes three bytes of the source: with room for them all the
    // table grows no further below, and a text too long for memory is refused.
    const size_t most = (source != nullptr ? std::strlen(source) / 3 : 0) + 1;
    try {
        g_MarkupCode.reserve(most);
        g_MarkupPos.reserve(most);
    } catch (const std::bad_alloc&) {
        out[0] = '\0';
        return -1;
    }
    int length = 0;
    const char* p = source;
    while (p != nullptr && *p != '\0') {
        if (p[0] == '~' && (p[1] == 'C' || p[1] == 'F')) {
            if (p[2] == '\0') {
                break;  // a code letter with no digit ends the text
            }
            const int kind = p[1] == 'C' ? 0 : 1;
            g_MarkupPos.push_back(length);
            g_MarkupCode.push_back(kind * 256 + (static_cast<unsigned char>(p[2]) - '0'));
            ++g_MarkupCount;
            p += 3;
        } else if (p[0] == '~' && p[1] == '~') {
            out[length++] = '~';
            p += 2;
        } else {
            for (int n = CharBytes(reinterpret_cast<const unsigned char*>(p)); n > 0; --n) {
                out[length++] = *p++;
            }
        }
    }
    out[length] = '\0';
    g_MarkupPos.push_back(-1);
    return length;
}

BlockGeometry::BlockGeometry(int boxWidth, int boxHeight, int textSize, int spacing, int alignFlags)
    : pitch(SatAdd(textSize, spacing)), size(textSize), height(boxHeight), width(boxWidth), flags(alignFlags) {
    const int lines = g_TextLines.Count();
    const long long fit = pitch > 0 ? (static_cast<long long>(boxHeight) + spacing) / pitch : 0;
    count = fit < 0 ? lines : (lines < fit ? lines : static_cast<int>(fit));
    const long long room = static_cast<long long>(boxHeight) - static_cast<long long>(count) * pitch + spacing;
    if ((flags & TEXT_VCENTER) != 0) {
        voff = SatInt(room / 2);
    } else if ((flags & TEXT_BOTTOM) != 0) {
        voff = SatInt(room);
    }
}

int BlockGeometry::HorizontalOffset(int i) const {
    const long long textWidth = static_cast<long long>(g_TextLines.Length(i)) * (size / 2);
    const long long room = width - textWidth;
    if ((flags & TEXT_HCENTER) != 0) {
        return SatInt(room >= 0 ? room / 2 : -((1 - room) / 2));  // halved, rounded down
    }
    if ((flags & TEXT_RIGHT) != 0) {
        return SatInt(room);
    }
    return 0;
}
