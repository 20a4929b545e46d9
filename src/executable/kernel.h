// A frame's scan lines as machine code that runs in step with the beam: each line's loads, stores
// and delays on the cycles where the model runs them, made up to the line's 57 cycles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "executable/memory_map.h"
#include "raster/machine_instructions.h"
#include "screen/screen_model.h"

namespace mchpack::executable {

// One machine instruction of a kernel line and its operand.
struct MachineStep {
    const raster::MachineInstruction* instruction;
    std::uint16_t operand;
};

// Why a scan line is not shown on the machine as the model shows it.
enum class LineFault : std::uint8_t {
    Overlong,       // its instructions take more than 57 cycles
    OneShort,       // they take 56, and no filler makes up one cycle
    LeftOtherwise,  // a line above left the registers otherwise than the model, and this one could not mend it
};

struct LineProblem {
    int line;
    LineFault fault;
    friend bool operator==(const LineProblem&, const LineProblem&) = default;
};

// Values kept on zero page while the picture shows, for loads that take 3 cycles where the line
// needs one cycle more; the frames of a picture share them.
class ValueCells {
public:
    ValueCells() { cells_.fill(-1); }
    // The cell that holds `value`, or the one it would take (taken, with `take`); nothing when all
    // are taken by other values.
    std::optional<std::uint8_t> cellFor(std::uint8_t value, bool take);
    // What the cells hold, from the first.
    const std::array<std::uint8_t, address::kValueCells>& contents() const { return values_; }

private:
    std::array<int, 256> cells_{};
    std::array<std::uint8_t, address::kValueCells> values_{};
    std::size_t used_ = 0;
};

struct Kernel {
    std::array<std::vector<MachineStep>, raster::kScanLines> lines;
    std::vector<LineProblem> problems;  // in line order
};

// The chip address that a kernel writes for a store of the program into register `number`. The
// model draws no effect of the players' and missiles' sizes and graphics, the missiles' positions,
// the priority, GRACTL or CONSOL; a store there writes HITCLR instead, in the same cycles, so that
// the machine shows what the model draws.
std::uint16_t storeAddress(std::uint8_t number);

// Plans every scan line of a frame: where a line cannot be shown as the model shows it, it is made
// as near to that as 57 cycles allow, and the registers are handed on to the next line as the model
// hands them on, wherever the cycles allow.
Kernel planKernel(const screen::Picture& picture, ValueCells& cells);

// The cycles that a line's steps take.
int cyclesOf(const std::vector<MachineStep>& steps);

// The warnings for a kernel's problems, one line each, without line ends; `frame`, when not empty,
// says which frame they belong to.
std::vector<std::string> kernelWarnings(const std::vector<LineProblem>& problems, std::string_view frame = {});

}  // namespace mchpack::executable
