// Machine code put together from the instruction table's rows, with labels for jumps and branches.
#include "executable/assembler.h"

#include <stdexcept>

namespace mchpack::executable {

void Assembler::emit(const raster::MachineInstruction& instruction, std::uint16_t operand) {
    bytes_.push_back(instruction.opcode);
    if (instruction.bytes >= 2) bytes_.push_back(static_cast<std::uint8_t>(operand & 0xFFU));
    if (instruction.bytes == 3) bytes_.push_back(static_cast<std::uint8_t>(operand >> 8U));
}

void Assembler::emitTo(const raster::MachineInstruction& instruction, Label target) {
    const Use use = instruction.mode == raster::Mode::Relative ? Use::Relative : Use::Word;
    bytes_.push_back(instruction.opcode);
    references_.push_back({bytes_.size(), target, use});
    bytes_.push_back(0);
    if (use == Use::Word) bytes_.push_back(0);
}

void Assembler::emitLowOf(const raster::MachineInstruction& instruction, Label target) {
    bytes_.push_back(instruction.opcode);
    references_.push_back({bytes_.size(), target, Use::Low});
    bytes_.push_back(0);
}

void Assembler::emitHighOf(const raster::MachineInstruction& instruction, Label target) {
    bytes_.push_back(instruction.opcode);
    references_.push_back({bytes_.size(), target, Use::High});
    bytes_.push_back(0);
}

Label Assembler::newLabel() {
    labels_.push_back(-1);
    return Label{labels_.size() - 1};
}

void Assembler::bind(Label label) {
    labels_.at(label.id) = static_cast<std::int32_t>(bytes_.size());
}

std::uint16_t Assembler::addressOf(Label label) const {
    const std::int32_t offset = labels_.at(label.id);
    if (offset < 0) throw std::logic_error("a label of the executable's code was never bound");
    return static_cast<std::uint16_t>(origin_ + static_cast<std::uint32_t>(offset));
}

std::vector<std::uint8_t> Assembler::finish() const {
    std::vector<std::uint8_t> bytes = bytes_;
    for (const Reference& reference : references_) {
        const std::uint16_t target = addressOf(reference.target);
        switch (reference.use) {
            case Use::Word:
                bytes[reference.at] = static_cast<std::uint8_t>(target & 0xFFU);
                bytes[reference.at + 1] = static_cast<std::uint8_t>(target >> 8U);
                break;
            case Use::Low:
                bytes[reference.at] = static_cast<std::uint8_t>(target & 0xFFU);
                break;
            case Use::High:
                bytes[reference.at] = static_cast<std::uint8_t>(target >> 8U);
                break;
            case Use::Relative: {
                // The offset counts from the instruction after the branch.
                const int next = origin_ + static_cast<int>(reference.at) + 1;
                const int offset = target - next;
                if (offset < -128 || offset > 127)
                    throw std::logic_error("a branch of the executable's code is out of reach");
                bytes[reference.at] = static_cast<std::uint8_t>(offset & 0xFF);
                break;
            }
        }
    }
    return bytes;
}

}  // namespace mchpack::executable
