// Maps the character codes of a font grid to Unicode with iconv: GBK first,
// then GB18030 for codes GBK rejects. Private-use results are dropped, since
// those are user-defined areas a font has no glyph for.
#pragma once
#include <cstdint>
#include <iconv.h>
#include <string>

class CodeMap {
public:
    CodeMap() = default;
    ~CodeMap();
    CodeMap(const CodeMap&) = delete;
    CodeMap& operator=(const CodeMap&) = delete;

    // Opens both converters; false with `error` set when iconv lacks one.
    bool Open(std::string& error);

    // The code point of a double-byte code (lead, trail), or 0 when neither
    // converter maps it or it maps to a private-use code point.
    uint32_t ToUnicode(uint8_t lead, uint8_t trail);

private:
    static uint32_t Convert(iconv_t converter, uint8_t lead, uint8_t trail);

    iconv_t m_gbk = reinterpret_cast<iconv_t>(-1);
    iconv_t m_gb18030 = reinterpret_cast<iconv_t>(-1);
};
