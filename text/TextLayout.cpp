// Wrapping, markup parsing and block geometry.
#include "text/TextLayout.h"

#include <climits>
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
            g_TextLines.Append(lineStart, static_cast<size_t>(lineLength));
            ++p;
            lineStart = reinterpret_cast<const char*>(p);
            lineLength = 0;
            continue;
        }
        const int length = CharBytes(p);
        if (lineLength + length > cols) {
            g_TextLines.Append(lineStart, static_cast<size_t>(lineLength));
            lineStart = reinterpret_cast<const char*>(p);
            lineLength = 0;
        }
        lineLength += length;
        p += length;
    }
    if (lineLength > 0) {
        g_TextLines.Append(lineStart, static_cast<size_t>(lineLength));
    }
    const long long n = g_TextLines.Count();
    const long long height = n * size + (n - 1) * spacing;
    return height > INT_MAX ? INT_MAX : height < INT_MIN ? INT_MIN : static_cast<int>(height);
}

int ParseMarkupText(const char* source, char* out) {
    g_MarkupCount = 0;
    g_ColorIndex = 0;
    g_MarkupCode.clear();
    g_MarkupPos.clear();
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
    : pitch(textSize + spacing), size(textSize), height(boxHeight), width(boxWidth), flags(alignFlags) {
    const int lines = g_TextLines.Count();
    const int fit = pitch > 0 ? (boxHeight + spacing) / pitch : 0;
    count = fit < 0 ? lines : (lines < fit ? lines : fit);
    if ((flags & TEXT_VCENTER) != 0) {
        voff = (boxHeight - count * pitch + spacing) / 2;
    } else if ((flags & TEXT_BOTTOM) != 0) {
        voff = boxHeight - count * pitch + spacing;
    }
}

int BlockGeometry::HorizontalOffset(int i) const {
    const int textWidth = g_TextLines.Length(i) * (size / 2);
    if ((flags & TEXT_HCENTER) != 0) {
        const int room = width - textWidth;
        return room >= 0 ? room / 2 : -((1 - room) / 2);  // halved, rounded down
    }
    if ((flags & TEXT_RIGHT) != 0) {
        return width - textWidth;
    }
    return 0;
}
