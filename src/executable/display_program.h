// The display program of a picture's executable: it sets the machine up as the model assumes,
// runs each frame's kernel in step with the beam, and helps a two-frame picture load under the ROMs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "executable/memory_map.h"
#include "raster/registers.h"

namespace mchpack::executable {

// The cycles from the release of the WSYNC before a frame's first scan line to the first cycle of
// its kernel: the model's cycle c of a line is then the (c + 7)th after the line's release, and a
// store that starts there writes on the (c + 10)th, where the machine changes the colour from the
// pixel that the model's cycle c stands for. Checked on the emulator by the kernel's own test.
inline constexpr int kLeadCycles = 6;

struct DisplayProgram {
    std::vector<std::uint8_t> bytes;  // at regionOf(Part::Program).first
    std::uint16_t start;              // where it runs from, once everything has loaded
    std::uint16_t frameLoop;          // where each kernel jumps back to
    std::uint16_t checkMachine;       // a two-frame picture's first call while it loads
    std::uint16_t copyPiece;          // called after each piece loaded into the buffer
};

// The display program for the frames' register blocks (one or two) and the zero-page values that
// the kernels load.
DisplayProgram assembleDisplayProgram(std::span<const raster::RegisterImage> frames,
                                      std::span<const std::uint8_t, address::kValueCells> values);

}  // namespace mchpack::executable
