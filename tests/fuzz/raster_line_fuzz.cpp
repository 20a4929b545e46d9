// Fuzzes interpretRasterLine, and the taking in of a whole instruction or label line, with any listing
// state and any line bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "raster/interpreter.h"
#include "report/errors.h"
#include "support/recording_console.h"
#include "text/line_splitter.h"

using namespace mchpack;

namespace {

// How many slots of the two tables differ, and where the last difference is.
struct TableDifference {
    std::size_t count = 0;
    std::size_t line = 0;
    std::size_t slot = 0;
};

TableDifference compare(const raster::InstructionTable& before, const raster::InstructionTable& after) {
    TableDifference difference;
    for (std::size_t line = 0; line < raster::kScanLines; ++line) {
        for (std::size_t slot = 0; slot < raster::kSlotsPerLine; ++slot) {
            if (before[line][slot] == after[line][slot]) continue;
            ++difference.count;
            difference.line = line;
            difference.slot = slot;
        }
    }
    return difference;
}

constexpr std::size_t kHeader = 12;

// The state from the input's header: line number (4 bytes), slot counter (4 bytes), a byte of flags
// (bit 0: slots are recorded; bits 1 and 2: the listing's label numbering), A, X and Y.
raster::RasterState stateFrom(const std::uint8_t* header) {
    raster::RasterState state;
    std::memcpy(&state.listing.lineNumber, header, 4);
    std::memcpy(&state.listing.slotCounter, header + 4, 4);
    if (state.listing.slotCounter < 0) state.listing.slotCounter = 0;  // the run never makes it negative
    state.recordsSlots = (header[8] & 1) != 0;
    constexpr std::array kNumberings{raster::LabelNumbering::Open, raster::LabelNumbering::Decimal,
                                     raster::LabelNumbering::Hexadecimal, raster::LabelNumbering::Open};
    state.labelNumbering = kNumberings[(header[8] >> 1) & 3];
    state.registers[raster::kEntryA] = header[9];
    state.registers[raster::kEntryX] = header[10];
    state.registers[raster::kEntryY] = header[11];
    return state;
}

// Taken in where it stands in a chunk, a line does just what it did when handed over (`after`,
// `console`, `stopped`), and a line that is not taken in does nothing.
void checkTakenInWhereItStands(std::string_view line, const raster::RasterState& before,
                               const raster::RasterState& after, const testing::RecordingConsole& console,
                               bool stopped) {
    if (!std::ranges::none_of(line, text::isLineEnd)) return;
    raster::RasterState whole = before;
    testing::RecordingConsole wholeConsole;
    const std::string withEnd = std::string(line) + "\n";
    std::size_t taken = text::kNotTakenIn;
    try {
        taken = raster::interpretWholeLines(withEnd, whole, wholeConsole);
    } catch (const report::UnhandledError& error) {
        // A label whose number does not convert ends the run either way.
        FUZZ_CHECK(stopped && error.kind() == "EConvertError");
        return;
    }
    if (taken == text::kNotTakenIn) {
        FUZZ_CHECK(compare(before.table, whole.table).count == 0 && whole.registers == before.registers);
        FUZZ_CHECK(whole.listing.slotCounter == before.listing.slotCounter && wholeConsole.err.empty());
        FUZZ_CHECK(whole.listing.lineNumber == before.listing.lineNumber);
        return;
    }
    FUZZ_CHECK(taken == line.size() && !stopped);
    FUZZ_CHECK(compare(after.table, whole.table).count == 0 && whole.registers == after.registers);
    FUZZ_CHECK(whole.listing.lineNumber == after.listing.lineNumber);
    FUZZ_CHECK(whole.listing.slotCounter == after.listing.slotCounter);
    FUZZ_CHECK(whole.labelNumbering == after.labelNumbering);
    FUZZ_CHECK(wholeConsole.out == console.out && wholeConsole.err == console.err);
}

}  // namespace

// Input: the header of `stateFrom`, then the line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    raster::RasterState state = stateFrom(data);
    const std::string_view line(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

    const raster::RasterState before = state;
    testing::RecordingConsole console;
    bool stopped = false;
    try {
        raster::interpretRasterLine(line, state, console);
    } catch (const report::HandledStop& stop) {
        stopped = true;
        FUZZ_CHECK(stop.lines().size() == 2);
    } catch (const report::UnhandledError& error) {
        stopped = true;
        FUZZ_CHECK(error.kind() == "EConvertError");
    }
    checkTakenInWhereItStands(line, before, state, console, stopped);
    const TableDifference difference = compare(before.table, state.table);
    // A numbering, once decided, stays for the rest of the listing.
    if (before.labelNumbering != raster::LabelNumbering::Open)
        FUZZ_CHECK(state.labelNumbering == before.labelNumbering);
    FUZZ_CHECK(state.registers[raster::kVDelay] == before.registers[raster::kVDelay]);
    FUZZ_CHECK(console.out.size() <= 1);
    FUZZ_CHECK(console.err.size() <= 1);
    if (!console.out.empty()) FUZZ_CHECK(console.out.front() == line);
    if (!console.out.empty()) FUZZ_CHECK(state.labelNumbering == before.labelNumbering);
    if (stopped || !console.out.empty()) {
        // Nothing is recorded for a line that ends the run or is echoed; only a label that fails
        // may have decided the numbering first.
        FUZZ_CHECK(difference.count == 0);
        FUZZ_CHECK(state.listing.lineNumber == before.listing.lineNumber);
        FUZZ_CHECK(state.listing.slotCounter == before.listing.slotCounter);
        FUZZ_CHECK(state.registers == before.registers);
        return 0;
    }
    if (state.listing.lineNumber != before.listing.lineNumber || state.listing.slotCounter == 0) {
        // A label: only the listing state and the numbering change.
        FUZZ_CHECK(state.listing.slotCounter == 0);
        FUZZ_CHECK(difference.count == 0);
        FUZZ_CHECK(state.registers == before.registers);
        return 0;
    }
    FUZZ_CHECK(state.labelNumbering == before.labelNumbering);  // only labels decide it
    const std::int32_t grown = state.listing.slotCounter - before.listing.slotCounter;
    FUZZ_CHECK(grown == 0 || grown == 1 || before.listing.slotCounter == INT32_MAX);
    // At most the slot that the counter pointed at changed, and only inside the table.
    FUZZ_CHECK(difference.count <= 1);
    if (difference.count == 1) {
        FUZZ_CHECK(difference.line == static_cast<std::size_t>(before.listing.lineNumber));
        FUZZ_CHECK(difference.slot == static_cast<std::size_t>(before.listing.slotCounter));
    }
    if (grown == 0 && before.listing.slotCounter != INT32_MAX) FUZZ_CHECK(state.registers == before.registers);
    if (!console.err.empty()) FUZZ_CHECK(before.recordsSlots && difference.count == 0);
    if (!before.recordsSlots) FUZZ_CHECK(difference.count == 0);
    return 0;
}
