// Colours: a palette of the video chip's 256 colour values, and the reading of a palette file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace mchpack::screen {

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// One colour for each colour register value.
using Palette = std::array<Rgb, 256>;

// A palette file (.act, .pal) is 256 triples of red, green and blue; anything after them, such
// as the colour count and transparent index of an .act file, is not read.
inline constexpr std::size_t kPaletteFileBytes = std::size_t{256} * 3;

// The palette that the first 768 bytes of a palette file give; nothing when it has fewer.
std::optional<Palette> paletteFromFile(std::span<const std::uint8_t> bytes);

// The colour that a colour register value shows: the chip ignores the value's lowest bit.
constexpr const Rgb& colourOf(const Palette& palette, std::uint8_t value) {
    return palette[value & 0xFEU];
}

}  // namespace mchpack::screen
