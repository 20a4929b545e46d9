// PNG files and zlib streams read back by stb_image, compiled here once for every test that decodes.
#include "support/decoded_png.h"

#include <stdexcept>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace mchpack::testing {

// Both functions pass bytes in memory to stb_image, turn a null result into an exception, and copy
// the decoder's buffer into a vector before freeing it.
DecodedPng decodePng(std::string_view png) {
    DecodedPng decoded;
    // The final 0 keeps the image's own channel count, so `channels` is also the bytes per pixel.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                            &decoded.width, &decoded.height, &decoded.channels, 0);
    if (pixels == nullptr) throw std::runtime_error(stbi_failure_reason());
    // The cast comes first so the whole product is ptrdiff_t, not int: 4 by 2 pixels of 3 channels
    // give 24 bytes.
    decoded.pixels.assign(pixels,
                          pixels + static_cast<std::ptrdiff_t>(decoded.width) * decoded.height * decoded.channels);
    stbi_image_free(pixels);
    return decoded;
}

std::vector<std::uint8_t> inflateZlib(const std::vector<std::uint8_t>& stream) {
    int length = 0;
    char* bytes =
        stbi_zlib_decode_malloc(reinterpret_cast<const char*>(stream.data()), static_cast<int>(stream.size()), &length);
    if (bytes == nullptr) throw std::runtime_error(stbi_failure_reason());
    std::vector<std::uint8_t> inflated(bytes, bytes + length);
    // The inflated buffer comes from the same stb_image allocator as pixels do, so the same call
    // frees it.
    stbi_image_free(bytes);
    return inflated;
}

}  // namespace mchpack::testing
