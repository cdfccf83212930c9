// The zstd frames the Windows recorder stores its chunks in (raw blocks, no
// zstd library there) must read back through the real zstd library, content
// checksum included, whatever the chunk's size.
#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdint>
#include <vector>

#include "trace/StoredZstd.h"

namespace {

std::vector<uint8_t> Content(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

}  // namespace

TEST(StoredZstd, EverySizeReadsBackThroughZstd) {
    // Across the checksum's tails (8, 4, 1 bytes), its 32-byte stripes and
    // the 128 KiB block limit.
    const size_t sizes[] = {0, 1, 3, 4, 7, 8, 31, 32, 33, 63, 100, 131071, 131072, 131073, 3 * 131072 + 5};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> content = Content(size);
        std::vector<uint8_t> frame(trace::StoredZstdBound(size));
        const size_t written = trace::StoreZstdFrame(frame.data(), frame.size(), content.data(), content.size());
        ASSERT_NE(written, 0u);
        EXPECT_LE(written, frame.size());
        EXPECT_EQ(ZSTD_getFrameContentSize(frame.data(), written), size);
        std::vector<uint8_t> back(size + 1);
        const size_t read = ZSTD_decompress(back.data(), back.size(), frame.data(), written);
        ASSERT_FALSE(ZSTD_isError(read)) << ZSTD_getErrorName(read);
        ASSERT_EQ(read, size);
        back.resize(size);
        EXPECT_EQ(back, content);
    }
}

TEST(StoredZstd, ChecksumCatchesAChangedByteAndTooSmallRoomIsRefused) {
    const std::vector<uint8_t> content = Content(1000);
    std::vector<uint8_t> frame(trace::StoredZstdBound(content.size()));
    const size_t written = trace::StoreZstdFrame(frame.data(), frame.size(), content.data(), content.size());
    ASSERT_NE(written, 0u);
    frame[500] ^= 0x10;  // inside the one raw block
    std::vector<uint8_t> back(content.size());
    EXPECT_TRUE(ZSTD_isError(ZSTD_decompress(back.data(), back.size(), frame.data(), written)));

    EXPECT_EQ(trace::StoreZstdFrame(frame.data(), frame.size() - 1, content.data(), content.size()), 0u);
}

TEST(StoredZstd, Xxh64KnownValues) {
    EXPECT_EQ(trace::Xxh64("", 0), 0xEF46DB3751D8E999ull);
    EXPECT_EQ(trace::Xxh64("abc", 3), 0x44BC2CF5AD770999ull);
}
