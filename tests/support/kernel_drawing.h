// A kernel's machine code drawn back by the screen model, for tests and fuzz targets that hold it
// against the model's picture.
#pragma once

#include <memory>
#include <string_view>

#include "executable/kernel.h"
#include "screen/screen_model.h"

namespace mchpack::testing {

// What the model makes of a kernel's machine instructions: loads of their values (from zero page,
// the cells' values), stores by the chip register written, and delays, each on the cycle it starts
// on. Nothing where a line does not take 57 cycles or holds another instruction.
inline std::unique_ptr<screen::Screen> drawnFromKernel(const screen::Picture& picture, const executable::Kernel& kernel,
                                                       const executable::ValueCells& cells) {
    auto drawn = std::make_unique<screen::Screen>();
    screen::ModelMachine machine(picture.registers);
    for (int y = 0; y < screen::kPictureHeight; ++y) {
        screen::LineProgram line;
        for (const executable::MachineStep& step : kernel.lines[static_cast<std::size_t>(y)]) {
            const raster::MachineInstruction& instruction = *step.instruction;
            const std::string_view name = instruction.mnemonic;
            raster::InstructionSlot slot{raster::kCodeDelay, instruction.cycles};
            const std::uint8_t entry = name.ends_with('A') ? 0 : name.ends_with('X') ? 1 : 2;
            if (name.starts_with("LD")) {
                const std::uint16_t value = instruction.mode == raster::Mode::ZeroPage
                                                ? cells.contents().at(static_cast<std::size_t>(
                                                      step.operand - executable::address::kFirstValueCell))
                                                : step.operand;
                slot = {static_cast<std::uint8_t>(raster::kCodeLda + entry), static_cast<std::uint8_t>(value)};
            } else if (name.starts_with("ST")) {
                slot = {static_cast<std::uint8_t>(raster::kCodeSta + entry),
                        static_cast<std::uint8_t>(step.operand - raster::kChipBase)};
            } else if (name != "NOP" && name != "CMP") {
                return nullptr;
            }
            if (line.count == line.instructions.size()) return nullptr;
            line.instructions[line.count++] = {slot, line.cycles, screen::kFromNoLoad};
            line.cycles += instruction.cycles;
        }
        if (line.cycles != screen::kFreeCycles) return nullptr;
        screen::drawScanLine(picture, y, line, machine, *drawn);
    }
    return drawn;
}

}  // namespace mchpack::testing
