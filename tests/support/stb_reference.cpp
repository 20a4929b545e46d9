// stb_image, compiled here for the tests and nowhere else.
#include "support/stb_reference.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

namespace mchpack::testing {

// Decodes a file held in memory, asking stb_image for four channels whatever the file holds, and
// copies the result into Bytes before freeing stb_image's own buffer. A failed decode gives an
// empty result.
Bytes stbPixels(const Bytes& file, int& width, int& height) {
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) return {};
    Bytes rgba(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(pixels);
    return rgba;
}

}  // namespace mchpack::testing
