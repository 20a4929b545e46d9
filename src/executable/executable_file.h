// A picture as an Atari executable: its frames' kernels, display lists, players and bitmaps, and the
// display program, as segments that the loaders of executables take.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "executable/kernel.h"
#include "output/combined_file.h"
#include "screen/screen_model.h"

namespace mchpack::executable {

// A part that does not fit its region of the machine's memory; the executable is not made.
class DoesNotFit : public std::runtime_error {
public:
    DoesNotFit(std::string part, std::size_t needed, std::size_t free)
        : std::runtime_error(part), part_(std::move(part)), needed_(needed), free_(free) {}
    const std::string& part() const { return part_; }
    std::size_t needed() const { return needed_; }
    std::size_t free() const { return free_; }

private:
    std::string part_;
    std::size_t needed_;
    std::size_t free_;
};

// One segment of an executable: its bytes and the address of the first.
struct Segment {
    std::uint16_t first;
    std::vector<std::uint8_t> bytes;
};

struct Executable {
    std::vector<Segment> segments;  // in the order they load
    std::vector<std::uint8_t> bytes;
    std::vector<Kernel> kernels;  // one a frame, with the lines they cannot show as the model does
};

// Throws DoesNotFit when `size` bytes do not fit the region of `part`.
void checkFits(Part part, std::size_t size);

// The file's bytes: $FF $FF, then each segment's first and last address and its bytes.
std::vector<std::uint8_t> executableBytes(std::span<const Segment> segments);

// The executable of a picture of one frame or two, from its combined picture files.
Executable makeExecutable(std::span<const output::CombinedFile> files);

}  // namespace mchpack::executable
