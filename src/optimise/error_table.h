// The distance of every pixel of the stretched source to every colour of the palette, computed once
// for the search, in whole units so that sums are exact and the same everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "screen/blend.h"
#include "screen/difference.h"
#include "screen/palette.h"
#include "screen/screen_model.h"

namespace mchpack::optimise {

// The chip shows 128 colours: a colour value's lowest bit is ignored.
inline constexpr int kColours = 128;
inline constexpr int kPixels = screen::kPictureWidth * screen::kPictureHeight;
// A table entry is the CIEDE2000 difference in 1/64ths, rounded: at most 110 x 64, under 2^16, and
// 38,400 of them sum to under 2^32.
inline constexpr double kErrorUnits = 64;

struct ErrorTable {
    // Colour by colour, each the picture's pixels row by row from the top: entry (k, pixel) is the
    // difference of the pixel from colour value 2k. A line's entries for one colour lie side by
    // side, as a line's evaluation takes them, four colours at a time along a run of pixels: 1.35 M
    // lines evaluated a second on one core, against 1.03 M with a pixel's 128 entries side by side.
    std::vector<std::uint16_t> entries = std::vector<std::uint16_t>(std::size_t{kPixels} * kColours);

    const std::uint16_t* row(int colour, int y) const {
        return entries.data() + static_cast<std::size_t>(colour) * kPixels +
               static_cast<std::size_t>(y) * screen::kPictureWidth;
    }
    std::uint16_t& at(int colour, std::size_t pixel) {
        return entries[static_cast<std::size_t>(colour) * kPixels + pixel];
    }
    std::uint16_t at(int colour, std::size_t pixel) const {
        return entries[static_cast<std::size_t>(colour) * kPixels + pixel];
    }
};

// Fills the table's rows from `first` up to `last` (scan lines), so that several threads can share
// the work, and gives the sum of those pixels' least differences (the floor's share, exact).
double fillErrorRows(const screen::StretchedSource& source, const screen::Palette& palette, int first, int last,
                     ErrorTable& table);

// The same for one frame of two that the eye sees blended (the first of the pair where `first`
// says so), the other frame's bitmap to be chosen afresh with this one's: entry v / 2 of a pixel is
// the least difference of the blend of colour value v with any of the other frame's four choices
// there (`choices`, as its screen gives them), so that the search of this frame sees what the pair
// can show, not only what the other frame shows now. Gives the sum of the pixels' least differences.
double fillBlendChoiceRows(const screen::StretchedSource& source, const screen::BlendTable& blends,
                           std::span<const std::array<std::uint8_t, 4>> choices, bool first, int firstRow, int lastRow,
                           ErrorTable& table);

// The other frame's bitmap chosen afresh against this one's colours (`mine`, a value a pixel): at
// each pixel the bitmap value, of the four that `choices` give, whose blend with this frame's
// colour differs least from the source, in the table's units (of equal ones the lowest value).
// The picture's bitmap is rewritten; the pair then shows what fillBlendChoiceRows counted.
void chooseOtherBitmap(const screen::StretchedSource& source, const screen::BlendTable& blends,
                       std::span<const std::uint8_t> mine, std::span<const std::array<std::uint8_t, 4>> choices,
                       bool otherFirst, screen::Picture& other);

// The floor: the mean over the pixels of each one's difference from its nearest palette colour,
// a figure no picture of these colours can beat. `leastSum` is the sum that fillErrorRows gave.
inline double floorOf(double leastSum) {
    return leastSum / kPixels;
}

}  // namespace mchpack::optimise
