// The picture optimiser's model of the screen: the scan lines run and drawn, pixel by pixel.
#include "screen/screen_model.h"

#include <algorithm>

#include "output/combined_file_reader.h"
#include "report/messages.h"

namespace mchpack::screen {

namespace {

// Whether the instruction runs before the pixel at `position` is drawn: it starts within the
// line's free cycles, at an offset left of that pixel.
bool runsBefore(const TimedInstruction& instruction, int position) {
    return instruction.start < kFreeCycles && kCycleOffsets[static_cast<std::size_t>(instruction.start)] < position;
}

// One player's latest copy on the current scan line.
struct PlayerCopy {
    bool started = false;
    int keptHpos = 0;  // the position value at which the copy started; 0 at the start of every scan line
    int carried = 0;   // how far the copy before runs on into this one, 0 when it does not

    // Starts a copy where the player's horizontal position register, `hpos`, meets the walk. The
    // optimiser counts the distance to the copy before in position units, modulo 256, from the value
    // kept for the line: a copy less than 32 units after it also shows the rest of that copy.
    void begin(int hpos) {
        constexpr int kPositionValues = 256;
        const int distance = ((hpos - keptHpos) % kPositionValues + kPositionValues) % kPositionValues;
        carried = distance > 0 && distance < kPlayerWidth ? distance : 0;
        started = true;
        keptHpos = hpos;
    }

    // Whether the copy shows a bit of `row` at `position`.
    bool shows(std::uint8_t row, int position) const {
        if (!started) return false;
        const int offset = position + kPlayerPositionBase - keptHpos;
        if (offset < 0 || offset >= kPlayerWidth) return false;
        return bitAt(row, offset) || (carried != 0 && offset + carried < kPlayerWidth && bitAt(row, offset + carried));
    }

    static bool bitAt(std::uint8_t row, int offset) {
        constexpr int kLeftmostBit = 7;
        const auto shift = static_cast<unsigned>(kLeftmostBit - offset / kPlayerBitWidth);
        return ((static_cast<unsigned>(row) >> shift) & 1U) != 0;
    }
};

// The bitmap value of a pixel: 2 bits, the leftmost pixel of a byte in its top bits.
unsigned bitmapValue(const Picture& picture, int x, int y) {
    return output::pixelIn(picture.bitmap[output::bitmapByteOf(x, y)], x);
}

// The colour register that shows at a pixel of bitmap value `value`.
ColourSource pixelSource(const Picture& picture, const std::array<PlayerCopy, kPlayers>& players, int x, int y,
                         unsigned value) {
    if (value != 0) return static_cast<ColourSource>(value);  // the playfield hides every player
    for (int n = 0; n < kPlayers; ++n) {
        const std::uint8_t row =
            picture.pmg[kPlayerPage * static_cast<std::size_t>(n + 1) + static_cast<std::size_t>(y)];
        if (players[static_cast<std::size_t>(n)].shows(row, x)) {
            return static_cast<ColourSource>(static_cast<int>(ColourSource::Player0) + n);
        }
    }
    return ColourSource::Colbak;
}

// The register's entry in the chip's registers.
std::size_t registerOf(ColourSource source) {
    switch (source) {
        case ColourSource::Colbak:
            return raster::kColBak;
        case ColourSource::Color0:
        case ColourSource::Color1:
        case ColourSource::Color2:
            return raster::kColor0 + static_cast<std::size_t>(source) - static_cast<std::size_t>(ColourSource::Color0);
        case ColourSource::Player0:
        case ColourSource::Player1:
        case ColourSource::Player2:
        case ColourSource::Player3:
            break;
    }
    return raster::kColPm0 + static_cast<std::size_t>(source) - static_cast<std::size_t>(ColourSource::Player0);
}

}  // namespace

ModelMachine::ModelMachine(const raster::RegisterImage& registers) : chip(registers) {
    for (std::size_t entry = 0; entry < chipOrigins.size(); ++entry) {
        chipOrigins[entry] = kFromRegisterBlock + static_cast<ValueOrigin>(entry);
    }
}

void ModelMachine::run(raster::InstructionSlot slot, ValueOrigin origin) {
    const raster::Instruction* instruction = raster::instructionOf(slot);
    if (instruction == nullptr) return;  // an empty slot
    const auto entry = static_cast<std::size_t>(instruction->entry - raster::kEntryA);
    if (instruction->form == raster::Form::Load) {
        processor[entry] = slot.operand;
        processorOrigins[entry] = origin;
    }
    if (instruction->form == raster::Form::Store && slot.operand < chip.size()) {
        chip[slot.operand] = processor[entry];
        chipOrigins[slot.operand] = processorOrigins[entry];
    }
}

LineProgram timedLine(const raster::ScanLineSlots& slots, int y) {
    LineProgram program;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        const raster::InstructionSlot slot = slots[index];
        if (slot == raster::InstructionSlot{}) continue;  // an empty slot is no instruction
        const auto origin = static_cast<ValueOrigin>(static_cast<std::size_t>(y) * raster::kSlotsPerLine + index);
        program.instructions[program.count++] = {slot, program.cycles, origin};
        program.cycles += raster::slotCycles(slot);
    }
    return program;
}

