// Number conversion for the raster listings: load operands and label numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mchpack::raster {

// The value of the characters after "#" of a load. Never fails: anything that does not spell a
// number in its base gives 0, and a NUL ends the number.
std::uint32_t convertOperand(std::string_view chars);

// The signed 32-bit line number of a label's text from column 5, or nothing when it does not
// convert (which ends the run).
std::optional<std::int32_t> convertLabel(std::string_view text);

// The line number of a label's text read as hexadecimal: as `convertLabel` reads the text with "$"
// put in front of it.
std::optional<std::int32_t> convertHexadecimalLabel(std::string_view text);

}  // namespace mchpack::raster
