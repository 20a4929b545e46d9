// How far a picture is from the image it was made from: the source stretched to the picture's
// pixels, and the CIEDE2000 colour difference at each pixel, with its means and its map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "screen/palette.h"
#include "screen/png_image.h"
#include "screen/source_image.h"

namespace mchpack::screen {

// A colour in CIELAB.
struct Lab {
    double lightness = 0;
    double a = 0;
    double b = 0;
};

// Red, green and blue as 8-bit sRGB values, not rounded: a source pixel's average.
using RgbValues = std::array<double, 3>;

// CIELAB of sRGB values from 0 to 255: the sRGB transfer function, the sRGB matrix to XYZ, and
// CIELAB with the D65 white.
Lab labOf(const RgbValues& rgb);
inline Lab labOf(const Rgb& rgb) {
    return labOf(RgbValues{double(rgb.red), double(rgb.green), double(rgb.blue)});
}

// The CIEDE2000 colour difference of two colours, kL = kC = kH = 1.
double ciede2000(const Lab& first, const Lab& second);

// The scan lines that a bitmap listing of so many bytes gives the measure: its whole lines of 40
// bytes, from 1 to 240.
int bitmapScanLines(std::uint64_t bytes);

// The source as the picture's 160 x `height` pixels: each the average of the source's sRGB values
// over its box of the source, partial source pixels weighted by the share of them it covers, after
// each value is composited over black (value x alpha / 255). Row by row from the top.
struct StretchedSource {
    int height = 0;
    std::vector<RgbValues> rgb;
    std::vector<Lab> lab;  // of each pixel's rgb
};
StretchedSource stretchSource(const SourceImage& source, int height);

// The difference at every pixel of the picture's first `height` scan lines, row by row, and its
// figures.
struct Difference {
    int height = 0;
    std::vector<double> pixels;
    std::vector<double> lineMeans;
    double mean = 0;
    double largest = 0;
};

// The difference of the picture's colours (160 a scan line, row by row from the top, as many rows
// as the source has) from the stretched source.
Difference measureDifference(const StretchedSource& source, std::span<const Rgb> picture);

// The picture's colours, 160 a scan line, from its image at any scale.
std::vector<Rgb> pictureColours(const Image& image);

// The scan lines with the largest means, largest first, equal means by line number; at most
// `count` of them.
std::vector<int> linesThatDifferMost(const Difference& difference, std::size_t count);
inline constexpr std::size_t kNamedLines = 10;

// The differences as an image of the preview's size: 2 x `scale` by `scale` image pixels a picture
// pixel, each in the colour of its difference on a perceptual colour map from black (none) to pale
// yellow (kMapTop or more).
inline constexpr double kMapTop = 20;
Image differenceMap(const Difference& difference, int scale);
// The map's colour of a difference.
Rgb mapColourOf(double difference);

// The even colour value of the palette whose colour is nearest to `colour` by CIEDE2000; the lower
// value of two as near.
std::uint8_t nearestValue(const Palette& palette, const Lab& colour);

// The two lines that say the figures: "Difference from SOURCE (CIEDE2000): ..." and the lines that
// differ most.
std::array<std::string, 2> differenceLines(const Difference& difference, std::string_view source);
// A figure as the lines print it: rounded to two decimals.
std::string figureText(double figure);
// A figure's ratio to the floor, to three decimals ("1.032"); 1.000 where the floor is 0.
std::string ratioText(double figure, double floor);

}  // namespace mchpack::screen
