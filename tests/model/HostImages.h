// The images a test host makes: buffers whose texels tell where they came
// from, in any of the three formats, and the model's copy of their texels.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <display/ImageBuffer.h>

#include "SpriteModel.h"

namespace hostimages {

enum class Pattern {
    Coordinates,  // each texel encodes its own x and y (and the image's salt)
    Ramp,         // smooth gradients: neighbours differ by a level or two
    Flat,         // one colour everywhere
};
enum class Alpha {
    Opaque,       // 255 everywhere
    Translucent,  // one value below 255
    Mixed,        // a few values, including 0, texel by texel
};

struct ImageRecipe {
    int width = 1;
    int height = 1;
    int format = IMAGEFORMAT_A8R8G8B8;
    Pattern pattern = Pattern::Coordinates;
    Alpha alpha = Alpha::Opaque;
    uint32_t salt = 0;  // tells images of the same size apart
};

struct BufferDeleter {
    void operator()(ImageBuffer* buffer) const { DestroyImage(&buffer); }
};
using BufferPtr = std::unique_ptr<ImageBuffer, BufferDeleter>;

// A host buffer made with CreateImage and filled by the recipe.
BufferPtr MakeBuffer(const ImageRecipe& recipe);

// The model's texels, read back from the host's buffer and widened.
std::shared_ptr<const spritemodel::Image> ModelImageOf(const ImageBuffer& buffer);

std::string Describe(const ImageRecipe& recipe);

}  // namespace hostimages
