// The preview image: the screen in colours, scaled, and encoded by stb_image_write.
#include "screen/png_image.h"

#include <algorithm>
#include <new>

// The encoder itself is compiled in stb_image_write.cpp.
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace mchpack::screen {

namespace {

constexpr int kChannels = 3;

// The encoder's settings. A preview has few colours, each pixel doubled: every row unfiltered
// compresses best, and the least effort of the library's compressor costs little in size. At the
// library's own settings (every filter tried on each row, effort 8), a preview of a real-size picture
// takes 12.8 ms instead of 9.1 ms in a same-run comparison of 200 rounds, and its file has 62621
// bytes instead of 41232.
constexpr int kCompressionLevel = 5;
constexpr int kFilterNone = 0;

// The encoder hands its result to this in one piece.
void appendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
}

// The picture at a scale from kMinScale to kMaxScale, each picture pixel in the colour that
// `colourAt(x, y)` gives.
template <typename ColourAt>
Image scaledImage(int scale, ColourAt colourAt) {
    scale = std::clamp(scale, kMinScale, kMaxScale);
    const int across = 2 * scale;  // image pixels a picture pixel is wide
    Image image{kPictureWidth * across, kPictureHeight * scale, {}};
    image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * kChannels);
    auto out = image.rgb.begin();
    for (int y = 0; y < kPictureHeight; ++y) {
        const auto rowStart = out;
        for (int x = 0; x < kPictureWidth; ++x) {
            const Rgb& colour = colourAt(x, y);
            for (int i = 0; i < across; ++i) {
                *out++ = colour.red;
                *out++ = colour.green;
                *out++ = colour.blue;
            }
        }
        // The other rows of the same scan line repeat the first.
        const auto rowBytes = out - rowStart;
        for (int copy = 1; copy < scale; ++copy) out = std::copy(rowStart, rowStart + rowBytes, out);
    }
    return image;
}

}  // namespace

Image imageOf(const Screen& screen, const Palette& palette, int scale) {
    return scaledImage(scale, [&](int x, int y) -> const Rgb& { return colourOf(palette, screen.at(x, y)); });
}

Image blendedImageOf(const Screen& first, const Screen& second, const BlendTable& blends, int scale) {
    return scaledImage(scale, [&](int x, int y) -> const Rgb& { return blends.of(first.at(x, y), second.at(x, y)); });
}

std::vector<std::uint8_t> encodePng(const Image& image) {
    // The library takes its settings as globals of its own, read by the call below.
    stbi_write_png_compression_level = kCompressionLevel;
    stbi_write_force_png_filter = kFilterNone;
    std::vector<std::uint8_t> bytes;
    if (stbi_write_png_to_func(appendBytes, &bytes, image.width, image.height, kChannels, image.rgb.data(),
                               image.width * kChannels) == 0) {
        throw std::bad_alloc();  // the encoder fails only when it cannot get memory
    }
    return bytes;
}

}  // namespace mchpack::screen
