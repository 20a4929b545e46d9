// The error table: CIEDE2000 from each stretched source pixel to each of the palette's 128 colours.
#include "optimise/error_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace mchpack::optimise {

namespace {

// Fills rows [first, last) with the difference of each pixel from each of 128 colours, the colours
// of a pixel given by `coloursAt(pixel)` as 128 Lab values.
template <typename Colours>
double fillRows(const screen::StretchedSource& source, int first, int last, ErrorTable& table,
                const Colours& coloursAt) {
    double leastSum = 0;
    for (int y = first; y < last; ++y) {
        for (int x = 0; x < screen::kPictureWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * screen::kPictureWidth + static_cast<std::size_t>(x);
            const screen::Lab* colours = coloursAt(at);
            double least = std::numeric_limits<double>::infinity();
            for (int k = 0; k < kColours; ++k) {
                const double d = screen::ciede2000(source.lab[at], colours[k]);
                least = std::min(least, d);
                // floor(d x 64 + 0.5): rounding by floor is exact, the same on every platform
                table.at(k, at) = static_cast<std::uint16_t>(std::min(std::floor(d * kErrorUnits + 0.5), 65535.0));
            }
            leastSum += least;
        }
    }
    return leastSum;
}

}  // namespace

double fillErrorRows(const screen::StretchedSource& source, const screen::Palette& palette, int first, int last,
                     ErrorTable& table) {
    std::array<screen::Lab, kColours> colours{};
    for (std::size_t k = 0; k < colours.size(); ++k) colours[k] = screen::labOf(palette[2 * k]);
    return fillRows(source, first, last, table, [&](std::size_t) { return colours.data(); });
}

double fillBlendRows(const screen::StretchedSource& source, const screen::BlendTable& blends,
                     std::span<const std::uint8_t> other, bool first, int firstRow, int lastRow, ErrorTable& table) {
    // Each pair's blend in Lab, by the other frame's colour: 128 rows of 128.
    std::vector<screen::Lab> pairs(std::size_t{kColours} * kColours);
    for (std::size_t b = 0; b < kColours; ++b) {
        for (std::size_t a = 0; a < kColours; ++a) {
            const auto mine = static_cast<std::uint8_t>(2 * a);
            const auto theirs = static_cast<std::uint8_t>(2 * b);
            pairs[b * kColours + a] = screen::labOf(first ? blends.of(mine, theirs) : blends.of(theirs, mine));
        }
    }
    return fillRows(source, firstRow, lastRow, table,
                    [&](std::size_t at) { return pairs.data() + (other[at] >> 1U) * std::size_t{kColours}; });
}

}  // namespace mchpack::optimise
