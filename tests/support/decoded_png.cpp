// PNG files read back by stb_image, compiled here once for every test that decodes.
#include "support/decoded_png.h"

#include <stdexcept>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace mchpack::testing {

DecodedPng decodePng(std::string_view png) {
    DecodedPng decoded;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                            &decoded.width, &decoded.height, &decoded.channels, 0);
    if (pixels == nullptr) throw std::runtime_error(stbi_failure_reason());
    decoded.pixels.assign(pixels,
                          pixels + static_cast<std::ptrdiff_t>(decoded.width) * decoded.height * decoded.channels);
    stbi_image_free(pixels);
    return decoded;
}

}  // namespace mchpack::testing
