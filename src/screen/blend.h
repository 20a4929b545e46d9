// Two-frame pictures: the colour that the eye sees of two colour values shown in turn, one each
// video frame, as the picture optimiser models it.
#pragma once

#include <array>
#include <cstdint>

#include "screen/palette.h"

namespace mchpack::screen {

// How the two frames' colours are mixed: in YUV, as the optimiser does by default, or channel by
// channel in RGB.
enum class BlendMode { Yuv, Rgb };

// The chip ignores a colour value's lowest bit, so 128 colours blend with 128.
inline constexpr std::size_t kDistinctColours = 128;

// The blend of every pair of distinct colours, first frame's colour major.
class BlendTable {
public:
    BlendTable(const Palette& palette, BlendMode mode);

    // The blend of colour values `first` and `second`, of the first and the second frame.
    const Rgb& of(std::uint8_t first, std::uint8_t second) const {
        return pairs_[indexOf(first) * kDistinctColours + indexOf(second)];
    }

private:
    static constexpr std::size_t indexOf(std::uint8_t value) { return value >> 1U; }

    std::array<Rgb, kDistinctColours * kDistinctColours> pairs_{};
};

// The blend of two colours, channel by channel: each the sum of the two, shifted right by one.
Rgb blendRgb(const Rgb& first, const Rgb& second);

// The blend of two colours in YUV, computed as the optimiser computes it: in single precision,
// each operation rounded in the order written, no fused multiply-add.
Rgb blendYuv(const Rgb& first, const Rgb& second);

}  // namespace mchpack::screen
