// Scan-line programs written slot by slot, for tests of the screen model and of the kernels on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "screen/screen_model.h"

namespace mchpack::testing {

using raster::InstructionSlot;

inline InstructionSlot lda(std::uint8_t value) {
    return {raster::kCodeLda, value};
}
inline InstructionSlot ldx(std::uint8_t value) {
    return {raster::kCodeLdx, value};
}
inline InstructionSlot sta(std::uint8_t reg) {
    return {raster::kCodeSta, reg};
}
inline InstructionSlot stx(std::uint8_t reg) {
    return {raster::kCodeStx, reg};
}
inline InstructionSlot delay(std::uint8_t cycles) {
    return {raster::kCodeDelay, cycles};
}

// Sets a scan line's program; the slots after the given ones stay empty.
inline void program(screen::Picture& picture, int line, const std::vector<InstructionSlot>& slots) {
    raster::ScanLineSlots& target = picture.program[static_cast<std::size_t>(line)];
    if (slots.size() > target.size()) throw std::length_error("a scan line has 28 slots");
    target = {};
    std::copy(slots.begin(), slots.end(), target.begin());
}

}  // namespace mchpack::testing
