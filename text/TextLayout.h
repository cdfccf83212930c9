// Text layout shared by the display object's text operations: the lines of
// the last wrap, the markup table of the last parse, and the geometry of a
// block of lines in a box. Widths count half-width units: a byte is
// size / 2 pixels wide.
#pragma once
#include <climits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// The lines of the last WrapText, each without its newline. Lines are kept
// zero-terminated in one buffer that keeps its capacity, so wrapping
// allocates nothing once warm.
class CTextLines {
public:
    void Clear() {
        m_bytes.clear();
        m_starts.clear();
    }
    // False when there is no memory for the line (nothing is appended then).
    bool Append(const char* bytes, size_t length) {
        const size_t lines = m_starts.size();
        const size_t start = m_bytes.size();
        try {
            m_starts.push_back(start);
            m_bytes.append(bytes, length);
            m_bytes.push_back('\0');
        } catch (const std::bad_alloc&) {
            m_starts.resize(lines);  // shrinking: cannot fail
            m_bytes.resize(start);
            return false;
        }
        return true;
    }
    int Count() const { return static_cast<int>(m_starts.size()); }
    // Line i, zero-terminated.
    const char* Line(int i) const { return m_bytes.data() + m_starts[static_cast<size_t>(i)]; }
    int Length(int i) const {
        const size_t end = static_cast<size_t>(i) + 1 < m_starts.size() ? m_starts[static_cast<size_t>(i) + 1]
                                                                         : m_bytes.size();
        return static_cast<int>(end - m_starts[static_cast<size_t>(i)] - 1);
    }

private:
    std::string m_bytes;
    std::vector<size_t> m_starts;
};

extern CTextLines g_TextLines;

// The markup table. The plain text and the code table grow past their usual
// sizes (999 bytes, 99 codes) for longer texts; nothing is cut.
extern std::string g_MarkupText;      // plain text of the last DrawMarkupBox
extern std::vector<int> g_MarkupCode; // kind << 8 | value, in text order
extern std::vector<int> g_MarkupPos;  // plain bytes before each code; -1 after the last
extern int g_MarkupCount;
extern int g_ColorIndex;              // colour marked-up text is drawn in

// Breaks `text` into g_TextLines for lines of width / (size / 2) bytes: at
// every newline, and before a character that would overflow (a byte from 0x80
// and the byte after it are one character, never split). Returns the block
// height n * size + (n - 1) * spacing, or 0 (lines untouched) when a line
// holds fewer than 2 bytes, the size is below 2 or the pitch is not positive;
// `wrapped` (if given) tells whether the lines were made.
int WrapLines(const char* text, int width, int size, int spacing, bool* wrapped = nullptr);

// Splits markup out of `source`: writes the plain text to `out` (which holds
// strlen(source) + 1 bytes) and fills the markup table. When the table
// cannot grow (no memory), `out` is left empty, the table holds no code and
// -1 is returned. "~C"d and "~F"d
// record code (kind << 8) + (d - '0') at the current plain position; "~~" is a
// tilde; a tilde before any other byte or at the end is plain text; "~C" or
// "~F" at the very end records nothing. Returns the plain length.
int ParseMarkupText(const char* source, char* out);

// int arithmetic that saturates at the ends of the range instead of
// overflowing: box geometry and positions get any int the host passes.
inline int SatInt(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }
inline int SatAdd(int a, int b) { return SatInt(static_cast<long long>(a) + b); }
inline int SatSub(int a, int b) { return SatInt(static_cast<long long>(a) - b); }
inline int SatMul(int a, int b) { return SatInt(static_cast<long long>(a) * b); }

// The lines of g_TextLines that a box shows, and where. Every figure
// saturates, so that sizes, spacings and box sizes near the ends of the int
// range give no overflow.
struct BlockGeometry {
    int count = 0;      // lines laid out (each drawn only if Visible)
    int pitch = 0;      // size + spacing
    int voff = 0;       // vertical offset of the first line
    int size = 0;
    int height = 0;
    int width = 0;
    int flags = 0;

    BlockGeometry(int boxWidth, int boxHeight, int textSize, int spacing, int alignFlags);
    int RowOffset(int i) const { return SatAdd(voff, SatMul(i, pitch)); }
    bool Visible(int i) const {
        const long long top = RowOffset(i);
        return top >= 0 && top + size <= height;
    }
    int HorizontalOffset(int i) const;
    // Height of the laid-out block in pixels; 0 when no line is laid out.
    int BlockHeight() const {
        return count > 0 ? SatInt(static_cast<long long>(count) * pitch - (static_cast<long long>(pitch) - size)) : 0;
    }
};
