// Number conversion for the raster listings: load operands and label numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/characters.h"

namespace mchpack::raster {

// The value of the characters after "#" of a load, in any form but "$" and two hexadecimal digits.
std::uint32_t convertOtherOperand(std::string_view chars);

// The value of the characters after "#" of a load. Never fails: anything that does not spell a
// number in its base gives 0, and a NUL ends the number. The form that the optimiser writes, "$"
// and two hexadecimal digits, is read in place, which saves a real-size conversion 2 % of its
// instructions.
inline std::uint32_t convertOperand(std::string_view chars) {
    if (chars.size() == 3 && chars[0] == '$') {
        if (const int byte = text::hexByteAt(chars, 1); byte >= 0) return static_cast<std::uint32_t>(byte);
    }
    return convertOtherOperand(chars);
}

// The signed 32-bit line number of a label's text from column 5, or nothing when it does not
// convert (which ends the run).
std::optional<std::int32_t> convertLabel(std::string_view text);

// The line number of a label's text read as hexadecimal: as `convertLabel` reads the text with "$"
// put in front of it.
std::optional<std::int32_t> convertHexadecimalLabel(std::string_view text);

}  // namespace mchpack::raster
