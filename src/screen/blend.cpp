// Two-frame pictures: the blends of colour pairs, in RGB and in the optimiser's YUV.
//
// The YUV blend must give the optimiser's bytes exactly, so it is computed in float, one operation
// per statement: a compiler may fuse a multiply and an add within one expression (clang does by
// default), never across statements. The build also compiles this file with -ffp-contract=off.
#include "screen/blend.h"

#include <algorithm>

namespace mchpack::screen {

namespace {

// The optimiser's weights, as single-precision constants.
constexpr float kRedWeight = 0.299F;
constexpr float kGreenWeight = 0.587F;
constexpr float kBlueWeight = 0.114F;
constexpr float kUScale = 0.565F;
constexpr float kVScale = 0.713F;
constexpr float kRedFromV = 1.403F;
constexpr float kBlueFromU = 1.773F;
constexpr float kHalf = 0.5F;
constexpr float kChannelMax = 255.0F;

struct Yuv {
    float y;
    float u;
    float v;
};

Yuv yuvOf(const Rgb& colour) {
    const float red = colour.red;
    const float green = colour.green;
    const float blue = colour.blue;
    const float redPart = kRedWeight * red;
    const float greenPart = kGreenWeight * green;
    const float bluePart = kBlueWeight * blue;
    const float redAndGreen = redPart + greenPart;
    const float y = redAndGreen + bluePart;
    const float blueLessY = blue - y;
    const float redLessY = red - y;
    const float u = blueLessY * kUScale;
    const float v = redLessY * kVScale;
    return {y, u, v};
}

float mean(float first, float second) {
    const float sum = first + second;
    return kHalf * sum;
}

// A channel clamped to 0..255 and rounded half up.
std::uint8_t channelOf(float value) {
    const float clamped = std::clamp(value, 0.0F, kChannelMax);
    const float rounded = clamped + kHalf;
    return static_cast<std::uint8_t>(rounded);
}

}  // namespace

Rgb blendRgb(const Rgb& first, const Rgb& second) {
    const auto half = [](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>((static_cast<unsigned>(a) + static_cast<unsigned>(b)) >> 1U);
    };
    return {half(first.red, second.red), half(first.green, second.green), half(first.blue, second.blue)};
}

Rgb blendYuv(const Rgb& first, const Rgb& second) {
    const Yuv a = yuvOf(first);
    const Yuv b = yuvOf(second);
    const float y = mean(a.y, b.y);
    const float u = mean(a.u, b.u);
    const float v = mean(a.v, b.v);
    const float redFromV = kRedFromV * v;
    const float red = y + redFromV;
    const float blueFromU = kBlueFromU * u;
    const float blue = y + blueFromU;
    const float redPart = kRedWeight * red;
    const float bluePart = kBlueWeight * blue;
    const float lessRed = y - redPart;
    const float lessBoth = lessRed - bluePart;
    const float green = lessBoth / kGreenWeight;
    return {channelOf(red), channelOf(green), channelOf(blue)};
}

BlendTable::BlendTable(const Palette& palette, BlendMode mode) {
    for (std::size_t first = 0; first < kDistinctColours; ++first) {
        for (std::size_t second = 0; second < kDistinctColours; ++second) {
            const Rgb& a = palette[2 * first];
            const Rgb& b = palette[2 * second];
            pairs_[first * kDistinctColours + second] = mode == BlendMode::Yuv ? blendYuv(a, b) : blendRgb(a, b);
        }
    }
}

}  // namespace mchpack::screen
