// The error table: CIEDE2000 from each stretched source pixel to each of the palette's 128 colours.
#include "optimise/error_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace mchpack::optimise {

double fillErrorRows(const screen::StretchedSource& source, const screen::Palette& palette, int first, int last,
                     ErrorTable& table) {
    std::array<screen::Lab, kColours> colours{};
    for (std::size_t k = 0; k < colours.size(); ++k) colours[k] = screen::labOf(palette[2 * k]);
    double leastSum = 0;
    for (int y = first; y < last; ++y) {
        for (int x = 0; x < screen::kPictureWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * screen::kPictureWidth + static_cast<std::size_t>(x);
            std::uint16_t* entries = table.entries.data() + at * kColours;
            double least = std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < colours.size(); ++k) {
                const double d = screen::ciede2000(source.lab[at], colours[k]);
                least = std::min(least, d);
                // floor(d x 64 + 0.5): rounding by floor is exact, the same on every platform
                entries[k] = static_cast<std::uint16_t>(std::min(std::floor(d * kErrorUnits + 0.5), 65535.0));
            }
            leastSum += least;
        }
    }
    return leastSum;
}

}  // namespace mchpack::optimise
