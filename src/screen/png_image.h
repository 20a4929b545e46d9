// The preview image: the drawn screen in colours, scaled, and its PNG encoding.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/blend.h"
#include "screen/palette.h"
#include "screen/screen_model.h"

namespace mchpack::screen {

// A picture pixel is twice as wide as high, as the optimiser's own 320-pixel-wide image has it;
// a scale of N makes it 2N image pixels wide and N high.
inline constexpr int kMinScale = 1;
inline constexpr int kMaxScale = 8;

// 8-bit red, green and blue for each image pixel, row by row from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The screen in the palette's colours at a scale from kMinScale to kMaxScale.
Image imageOf(const Screen& screen, const Palette& palette, int scale);

// Two frames' screens, each pixel in the blend of its two colours, at a scale as above.
Image blendedImageOf(const Screen& first, const Screen& second, const BlendTable& blends, int scale);

// The image as the bytes of a PNG file.
std::vector<std::uint8_t> encodePng(const Image& image);

}  // namespace mchpack::screen
