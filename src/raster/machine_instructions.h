// The 6502 instructions that the executable's code is made of: one row each, opcode, bytes and cycles.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "raster/instructions.h"

namespace mchpack::raster {

// How an instruction names its operand.
enum class Mode : std::uint8_t {
    Implied,    // none
    Immediate,  // #$12
    ZeroPage,   // $12
    Absolute,   // $1234
    AbsoluteX,  // $1234,X
    AbsoluteY,  // $1234,Y
    IndirectY,  // ($12),Y
    Indirect,   // ($1234), only JMP
    Relative,   // a branch, to an offset from the next instruction
};

struct MachineInstruction {
    std::string_view mnemonic;
    Mode mode;
    std::uint8_t opcode;
    std::uint8_t bytes;
    std::uint8_t cycles;  // without the cycle an indexed read or a branch adds when it crosses a page
};

// Sorted by mnemonic, then by mode, as ca65 keeps its table.
// clang-format off
inline constexpr std::array<MachineInstruction, 57> kMachineInstructions{{
    {"AND", Mode::Immediate, 0x29, 2, 2},
    {"BCC", Mode::Relative,  0x90, 2, 2},
    {"BCS", Mode::Relative,  0xB0, 2, 2},
    {"BEQ", Mode::Relative,  0xF0, 2, 2},
    {"BMI", Mode::Relative,  0x30, 2, 2},
    {"BNE", Mode::Relative,  0xD0, 2, 2},
    {"BPL", Mode::Relative,  0x10, 2, 2},
    {"CLI", Mode::Implied,   0x58, 1, 2},
    {"CMP", Mode::Immediate, 0xC9, 2, 2},
    {"CMP", Mode::ZeroPage,  0xC5, 2, 3},
    {"CMP", Mode::Absolute,  0xCD, 3, 4},
    {"CPX", Mode::Immediate, 0xE0, 2, 2},
    {"CPY", Mode::Immediate, 0xC0, 2, 2},
    {"DEX", Mode::Implied,   0xCA, 1, 2},
    {"DEY", Mode::Implied,   0x88, 1, 2},
    {"EOR", Mode::Immediate, 0x49, 2, 2},
    {"INC", Mode::ZeroPage,  0xE6, 2, 5},
    {"INX", Mode::Implied,   0xE8, 1, 2},
    {"INY", Mode::Implied,   0xC8, 1, 2},
    {"JMP", Mode::Absolute,  0x4C, 3, 3},
    {"JMP", Mode::Indirect,  0x6C, 3, 5},
    {"JSR", Mode::Absolute,  0x20, 3, 6},
    {"LDA", Mode::Immediate, 0xA9, 2, 2},
    {"LDA", Mode::ZeroPage,  0xA5, 2, 3},
    {"LDA", Mode::Absolute,  0xAD, 3, 4},
    {"LDA", Mode::AbsoluteX, 0xBD, 3, 4},
    {"LDA", Mode::AbsoluteY, 0xB9, 3, 4},
    {"LDA", Mode::IndirectY, 0xB1, 2, 5},
    {"LDX", Mode::Immediate, 0xA2, 2, 2},
    {"LDX", Mode::ZeroPage,  0xA6, 2, 3},
    {"LDX", Mode::Absolute,  0xAE, 3, 4},
    {"LDY", Mode::Immediate, 0xA0, 2, 2},
    {"LDY", Mode::ZeroPage,  0xA4, 2, 3},
    {"LDY", Mode::Absolute,  0xAC, 3, 4},
    {"NOP", Mode::Implied,   0xEA, 1, 2},
    {"ORA", Mode::Immediate, 0x09, 2, 2},
    {"ORA", Mode::Absolute,  0x0D, 3, 4},
    {"PHA", Mode::Implied,   0x48, 1, 3},
    {"PHP", Mode::Implied,   0x08, 1, 3},
    {"PLA", Mode::Implied,   0x68, 1, 4},
    {"PLP", Mode::Implied,   0x28, 1, 4},
    {"RTI", Mode::Implied,   0x40, 1, 6},
    {"RTS", Mode::Implied,   0x60, 1, 6},
    {"SEI", Mode::Implied,   0x78, 1, 2},
    {"STA", Mode::ZeroPage,  0x85, 2, 3},
    {"STA", Mode::Absolute,  0x8D, 3, 4},
    {"STA", Mode::AbsoluteX, 0x9D, 3, 5},
    {"STA", Mode::AbsoluteY, 0x99, 3, 5},
    {"STA", Mode::IndirectY, 0x91, 2, 6},
    {"STX", Mode::ZeroPage,  0x86, 2, 3},
    {"STX", Mode::Absolute,  0x8E, 3, 4},
    {"STY", Mode::ZeroPage,  0x84, 2, 3},
    {"STY", Mode::Absolute,  0x8C, 3, 4},
    {"TAX", Mode::Implied,   0xAA, 1, 2},
    {"TAY", Mode::Implied,   0xA8, 1, 2},
    {"TXA", Mode::Implied,   0x8A, 1, 2},
    {"TYA", Mode::Implied,   0x98, 1, 2},
}};
// clang-format on

// The row of a mnemonic in a mode; a pair that no row has fails the build where it is used.
consteval const MachineInstruction& machineInstruction(std::string_view mnemonic, Mode mode) {
    for (const MachineInstruction& row : kMachineInstructions) {
        if (row.mnemonic == mnemonic && row.mode == mode) return row;
    }
    throw "no such instruction";
}

constexpr bool machineRowsAreSound() {
    for (std::size_t i = 0; i < kMachineInstructions.size(); ++i) {
        const MachineInstruction& row = kMachineInstructions[i];
        const std::uint8_t operandBytes = row.mode == Mode::Implied ? 0
                                          : row.mode == Mode::Absolute || row.mode == Mode::AbsoluteX ||
                                                  row.mode == Mode::AbsoluteY || row.mode == Mode::Indirect
                                              ? 2
                                              : 1;
        if (row.bytes != 1 + operandBytes || row.cycles < 2) return false;
        if (i > 0 && kMachineInstructions[i - 1].mnemonic > row.mnemonic) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kMachineInstructions[j].opcode == row.opcode) return false;
        }
    }
    return true;
}
static_assert(machineRowsAreSound(),
              "rows sorted by mnemonic, every row's size following from its mode, and no opcode twice");

