// The instruction vocabulary of the raster listings: one table of mnemonics, slot codes, processor
// cycles and the text a listing writes them with, for the interpreter, the reader and the screen model.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "raster/registers.h"

namespace mchpack::raster {

// One recorded instruction: what kind, then its argument.
struct InstructionSlot {
    std::uint8_t code = 0;
    std::uint8_t operand = 0;
    friend bool operator==(const InstructionSlot&, const InstructionSlot&) = default;
};

// Slot codes. A code-0 slot with operand 2 or 3 is a delay of that many processor cycles; code 0
// with operand 0 is an empty slot.
inline constexpr std::uint8_t kCodeDelay = 0;
inline constexpr std::uint8_t kCyclesNop = 2;
inline constexpr std::uint8_t kCyclesCmp = 3;
inline constexpr std::uint8_t kCodeLda = 1;
inline constexpr std::uint8_t kCodeLdx = 2;
inline constexpr std::uint8_t kCodeLdy = 3;
inline constexpr std::uint8_t kCodeSta = 0x81;
inline constexpr std::uint8_t kCodeStx = 0x82;
inline constexpr std::uint8_t kCodeSty = 0x83;

// What an instruction's operand is: nothing, an immediate byte, a register name, a compare operand.
enum class Form { Nop, Load, Store, Compare };

struct Instruction {
    std::string_view mnemonic;  // in capitals, as the interpreter compares a listing's upper-cased text
    Form form;
    std::uint8_t code;      // its slot code
    std::uint8_t entry;     // the register image entry (A, X or Y) that it loads or stores
    std::uint8_t cycles;    // processor cycles: an immediate load 2, an absolute store 4, a delay its own
    std::string_view text;  // how a listing writes it, up to its operand: "\tlda #", "\tsta ", "\tnop"
};

inline constexpr std::uint8_t kLoadCycles = 2;
inline constexpr std::uint8_t kStoreCycles = 4;

// clang-format off
inline constexpr std::array<Instruction, 8> kInstructions{{
    {"NOP", Form::Nop,     kCodeDelay, 0,       kCyclesNop,   "\tnop"},
    {"LDA", Form::Load,    kCodeLda,   kEntryA, kLoadCycles,  "\tlda #"},
    {"LDX", Form::Load,    kCodeLdx,   kEntryX, kLoadCycles,  "\tldx #"},
    {"LDY", Form::Load,    kCodeLdy,   kEntryY, kLoadCycles,  "\tldy #"},
    {"STA", Form::Store,   kCodeSta,   kEntryA, kStoreCycles, "\tsta "},
    {"STX", Form::Store,   kCodeStx,   kEntryX, kStoreCycles, "\tstx "},
    {"STY", Form::Store,   kCodeSty,   kEntryY, kStoreCycles, "\tsty "},
    {"CMP", Form::Compare, kCodeDelay, 0,       kCyclesCmp,   "\tcmp byt2"},  // the delay form of a compare
}};
// clang-format on

// Whether the slot holds that instruction: a load or a store by its code, a delay by its cycles.
constexpr bool holds(InstructionSlot slot, const Instruction& instruction) {
    const bool delay = instruction.code == kCodeDelay;
    return slot.code == instruction.code && (!delay || slot.operand == instruction.cycles);
}

// The instruction that a slot holds; nullptr for an empty slot and for a slot that no instruction
// gives.
constexpr const Instruction* instructionOf(InstructionSlot slot) {
    for (const Instruction& instruction : kInstructions) {
        if (holds(slot, instruction)) return &instruction;
    }
    return nullptr;
}

// The processor cycles that the instruction of a slot takes; an empty slot takes none.
constexpr int slotCycles(InstructionSlot slot) {
    for (const Instruction& instruction : kInstructions) {
        if (holds(slot, instruction)) return instruction.cycles;
    }
    return 0;
}
static_assert(slotCycles({kCodeLda, 0x12}) == 2 && slotCycles({kCodeSty, 26}) == 4 &&
                  slotCycles({kCodeDelay, kCyclesCmp}) == 3 && slotCycles({}) == 0,
              "loads 2, stores 4, delays their operand, empty slots nothing");

}  // namespace mchpack::raster
