// PNG files, and zlib streams, read back by a real decoder (stb_image), so that tests compare images
// by their pixels.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "screen/palette.h"

namespace mchpack::testing {

struct DecodedPng {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;  // `channels` bytes a pixel, row by row from the top

    screen::Rgb at(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
            static_cast<std::size_t>(channels);
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

// The image that `png` holds; throws std::runtime_error with the decoder's reason when it holds none.
DecodedPng decodePng(std::string_view png);

// The bytes that a zlib stream holds, by the same decoder's inflate; throws std::runtime_error when
// the stream is not one it reads.
std::vector<std::uint8_t> inflateZlib(const std::vector<std::uint8_t>& stream);

// The palette indices of an 8-bit palette PNG of that size, row by row; throws std::runtime_error
// for any other PNG.
std::vector<std::uint8_t> decodeIndexedPng(std::string_view png, int width, int height);

}  // namespace mchpack::testing