// The raster listings' instructions run as these: an immediate load, an absolute store into the chip,
// and the two fillers, a NOP and a compare on zero page. Each takes the cycles the listing counts.
constexpr const MachineInstruction& machineFormOf(const Instruction& instruction) {
    switch (instruction.form) {
        case Form::Nop:
            return machineInstruction("NOP", Mode::Implied);
        case Form::Compare:
            return machineInstruction("CMP", Mode::ZeroPage);
        case Form::Load:
            return instruction.code == kCodeLda   ? machineInstruction("LDA", Mode::Immediate)
                   : instruction.code == kCodeLdx ? machineInstruction("LDX", Mode::Immediate)
                                                  : machineInstruction("LDY", Mode::Immediate);
        case Form::Store:
            break;
    }
    return instruction.code == kCodeSta   ? machineInstruction("STA", Mode::Absolute)
           : instruction.code == kCodeStx ? machineInstruction("STX", Mode::Absolute)
                                          : machineInstruction("STY", Mode::Absolute);
}

constexpr bool machineFormsKeepCycles() {
    return std::all_of(kInstructions.begin(), kInstructions.end(), [](const Instruction& instruction) {
        return machineFormOf(instruction).cycles == instruction.cycles;
    });
}
static_assert(machineFormsKeepCycles(), "on the machine each instruction of a listing takes the cycles it counts");

}  // namespace mchpack::raster
