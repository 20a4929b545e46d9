// The player/missile listing decoder: ".ds" and ".he" lines to the player/missile stream.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "text/listing_state.h"

namespace mchpack::pmg {

inline constexpr std::size_t kPmgStreamSize = 1552;
// A reserve line appends this many zero bytes, whatever its operand says.
inline constexpr std::int32_t kReserveSize = 256;

// The player/missile memory as the listing describes it; bytes appended past its end are dropped.
using PmgStream = std::array<std::uint8_t, kPmgStreamSize>;

// The byte of one hex token: its low 8 bits, or 0 when it has no digits, does not fit in 32 bits,
// or has 255 digits or more.
std::uint8_t convertHexToken(std::string_view token);

// Decodes one line and appends what it describes at the fill level, `listing.slotCounter`.
void decodePmgLine(std::string_view line, text::ListingState& listing, PmgStream& stream);

}  // namespace mchpack::pmg
