// The raster-program interpreter: listing lines to instruction slots, A, X, Y and register stores.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "raster/instructions.h"
#include "raster/registers.h"
#include "report/console.h"
#include "text/listing_state.h"

namespace mchpack::raster {

inline constexpr std::size_t kScanLines = 240;
inline constexpr std::size_t kSlotsPerLine = 28;

// 240 scan lines of 28 slots, stored line by line and slot by slot, code before operand.
using ScanLineSlots = std::array<InstructionSlot, kSlotsPerLine>;
using InstructionTable = std::array<ScanLineSlots, kScanLines>;
static_assert(sizeof(InstructionSlot) == 2 && sizeof(ScanLineSlots) == 56 && sizeof(InstructionTable) == 13440,
              "the table is written out byte for byte: 56 bytes a scan line, 13440 in all");

// Scan lines past the table that are named in a warning; the rest are summed up in one line, so
// that a listing of any size gives a bounded number of warnings and needs no growing memory.
inline constexpr std::size_t kNamedPastEndLines = 10;

// Which scan lines have already been warned about for instructions that found no slot.
struct LostSlotLog {
    std::array<bool, kScanLines> crowded{};                  // more than 28 instructions under one label
    std::array<std::int32_t, kNamedPastEndLines> pastEnd{};  // scan line numbers of 240 and above
    std::size_t pastEndCount = 0;                            // how many of them are named
    bool pastEndSummed = false;                              // the closing line is out: no further past-end warning
};

// How a listing writes the numbers of its scan-line labels ("line" and digits): in decimal, or in
// hexadecimal as today's optimiser does. Each listing starts open; the first label that can tell
// decides for the rest of it.
enum class LabelNumbering { Open, Decimal, Hexadecimal };

// Everything the raster listings change.
struct RasterState {
    // Whether instructions take slots in the table, and warn when they find none. Only the raster
    // listing's slots reach the file: the initial-register listing's pass records none, so the
    // table stays as the raster listing's pass and the trim left it.
    bool recordsSlots = true;
    text::ListingState listing;
    RegisterImage registers{};
    InstructionTable table{};
    LostSlotLog lostSlots;
    LabelNumbering labelNumbering = LabelNumbering::Open;
};

// Interprets one listing line, as the splitter gives it (without LF, CR or Ctrl-Z): records known
// instructions in the current scan line, carries out their effect on A, X, Y and the register
// image, and echoes lines that it does not know.
// Throws report::HandledStop for a load without "#" or an unknown register, report::UnhandledError for a label
// whose number does not convert.
void interpretRasterLine(std::string_view line, RasterState& state, report::Console& console);

// Interprets the lines at the start of `text` as interpretRasterLine does, one after another, while
// each is an instruction that is carried out (a load, a store or a delay, with its operand, and
// nothing after it or anything but the label word) or a label that starts with the label word, and
// its line end lies inside `text`. Gives where the last of them ends, at its line end, and leaves
// the line after it alone; gives text::kNotTakenIn when the first line is none of them. It steps
// from line to line as text::nextLineStart does, and stops at a line end that that does not step
// past. Throws as interpretRasterLine does for a label whose number does not convert.
std::size_t interpretWholeLines(std::string_view text, RasterState& state, report::Console& console);

// The lines of a raster listing as the listing splitter hands them over. The loads, stores, delays
// and labels that make up nearly all of a listing are taken in where they stand, in the pass that
// finds their ends; every other line (comments, lines that are echoed or end the run, labels after
// blanks) is handed over and interpreted as a line. Each of those lines is read once, not by the
// splitter and then again by the interpreter: a real-size conversion takes 791 K instructions where
// handing over every line takes 1,543 K, and 1.3 % less time; under the 2 % that would keep it for
// its own sake, it stays for the guard of at most 800 K instructions a conversion.
struct RasterListingLines {
    RasterState& state;
    report::Console& console;

    void operator()(std::string_view line) const { interpretRasterLine(line, state, console); }
    std::size_t readWhole(std::string_view rest) const { return interpretWholeLines(rest, state, console); }
};

// An instruction line as interpretRasterLine reads it, with no effect on anything: the instruction
// it carries out and its slot operand, and for a load, where the characters read as its operand
// stand in the line. `instruction` is nullptr for every other line (a label, a comment, a line that
// is echoed or ends the run).
struct LineInstruction {
    const Instruction* instruction = nullptr;
    std::uint8_t operand = 0;
    std::size_t operandAt = 0;   // a load's operand: its first character, after "#"
    std::size_t operandEnd = 0;  // and the index after its last
};
LineInstruction readInstructionLine(std::string_view line);

// Clears every code-0 slot after the last slot with a non-zero code, in every scan line.
void trimTrailingDelays(InstructionTable& table);

}  // namespace mchpack::raster
