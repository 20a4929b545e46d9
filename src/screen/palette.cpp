// Colours: the reading of a palette file.
#include "screen/palette.h"

namespace mchpack::screen {

std::optional<Palette> paletteFromFile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kPaletteFileBytes) return std::nullopt;
    Palette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    }
    return palette;
}

}  // namespace mchpack::screen