namespace {

// Runs a scan line's program on the machine as the beam crosses the line, calling `shown(position,
// source, background)` for each of its pixels with the machine as it stands there.
template <typename Shown>
void walkScanLine(const Picture& picture, int y, const LineProgram& program, ModelMachine& machine, Shown&& shown) {
    std::array<PlayerCopy, kPlayers> players{};
    std::size_t next = 0;
    for (int position = kFirstPosition; position <= kLastPosition; ++position) {
        for (int n = 0; n < kPlayers; ++n) {
            const int hpos = machine.chip[static_cast<std::size_t>(n)];
            if (hpos == position + kPlayerPositionBase) players[static_cast<std::size_t>(n)].begin(hpos);
        }
        while (next < program.count && runsBefore(program.instructions[next], position)) {
            const TimedInstruction& instruction = program.instructions[next++];
            machine.run(instruction.slot, instruction.origin);
        }
        if (position >= 0 && position < kPictureWidth) {
            const ColourSource background = pixelSource(picture, players, position, y, 0);
            const unsigned value = bitmapValue(picture, position, y);
            shown(position, value == 0 ? background : static_cast<ColourSource>(value), background);
        }
    }
    // What is left runs after the last pixel, and its effects carry over to the next scan line.
    for (; next < program.count; ++next)
        machine.run(program.instructions[next].slot, program.instructions[next].origin);
}

}  // namespace

void drawScanLine(const Picture& picture, int y, const LineProgram& program, ModelMachine& machine, Screen& screen) {
    if (program.cycles > kFreeCycles) screen.overlongLines.push_back(y);
    walkScanLine(picture, y, program, machine, [&](int position, ColourSource source, ColourSource background) {
        const std::size_t pixel = Screen::indexOf(position, y);
        screen.sources[pixel] = source;
        screen.colours[pixel] = machine.chip[registerOf(source)];
        screen.origins[pixel] = machine.chipOrigins[registerOf(source)];
        screen.backgrounds[pixel] = background;
        screen.choices[pixel] = {machine.chip[registerOf(background)], machine.chip[raster::kColor0],
                                 machine.chip[raster::kColor0 + 1], machine.chip[raster::kColor0 + 2]};
    });
}

LineColours scanLineColours(const Picture& picture, int y, const LineProgram& program, ModelMachine& machine) {
    LineColours colours{};
    walkScanLine(picture, y, program, machine, [&](int position, ColourSource source, ColourSource) {
        colours[static_cast<std::size_t>(position)] = machine.chip[registerOf(source)];
    });
    return colours;
}

Picture pictureOf(std::span<const std::uint8_t, output::kCombinedFileSize> file) {
    Picture picture;
    const output::Block& registers = output::blockOf(output::BlockKind::RegisterBlock);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(registers.offset), picture.registers.size(),
                picture.registers.begin());
    const output::Block& pmg = output::blockOf(output::BlockKind::PmgBytes);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(pmg.offset), picture.pmg.size(), picture.pmg.begin());
    // Each raster record is two zero bytes, then the scan line's slots, code before operand.
    const output::Block& records = output::blockOf(output::BlockKind::RasterRecords);
    for (std::size_t line = 0; line < raster::kScanLines; ++line) {
        const std::size_t first = records.offset + line * output::kRasterRecordSize + 2;
        for (std::size_t slot = 0; slot < raster::kSlotsPerLine; ++slot) {
            picture.program[line][slot] = {file[first + 2 * slot], file[first + 2 * slot + 1]};
        }
    }
    output::copyBitmap(file, picture.bitmap);
    return picture;
}

Screen drawScreen(const Picture& picture) {
    Screen screen;
    ModelMachine machine(picture.registers);
    for (int y = 0; y < kPictureHeight; ++y) {
        drawScanLine(picture, y, timedLine(picture.program[static_cast<std::size_t>(y)], y), machine, screen);
    }
    return screen;
}

std::vector<std::string> overlongWarnings(const Screen& screen, std::string_view frame) {
    std::vector<std::string> lines;
    for (const int line : screen.overlongLines) {
        if (lines.size() == kNamedOverlongLines) {
            lines.push_back(report::filled(report::kViewWarningOverlongSummed, {frame}));
            break;
        }
        lines.push_back(report::filled(report::kViewWarningOverlong, {frame, std::to_string(line)}));
    }
    return lines;
}

}  // namespace mchpack::screen
