// What the log hook is told about font files that are missing or malformed.
#include <gtest/gtest.h>

#include <cstring>

#include "LogCapture.h"
#include "TestFonts.h"
#include "text/FontBitmapFile.h"

namespace {

TEST(FontDiagnostics, MissingFileNamesTheFoldersSearched) {
    LogCapture log;
    CFontBitmapFile file;
    EXPECT_EQ(file.Open("res\\NoSuchFont.bmp"), 1);
    ASSERT_EQ(log.messages.size(), 1u) << log.All();
    const std::string& message = log.messages[0];
    EXPECT_NE(message.find("font file not found: res/NoSuchFont.bmp in ./, "), std::string::npos) << message;
    // Beside the code that holds the module (this test program), then the data folder.
    EXPECT_NE(message.find("/share/display/"), std::string::npos) << message;
    EXPECT_NE(message.find(DISPLAY_DATADIR "/"), std::string::npos) << message;
}

TEST(FontDiagnostics, BadHeadersAreReportedWithWhatWasWrong) {
    TempDir dir;
    TestFontFile font(12, 1, &g_RangeGBK, 32, 32);
    const std::vector<uint8_t> good = font.Bytes();
    struct Case {
        const char* name;
        size_t offset;  // where the bytes are changed; with no bytes, where the file is cut
        std::vector<uint8_t> bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"short.bmp", 61, {}, "shorter than 62 bytes"},
        {"bits.bmp", 28, {8, 0}, "32 x 32 pixels, 8 bits per pixel"},
        {"width.bmp", 18, {0, 0, 0, 0}, "0 x 32 pixels, 1 bits per pixel"},
        {"height.bmp", 22, {0xFF, 0xFF, 0xFF, 0xFF}, "32 x -1 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        if (c.bytes.empty()) {
            bytes.resize(c.offset);
        } else {
            std::memcpy(&bytes[c.offset], c.bytes.data(), c.bytes.size());
        }
        WriteBytes(dir.File(c.name), bytes);
        LogCapture log;
        CFontBitmapFile file;
        EXPECT_EQ(file.Open(dir.File(c.name).c_str()), 1);
        ASSERT_EQ(log.messages.size(), 1u) << log.All();
        EXPECT_NE(log.messages[0].find("has a bad header"), std::string::npos) << log.messages[0];
        EXPECT_NE(log.messages[0].find(c.name), std::string::npos) << log.messages[0];
        EXPECT_NE(log.messages[0].find(c.expected), std::string::npos) << log.messages[0];
    }
    // A good file says nothing.
    WriteBytes(dir.File("good.bmp"), good);
    LogCapture log;
    CFontBitmapFile file;
    EXPECT_EQ(file.Open(dir.File("good.bmp").c_str()), 0);
    EXPECT_TRUE(log.messages.empty()) << log.All();
}

}  // namespace
