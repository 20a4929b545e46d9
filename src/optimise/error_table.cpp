// The error table: CIEDE2000 from each stretched source pixel to each of the palette's 128 colours.
#include "optimise/error_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "output/combined_file.h"

namespace mchpack::optimise {

namespace {

// A difference in the table's units: floor(d x 64 + 0.5), which rounding by floor makes exact and
// the same on every platform.
std::uint16_t unitsOf(double difference) {
    // 2.3 gives floor(147.2 + 0.5) = 147. The cap at 65535 keeps the conversion in range, as a
    // double too large for 16 bits would make the cast undefined.
    return static_cast<std::uint16_t>(std::min(std::floor(difference * kErrorUnits + 0.5), 65535.0));
}

// Each pair's blend in Lab, by the other frame's colour: 128 rows of 128.
std::vector<screen::Lab> blendedPairs(const screen::BlendTable& blends, bool first) {
    // Row b holds the other frame's colour value 2b and column a this frame's value 2a, so that
    // one choice of the other frame picks 128 neighbouring blends.
    std::vector<screen::Lab> pairs(std::size_t{kColours} * kColours);
    for (std::size_t b = 0; b < kColours; ++b) {
        for (std::size_t a = 0; a < kColours; ++a) {
            const auto mine = static_cast<std::uint8_t>(2 * a);
            const auto theirs = static_cast<std::uint8_t>(2 * b);
            // The blend table is asked with the pair's first frame first, so `first` decides on
            // which side this frame's colour goes.
            pairs[b * kColours + a] = screen::labOf(first ? blends.of(mine, theirs) : blends.of(theirs, mine));
        }
    }
    return pairs;
}

// Fills rows [first, last) of the table, pixel by pixel: `fill(pixel, entries)` gives the pixel's
// 128 entries and its least difference, which are summed.
template <typename Fill>
double fillRows(int first, int last, ErrorTable& table, const Fill& fill) {
    double leastSum = 0;
    std::array<std::uint16_t, kColours> entries{};
    for (int y = first; y < last; ++y) {
        for (int x = 0; x < screen::kPictureWidth; ++x) {
            // The index counts from the top of the picture, not from row `first`, so calls for
            // separate rows write separate entries of the shared table.
            const std::size_t at = static_cast<std::size_t>(y) * screen::kPictureWidth + static_cast<std::size_t>(x);
            leastSum += fill(at, entries);
            for (std::size_t k = 0; k < kColours; ++k) table.at(static_cast<int>(k), at) = entries[k];
        }
    }
    return leastSum;
}

}  // namespace

double fillErrorRows(const screen::StretchedSource& source, const screen::Palette& palette, int first, int last,
                     ErrorTable& table) {
    std::array<screen::Lab, kColours> colours{};
    for (std::size_t k = 0; k < colours.size(); ++k) colours[k] = screen::labOf(palette[2 * k]);
    // The sum takes the unrounded least differences while the table takes rounded ones;
    // PictureRun::tableFilled adds up the parts' sums for floorOf.
    return fillRows(first, last, table, [&](std::size_t at, std::array<std::uint16_t, kColours>& entries) {
        double least = std::numeric_limits<double>::infinity();  // exact, for the floor
        for (std::size_t k = 0; k < kColours; ++k) {
            const double d = screen::ciede2000(source.lab[at], colours[k]);
            least = std::min(least, d);
            entries[k] = unitsOf(d);
        }
        return least;
    });
}

double fillBlendChoiceRows(const screen::StretchedSource& source, const screen::BlendTable& blends,
                           std::span<const std::array<std::uint8_t, 4>> choices, bool first, int firstRow, int lastRow,
                           ErrorTable& table) {
    // The Lab values of all 16,384 blends are worked out once per call, which leaves only the
    // differences to compute at each pixel.
    const std::vector<screen::Lab> pairs = blendedPairs(blends, first);
    return fillRows(firstRow, lastRow, table, [&](std::size_t at, std::array<std::uint16_t, kColours>& entries) {
        // The buffer still holds the pixel before, and the minimum below needs a start that no
        // entry exceeds.
        entries.fill(UINT16_MAX);
        const std::array<std::uint8_t, 4>& theirs = choices[at];
        for (std::size_t c = 0; c < theirs.size(); ++c) {
            // A colour that an earlier choice shows too gives the same entries.
            const auto same = [&](std::uint8_t value) { return (value >> 1U) == (theirs[c] >> 1U); };
            if (std::any_of(theirs.begin(), theirs.begin() + static_cast<std::ptrdiff_t>(c), same)) continue;
            // Choice 0x34 is entry 26, whose row starts at 26 x 128 = 3328; 0x35 leads to the same
            // row.
            const screen::Lab* colours = pairs.data() + (theirs[c] >> 1U) * std::size_t{kColours};
            for (std::size_t k = 0; k < kColours; ++k) {
                entries[k] = std::min(entries[k], unitsOf(screen::ciede2000(source.lab[at], colours[k])));
            }
        }
        // The least is taken from the rounded entries and turned back into a difference: 147 units
        // give 2.296875, as kErrorUnits is a double.
        return *std::min_element(entries.begin(), entries.end()) / kErrorUnits;
    });
}

void chooseOtherBitmap(const screen::StretchedSource& source, const screen::BlendTable& blends,
                       std::span<const std::uint8_t> mine, std::span<const std::array<std::uint8_t, 4>> choices,
                       bool otherFirst, screen::Picture& other) {
    for (std::size_t at = 0; at < mine.size(); ++at) {
        std::uint16_t best = UINT16_MAX;
        unsigned chosen = 0;
        for (unsigned value = 0; value < 4; ++value) {
            const std::uint8_t theirs = choices[at][value];
            const screen::Rgb& blend = otherFirst ? blends.of(theirs, mine[at]) : blends.of(mine[at], theirs);
            // Rounding as the table does keeps the two in step: 2.300 and 2.301 are both 147
            // units, a tie that the strict comparison below leaves with the lower bitmap value.
            const std::uint16_t units = unitsOf(screen::ciede2000(source.lab[at], screen::labOf(blend)));
            if (units < best) {
                best = units;
                chosen = value;
            }
        }
        // With 160 pixels a row, pixel 330 is x = 10 in row 2.
        const auto x = static_cast<int>(at % screen::kPictureWidth);
        std::uint8_t& byte = other.bitmap[output::bitmapByteOf(x, static_cast<int>(at / screen::kPictureWidth))];
        // Only the bitmap changes, not the registers or the program, and the byte's present
        // content is passed in so that its other pixels are kept.
        byte = output::withPixel(byte, x, chosen);
    }
}

}  // namespace mchpack::optimise
