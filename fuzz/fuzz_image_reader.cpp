// Fuzz target: any bytes as a PNG or BMP file. The readers must refuse what
// they cannot take with a reason, and never read outside the bytes or fault.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodedImage image;
    std::string error;
    // A smaller pixel limit than the library's keeps each run fast.
    if (DecodeImage(data, size, image, error, int64_t{1} << 20)) {
        if (image.width < 1 || image.height < 1 ||
            image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
