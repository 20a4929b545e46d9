// Where a listing pass stands: the scan line and the slot, or the fill level of the player/missile stream.
#pragma once

#include <cstdint>
#include <limits>

namespace mchpack::text {

// The position in a listing pass. In the raster listings: the scan line that instructions go to
// (negative: ignore all but labels) and the slot that the next instruction fills. In the
// player/missile listing the slot counter is the fill level of the player/missile stream.
struct ListingState {
    std::int32_t lineNumber = -1;
    std::int32_t slotCounter = 0;
};

// Grows a counter without ever wrapping: a counter past every table stays past it.
inline void advanceCounter(std::int32_t& counter, std::int32_t by) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    counter = (counter > kMax - by) ? kMax : counter + by;
}

}  // namespace mchpack::text
