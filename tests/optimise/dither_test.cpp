// Dithering: the threshold pattern on the source, and error diffusion choosing the bitmap.
#include "optimise/dither.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "screen/laoo_palette.h"

namespace mchpack::optimise {
namespace {

screen::StretchedSource flatSource(const screen::RgbValues& rgb) {
    screen::StretchedSource source;
    source.height = screen::kPictureHeight;
    source.rgb.assign(kPixels, rgb);
    source.lab.assign(kPixels, screen::labOf(rgb));
    return source;
}

TEST(Dither, ThePatternMovesLightnessEvenlyAboutTheSource) {
    const screen::StretchedSource source = flatSource({120, 120, 120});
    const screen::StretchedSource patterned = withOrderedPattern(source);
    double least = 1e9;
    double most = -1e9;
    double sum = 0;
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 4; ++x) {
            const double moved = patterned.lab[y * screen::kPictureWidth + x].lightness - source.lab[0].lightness;
            least = std::min(least, moved);
            most = std::max(most, moved);
            sum += moved;
        }
    }
    EXPECT_NEAR(sum, 0, 1e-9);
    EXPECT_NEAR(least, -kOrderedSpread * 7.5 / 16, 1e-9);  // thresholds (k + 1/2) / 16 - 1/2, k from 0 to 15
    EXPECT_NEAR(most, kOrderedSpread * 7.5 / 16, 1e-9);
    EXPECT_EQ(patterned.lab[0].a, source.lab[0].a);
}

// A flat grey halfway between two greys that the registers offer: the plain bitmap shows one of
// them everywhere, error diffusion a mixture near half and half.
TEST(Dither, DiffusionMixesTheTwoColoursAFlatSourceLiesBetween) {
    const screen::Palette& palette = screen::kLaooPalette;
    const screen::Rgb dark = palette[0x04];
    const screen::Rgb light = palette[0x08];
    const screen::StretchedSource source =
        flatSource({(dark.red + light.red) / 2.0, (dark.green + light.green) / 2.0, (dark.blue + light.blue) / 2.0});
    const auto table = std::make_unique<ErrorTable>();
    // One pixel's entries are every pixel's: the source is flat.
    static_cast<void>(fillErrorRows(source, palette, 0, 1, *table));
    for (int k = 0; k < kColours; ++k) {
        for (std::size_t at = 1; at < kPixels; ++at) table->at(k, at) = table->at(k, 0);
    }
    Candidate candidate;
    candidate.registers[raster::kColBak] = 0x04;
    candidate.registers[raster::kColor0] = 0x08;
    candidate.registers[raster::kColor0 + 1] = 0x04;
    candidate.registers[raster::kColor0 + 2] = 0x04;
    for (std::size_t n = 0; n < 4; ++n) candidate.registers[n] = 48;
    screen::Picture picture = pictureOf(*table, candidate);
    const auto lightShare = [&] {
        const screen::Screen drawn = screen::drawScreen(picture);
        return static_cast<double>(std::count(drawn.colours.begin(), drawn.colours.end(), std::uint8_t{0x08})) /
               kPixels;
    };
    const double plain = lightShare();
    EXPECT_TRUE(plain == 0 || plain == 1) << plain;
    diffuseBitmap(source, palette, *table, candidate, picture);
    EXPECT_NEAR(lightShare(), 0.5, 0.1);
}

// The table of one frame of two: each entry the least difference of its blend with any of the other
// frame's four choices at the pixel; and the other frame's bitmap chosen again against this one's
// colours shows at every pixel just what the table counts for them.
TEST(Dither, TheBlendTableCountsWhatThePairShowsOnceTheOtherBitmapIsChosen) {
    std::mt19937 random(3);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases every run
    screen::StretchedSource source = flatSource({200, 40, 90});
    for (std::size_t at = 0; at < source.rgb.size(); ++at) {
        source.rgb[at] = {double(random() % 256), double(random() % 256), double(random() % 256)};
        source.lab[at] = screen::labOf(source.rgb[at]);
    }
    const screen::BlendTable blends(screen::kLaooPalette, screen::BlendMode::Yuv);
    std::vector<std::array<std::uint8_t, 4>> choices(kPixels);
    std::vector<std::uint8_t> mine(kPixels);
    for (std::size_t at = 0; at < choices.size(); ++at) {
        // Now and then two choices of one colour, as where a register shows twice.
        for (std::uint8_t& value : choices[at]) value = static_cast<std::uint8_t>(random());
        if (at % 5 == 0) choices[at][3] = static_cast<std::uint8_t>(choices[at][1] | 1U);
        mine[at] = static_cast<std::uint8_t>(random());
    }
    const auto table = std::make_unique<ErrorTable>();
    static_cast<void>(fillBlendChoiceRows(source, blends, choices, true, 10, 12, *table));
    const auto units = [&](std::size_t at, std::uint8_t first, std::uint8_t second) {
        const double d = screen::ciede2000(source.lab[at], screen::labOf(blends.of(first, second)));
        return static_cast<std::uint16_t>(std::floor(d * kErrorUnits + 0.5));
    };
    for (const int x : {0, 33, 159}) {
        const std::size_t at = std::size_t{11} * screen::kPictureWidth + static_cast<std::size_t>(x);
        for (const int value : {0, 0x46, 0xFE}) {
            std::uint16_t least = UINT16_MAX;
            for (const std::uint8_t theirs : choices[at])
                least = std::min(least, units(at, std::uint8_t(value), theirs));
            EXPECT_EQ(table->row(value / 2, 11)[x], least);
        }
    }
    screen::Picture other;
    chooseOtherBitmap(source, blends, mine, choices, false, other);
    constexpr auto kWidth = static_cast<std::size_t>(screen::kPictureWidth);
    for (std::size_t at = 10 * kWidth; at < 12 * kWidth; ++at) {
        const std::size_t x = at % screen::kPictureWidth;
        const unsigned shown =
            other.bitmap[at / screen::kPictureWidth * output::kBitmapBytesPerLine + x / 4] >> (2 * (3 - x % 4)) & 3U;
        ASSERT_EQ(units(at, mine[at], choices[at][shown]), table->at(mine[at] >> 1U, at)) << "pixel " << at;
    }
}

}  // namespace
}  // namespace mchpack::optimise
