// The measure of a picture against its source: CIEDE2000 on published pairs, the stretch of a
// source to the picture's pixels checked against a direct computation of each box, the figures, the
// map and the reading of images.
#include "screen/difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "screen/laoo_palette.h"

namespace mchpack::screen {
namespace {

TEST(Ciede2000Test, GivesThePublishedDifferencesOfSharmaWuAndDalal) {
    // The 34 pairs of "The CIEDE2000 color-difference formula: implementation notes, supplementary
    // test data and mathematical observations" (Sharma, Wu, Dalal, 2005), table 1, to four decimals.
    const struct {
        Lab first;
        Lab second;
        double difference;
    } pairs[] = {
        {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
        {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
        {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
        {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
        {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
        {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
        {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
        {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
        {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
        {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
        {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
        {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
        {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
        {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
        {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
        {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
        {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
        {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
        {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
        {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    // Some neighbouring rows differ only in the last digit of b and yet jump, as from 7.1792 to
    // 7.2195 when b goes from 0.0010 to 0.0011. The two hues are almost opposite there, and the
    // formula's mean hue switches to the other side, so a slip in choosing that mean shows in
    // these rows.
    for (const auto& pair : pairs) {
        // The tolerance is half a unit of the table's fourth decimal, which is as much as the
        // rounding of the printed figures can account for.
        EXPECT_NEAR(ciede2000(pair.first, pair.second), pair.difference, 0.5e-4) << pair.difference;
        // Swapping the two colours turns the sign of the hue difference inside the formula, but
        // the result has to stay the same.
        EXPECT_NEAR(ciede2000(pair.second, pair.first), pair.difference, 0.5e-4) << "reversed " << pair.difference;
    }
    // A colour against itself has to give exactly zero, so there is no tolerance here.
    EXPECT_EQ(ciede2000({42, -3, 7}, {42, -3, 7}), 0);
}

TEST(LabTest, TakesSrgbThroughTheD65WhiteIntoCielab) {
    const struct {
        Rgb rgb;
        Lab lab;
    } cases[] = {
        {{255, 255, 255}, {100, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 0, 0}, {53.2408, 80.0925, 67.2032}},
        {{0, 0, 255}, {32.2970, 79.1875, -107.8602}},
        {{119, 119, 119}, {50.0344, 0, 0}},  // near mid-grey
        {{1, 1, 1}, {0.2741, 0, 0}},         // the linear part of the transfer function
    };
    // The messages name only red and blue, which is enough to tell these six cases apart; a new
    // case that shares both with another would need green as well.
    for (const auto& c : cases) {
        const Lab lab = labOf(c.rgb);
        EXPECT_NEAR(lab.lightness, c.lab.lightness, 1e-3) << int(c.rgb.red) << "," << int(c.rgb.blue);
        EXPECT_NEAR(lab.a, c.lab.a, 2e-3) << int(c.rgb.red) << "," << int(c.rgb.blue);
        EXPECT_NEAR(lab.b, c.lab.b, 2e-3) << int(c.rgb.red) << "," << int(c.rgb.blue);
    }
}

// Gives an image of repeatable pseudo-random bytes: the same size and seed give the same picture
// on every run. Alpha is as random as the colours, so the compositing over black is exercised too.
SourceImage sourceOf(int width, int height, std::uint32_t seed) {
    SourceImage image{width, height, {}};
    for (int i = 0; i < width * height * 4; ++i) {
        // The arithmetic is unsigned and 32 bits wide, so it wraps by definition instead of
        // overflowing.
        seed = seed * 1103515245U + 12345U;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after very few
        // steps; the lowest one merely alternates.
        image.rgba.push_back(static_cast<std::uint8_t>(seed >> 16U));
    }
    return image;
}

// The stretched pixel computed directly: the average over the box of each source pixel's colour
// composited over black, weighted by the area of the box that it covers.
RgbValues boxAverage(const SourceImage& source, int height, int x, int y) {
    // The box's edges are in source pixels and need not be whole. With a source 333 wide, picture
    // pixel 0 spans 0 to 2.08125: source pixels 0 and 1 in full and 0.08125 of pixel 2. With one
    // 97 wide, pixel 1 spans 0.60625 to 1.2125 and takes parts of pixels 0 and 1.
    const double left = x * double(source.width) / kPictureWidth;
    const double right = (x + 1) * double(source.width) / kPictureWidth;
    const double top = y * double(source.height) / height;
    const double bottom = (y + 1) * double(source.height) / height;
    RgbValues sum{};
    double area = 0;
    for (int j = 0; j < source.height; ++j) {
        for (int i = 0; i < source.width; ++i) {
            // Each overlap is clamped to zero before the two are multiplied. For a source pixel
            // outside the box in both directions both would be negative, and their product would
            // count as covered area.
            const double covered = std::max(0.0, std::min(right, i + 1.0) - std::max(left, double(i))) *
                                   std::max(0.0, std::min(bottom, j + 1.0) - std::max(top, double(j)));
            const std::uint8_t* pixel = &source.rgba[(std::size_t(j) * std::size_t(source.width) + std::size_t(i)) * 4];
            // Black adds nothing to the sum, so compositing is a scaling by alpha: value 200 at
            // alpha 51 counts as 40.
            for (std::size_t c = 0; c < 3; ++c) sum[c] += covered * pixel[c] * pixel[3] / 255.0;
            // The area counts in full whatever the alpha is, so a transparent pixel darkens the
            // average instead of dropping out of it.
            area += covered;
        }
    }
    for (double& channel : sum) channel /= area;
    return sum;
}

TEST(StretchSourceTest, EachPixelIsTheAverageOfItsBoxOfTheSourceCompositedOverBlack) {
    const struct {
        int width;
        int height;
        int lines;
    } sizes[] = {
        {333, 250, 240},  // neither a multiple of 160 nor of 240, each box partial at its edges
        {97, 61, 240},    // smaller than the picture: a source pixel spreads over several
        {800, 450, 7},    // a bitmap listing of 7 scan lines
        {160, 240, 240},  // the picture's own size
    };
    for (const auto& size : sizes) {
        const SourceImage source = sourceOf(size.width, size.height, std::uint32_t(size.width));
        const StretchedSource stretched = stretchSource(source, size.lines);
        ASSERT_EQ(stretched.rgb.size(), std::size_t(kPictureWidth) * std::size_t(size.lines));
        ASSERT_EQ(stretched.lab.size(), stretched.rgb.size());
        // Both extreme corners, where a box ends at the source's edge, one pixel near the middle
        // and one just inside. The remainder keeps the last probe's line in range even for a
        // picture of a single line.
        const int probes[][2] = {{0, 0}, {159, size.lines - 1}, {77, size.lines / 2}, {1, 1 % size.lines}};
        for (const auto& probe : probes) {
            const RgbValues expected = boxAverage(source, size.lines, probe[0], probe[1]);
            const RgbValues& got = stretched.rgb[std::size_t(probe[1]) * kPictureWidth + std::size_t(probe[0])];
            for (std::size_t c = 0; c < 3; ++c) {
                // The tolerance leaves room for sums taken in another order, which may differ in
                // their last bits.
                EXPECT_NEAR(got[c], expected[c], 1e-9)
                    << size.width << "x" << size.height << " at " << probe[0] << "," << probe[1];
            }
        }
    }
    // At the picture's own size each pixel is the source's own, composited: value x alpha / 255.
    const SourceImage own = sourceOf(160, 240, 5);
    // Source and picture are the same size here, so each box is exactly one source pixel and no
    // averaging takes part.
    const StretchedSource same = stretchSource(own, 240);
    for (std::size_t i = 0; i < same.rgb.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            ASSERT_DOUBLE_EQ(same.rgb[i][c], own.rgba[i * 4 + c] * own.rgba[i * 4 + 3] / 255.0) << i;
        }
    }
}

// A source of the picture's own size in the palette's colours, value (x + y) * 2 at each pixel.
SourceImage paletteSource(int lines) {
    SourceImage image{kPictureWidth, lines, {}};
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            const Rgb& colour = kLaooPalette[std::size_t((x + y) * 2 % 256)];
            // Full alpha keeps the composited colour equal to the palette's own.
            image.rgba.insert(image.rgba.end(), {colour.red, colour.green, colour.blue, 255});
        }
    }
    return image;
}

TEST(MeasureDifferenceTest, GivesEachPixelsDifferenceAndTheMeansOfLinesAndPicture) {
    const int lines = 100;
    const SourceImage image = paletteSource(lines);
    std::vector<Rgb> picture;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        picture.push_back({image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
    // 240 scan lines of picture: those past the source's are not measured.
    picture.resize(std::size_t(kPictureWidth) * 240, Rgb{1, 2, 3});
    const StretchedSource stretched = stretchSource(image, lines);

    const Difference none = measureDifference(stretched, picture);
    ASSERT_EQ(none.pixels.size(), std::size_t(kPictureWidth) * lines);
    ASSERT_EQ(none.lineMeans.size(), std::size_t(lines));
    // The stretched source is held in floating point, so the test asks for almost zero instead of
    // zero.
    EXPECT_LT(none.largest, 1e-9);
    EXPECT_EQ(linesThatDifferMost(none, 10), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "ties by number";
    EXPECT_EQ(differenceLines(none, "src.png")[0], "Difference from src.png (CIEDE2000): mean 0.00, largest 0.00");

    // Two pixels changed: the largest is the larger one's, the line means take each /160.
    const Rgb white{255, 255, 255};
    const Rgb grey{128, 128, 128};
    picture[40 * kPictureWidth + 3] = white;
    picture[70 * kPictureWidth + 9] = grey;
    const Difference two = measureDifference(stretched, picture);
    const double atWhite = ciede2000(stretched.lab[40 * kPictureWidth + 3], labOf(white));
    const double atGrey = ciede2000(stretched.lab[70 * kPictureWidth + 9], labOf(grey));
    EXPECT_NEAR(two.largest, std::max(atWhite, atGrey), 1e-9);
    EXPECT_NEAR(two.lineMeans[40], atWhite / kPictureWidth, 1e-9);
    EXPECT_NEAR(two.lineMeans[70], atGrey / kPictureWidth, 1e-9);
    // The mean is over the source's 100 lines, 16000 pixels; counting the picture's 240 lines
    // would divide by 38400.
    EXPECT_NEAR(two.mean, (atWhite + atGrey) / (kPictureWidth * lines), 1e-9);
    const std::vector<int> worst = linesThatDifferMost(two, 10);
    // Which of the two changes is larger depends on the palette colours beneath them, so the
    // expected order is worked out, not assumed.
    EXPECT_EQ(worst[0], atWhite > atGrey ? 40 : 70);
    EXPECT_EQ(worst[1], atWhite > atGrey ? 70 : 40);
    // The other 98 lines were not changed, so the lowest number among them comes next.
    EXPECT_EQ(worst[2], 0);
    const std::array<std::string, 2> printed = differenceLines(two, "src.png");
    EXPECT_EQ(printed[1].substr(0, 29), "Scan lines that differ most: ");
    EXPECT_NE(printed[1].find("40 (" + figureText(atWhite / kPictureWidth) + ")"), std::string::npos) << printed[1];
    // Each line named carries one figure in parentheses, so ten of them mean ten lines.
    EXPECT_EQ(std::count(printed[1].begin(), printed[1].end(), '('), 10);
}

TEST(DifferenceFiguresTest, AreRoundedToTwoDecimalsOnlyWhenPrinted) {
    EXPECT_EQ(figureText(0), "0.00");
    EXPECT_EQ(figureText(1.004999), "1.00");
    EXPECT_EQ(figureText(1.005001), "1.01");
    EXPECT_EQ(figureText(27.149), "27.15");
    EXPECT_EQ(figureText(100.5), "100.50");
    EXPECT_EQ(figureText(0.125), "0.12") << "an exact tie, to even, as printf rounds it";
    EXPECT_EQ(figureText(0.375), "0.38");
    EXPECT_EQ(figureText(0.0049), "0.00");
    // As printf's "%.2f" prints them, over values of every size a figure can have.
    std::uint64_t seed = 1;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 6364136223846793005U + 1442695040888963407U;
        // The shift leaves 53 bits, as many as a double holds exactly, and the division brings
        // them into 0 to just below 1. The exponent runs from -12 to 11, so the values stay below
        // 2048.
        const double value = std::ldexp(double(seed >> 11U) / 9007199254740992.0, int(seed % 24) - 12);
        std::array<char, 64> printed{};
        ASSERT_GT(std::snprintf(printed.data(), printed.size(), "%.2f", value), 0);
        ASSERT_EQ(figureText(value), std::string(printed.data())) << value;
    }
}

TEST(DifferenceMapTest, RisesInLightnessFromBlackToPaleYellowAtTwentyAndHasThePreviewsSize) {
    EXPECT_EQ(mapColourOf(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(mapColourOf(-1), (Rgb{0, 0, 0}));
    EXPECT_EQ(mapColourOf(20), (Rgb{0xFC, 0xFF, 0xA4}));
    EXPECT_EQ(mapColourOf(75), (Rgb{0xFC, 0xFF, 0xA4}));
    // Black has lightness 0, so the start lies below it for the first strict comparison to pass.
    double previous = -1;
    // Steps of a quarter from 0 to 20, both included. Two neighbouring steps of equal lightness
    // would fail as well as a falling one.
    for (int quarter = 0; quarter <= 80; ++quarter) {
        const double d = quarter / 4.0;
        const double lightness = labOf(mapColourOf(d)).lightness;
        EXPECT_GT(lightness, previous) << d;
        previous = lightness;
    }

    Difference difference;
    difference.height = 3;
    difference.pixels.assign(std::size_t(kPictureWidth) * 3, 0);
    difference.pixels[kPictureWidth + 5] = 20;
    const Image map = differenceMap(difference, 2);
    ASSERT_EQ(map.width, 640);
    ASSERT_EQ(map.height, 6);
    const auto at = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * std::size_t(map.width) + std::size_t(x)) * 3;
        return Rgb{map.rgb[i], map.rgb[i + 1], map.rgb[i + 2]};
    };
    for (const int y : {2, 3}) {
        for (const int x : {20, 23}) EXPECT_EQ(at(x, y), mapColourOf(20)) << x << "," << y;
        // The columns on either side, and the row above checked below, have to stay black: the
        // block has hard edges, with no blending into its neighbours.
        EXPECT_EQ(at(19, y), (Rgb{0, 0, 0}));
        EXPECT_EQ(at(24, y), (Rgb{0, 0, 0}));
    }
    EXPECT_EQ(at(20, 1), (Rgb{0, 0, 0}));
}

TEST(NearestValueTest, IsThePalettesOwnValueForItsColourAndTheNearestOtherwise) {
    for (std::size_t value = 0; value < 256; value += 2) {
        const std::uint8_t nearest = nearestValue(kLaooPalette, labOf(kLaooPalette[value]));
        // Where the palette has a colour twice, the lower value is given.
        EXPECT_EQ(kLaooPalette[nearest], kLaooPalette[value]) << value;
        EXPECT_LE(nearest, value);
    }
    const Lab off = labOf(Rgb{250, 20, 30});
    const std::uint8_t nearest = nearestValue(kLaooPalette, off);
    // The result is held against every even entry instead of one expected value, so the test still
    // holds if the palette changes or two entries are equally near.
    for (std::size_t value = 0; value < 256; value += 2) {
        EXPECT_LE(ciede2000(off, labOf(kLaooPalette[nearest])), ciede2000(off, labOf(kLaooPalette[value])));
    }
}

}  // namespace
}  // namespace mchpack::screen
