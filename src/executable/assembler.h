// Machine code put together from the instruction table's rows, with labels for jumps and branches.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/machine_instructions.h"

namespace mchpack::executable {

// A place in the code, known once it is bound.
struct Label {
    std::size_t id;
};

class Assembler {
public:
    // Code that will stand at `origin`.
    explicit Assembler(std::uint16_t origin) : origin_(origin) {}

    // An instruction with a number for its operand: a byte for immediate, zero-page and (zp),Y
    // modes, an address for the absolute ones, nothing for implied.
    void emit(const raster::MachineInstruction& instruction, std::uint16_t operand = 0);
    // A branch or a jump to a label; a branch reaches 128 bytes back or 127 on.
    void emitTo(const raster::MachineInstruction& instruction, Label target);
    // LDA #< or #> of a label's address.
    void emitLowOf(const raster::MachineInstruction& instruction, Label target);
    void emitHighOf(const raster::MachineInstruction& instruction, Label target);

    void byte(std::uint8_t value) { bytes_.push_back(value); }

    Label newLabel();
    void bind(Label label);
    std::uint16_t addressOf(Label label) const;

    // The code with every label put in; throws std::logic_error for a label never bound or a branch
    // out of reach, faults of the program that wrote the code.
    std::vector<std::uint8_t> finish() const;

private:
    enum class Use : std::uint8_t { Word, Relative, Low, High };
    struct Reference {
        std::size_t at;
        Label target;
        Use use;
    };

    std::uint16_t origin_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::int32_t> labels_;  // each label's offset, -1 until bound
    std::vector<Reference> references_;
};

}  // namespace mchpack::executable
