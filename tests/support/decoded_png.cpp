// PNG files and zlib streams read back by stb_image, compiled here once for every test that decodes.
#include "support/decoded_png.h"

#include <cstdlib>
#include <stdexcept>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace mchpack::testing {

// Turns PNG and zlib bytes held in memory back into pixels or palette indices that tests can
// compare. decodePng leaves the whole job to stb_image, while decodeIndexedPng walks the chunks
// itself, joins the compressed data, passes it through inflateZlib and undoes the row filters, so
// it yields the stored indices and not the colours they stand for. The buffers that stb_image
// allocates are copied into vectors and then freed, so callers own plain vectors.
DecodedPng decodePng(std::string_view png) {
    DecodedPng decoded;
    // The final 0 asks for as many channels as the image has, so `channels` is also the byte count
    // of each returned pixel.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                            &decoded.width, &decoded.height, &decoded.channels, 0);
    if (pixels == nullptr) throw std::runtime_error(stbi_failure_reason());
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
    stbi_image_free(bytes);
    return inflated;
}

namespace {

// PNG stores integers high byte first: 00 00 01 2C gives 300. The cast to unsigned char keeps
// bytes from 0x80 up from being sign-extended.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8U | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The Paeth predictor of the PNG filters.
int paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    // Ties go to left, then up, an order the PNG standard fixes; another order would rebuild
    // different bytes.
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

}  // namespace

std::vector<std::uint8_t> decodeIndexedPng(std::string_view png, int width, int height) {
    constexpr std::size_t kSignature = 8;
    std::vector<std::uint8_t> compressed;
    bool header = false;
    // A chunk spends 12 bytes besides its data: length, type and CRC, four each.
    for (std::size_t at = kSignature; at + 12 <= png.size();) {
        const std::uint32_t length = bigEndian(png, at);
        const std::string_view type = png.substr(at + 4, 4);
        const std::string_view data = png.substr(at + 8, length);
        if (type == "IHDR") {
            // The rebuilding below takes one byte a pixel and plain rows, hence depth 8, colour
            // type 3 and no interlacing.
            header = bigEndian(data, 0) == static_cast<std::uint32_t>(width) &&
                     bigEndian(data, 4) == static_cast<std::uint32_t>(height) && data[8] == 8 && data[9] == 3 &&
                     data[12] == 0;
        }
        // One zlib stream may be split over several IDAT chunks at any byte, so they are joined in
        // file order before inflating.
        if (type == "IDAT") compressed.insert(compressed.end(), data.begin(), data.end());
        at += 12 + length;
    }
    if (!header) throw std::runtime_error("not an 8-bit palette PNG of the size expected");
    const std::vector<std::uint8_t> filtered = inflateZlib(compressed);
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Each row starts with its filter byte: a 3 by 2 image inflates to 8 bytes.
    if (filtered.size() != (w + 1) * h) throw std::runtime_error("the PNG's rows are not of its size");
    std::vector<std::uint8_t> indices(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t filter = filtered[y * (w + 1)];
        for (std::size_t x = 0; x < w; ++x) {
            // Neighbours are read from the rebuilt indices, which is why rows go top down and left
            // to right; those outside the image count as 0.
            const int left = x > 0 ? indices[y * w + x - 1] : 0;
            const int up = y > 0 ? indices[(y - 1) * w + x] : 0;
            const int upLeft = x > 0 && y > 0 ? indices[(y - 1) * w + x - 1] : 0;
            const int predicted = filter == 1   ? left
                                  : filter == 2 ? up
                                  : filter == 3 ? (left + up) / 2
                                  : filter == 4 ? paeth(left, up, upLeft)
                                                : 0;
            // The sum wraps at 256, as the filters require: 250 plus a prediction of 10 gives 4.
            indices[y * w + x] = static_cast<std::uint8_t>(filtered[y * (w + 1) + 1 + x] + predicted);
        }
    }
    return indices;
}

}  // namespace mchpack::testing
