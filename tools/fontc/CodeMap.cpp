// Double-byte codes to Unicode through iconv.
#include "CodeMap.h"

#include <cstring>

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

bool IsPrivateUse(uint32_t cp) {
    return (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000;
}

}  // namespace

CodeMap::~CodeMap() {
    if (m_gbk != kNoConverter) {
        iconv_close(m_gbk);
    }
    if (m_gb18030 != kNoConverter) {
        iconv_close(m_gb18030);
    }
}

bool CodeMap::Open(std::string& error) {
    m_gbk = iconv_open("UTF-32LE", "GBK");
    m_gb18030 = iconv_open("UTF-32LE", "GB18030");
    if (m_gbk == kNoConverter || m_gb18030 == kNoConverter) {
        error = "iconv has no GBK or GB18030 converter";
        return false;
    }
    return true;
}

uint32_t CodeMap::Convert(iconv_t converter, uint8_t lead, uint8_t trail) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
        sizeof out - outLeft != 4) {
        return 0;  // unmapped, or not exactly one character
    }
    return static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 |
           static_cast<uint32_t>(out[2]) << 16 | static_cast<uint32_t>(out[3]) << 24;
}

uint32_t CodeMap::ToUnicode(uint8_t lead, uint8_t trail) {
    uint32_t cp = Convert(m_gbk, lead, trail);
    if (cp == 0) {
        cp = Convert(m_gb18030, lead, trail);
    }
    return IsPrivateUse(cp) ? 0 : cp;
}
