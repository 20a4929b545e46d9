// Image files of every format the source reader takes, made by the tests: by libpng, libjpeg-turbo
// and giflib's own writers, and BMPs byte by byte, so that each field can be set as a case needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mchpack::testing {

using Bytes = std::vector<std::uint8_t>;

// A PNG of that size whose samples (`bitDepth` bits each, `colourType` as PNG numbers it) are given
// row by row, packed as the file packs them; with a palette (RGB triples) and tRNS where not empty.
struct PngPlan {
    int width = 1;
    int height = 1;
    int colourType = 2;
    int bitDepth = 8;
    bool interlaced = false;
    Bytes samples;
    Bytes palette;
    Bytes transparency;  // the tRNS chunk's bytes, as the file holds them
};
Bytes pngFile(const PngPlan& plan);

// A JPEG of RGB pixels at quality 90, baseline or progressive.
Bytes jpegFile(int width, int height, const Bytes& rgb, bool progressive);

// A GIF: its screen, a global palette (RGB triples, a power of two of them) where not empty, and
// frames with their place, their own palette where not empty, and their indices row by row.
struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    bool interlaced = false;
    int transparent = -1;
    Bytes palette;
    Bytes indices;
};
struct GifPlan {
    int width = 1;
    int height = 1;
    int background = 0;
    Bytes palette;
    std::vector<GifFrame> frames;
};
Bytes gifFile(const GifPlan& plan);

// A BMP: the header of `headerSize` bytes (12, 40, 56, 108 or 124) with those fields, the masks
// after a 40-byte header where `compression` is 3 (in the header otherwise), the palette (BGRA
// quads, or BGR triples after a 12-byte header) and the pixel rows as given, padding included.
struct BmpPlan {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    Bytes palette;
    Bytes rows;
};
Bytes bmpFile(const BmpPlan& plan);

}  // namespace mchpack::testing
