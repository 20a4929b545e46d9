// Reads a combined picture file back: the checks that it can be rebuilt, and its four listings.
#include "output/combined_file_reader.h"

#include <algorithm>
#include <array>

#include "output/combined_file.h"
#include "pmg/decoder.h"
#include "raster/interpreter.h"
#include "raster/registers.h"
#include "report/messages.h"
#include "text/characters.h"

namespace mchpack::output {

namespace {

// Takes a combined picture file apart in two separate steps, both of which find their blocks
// through kLayout. checkCombinedFile walks the layout and gathers departures, the places where the
// bytes differ from what the writer could have laid out, and describeDepartures turns these into
// report lines. unpackCombinedFile then reads the same bytes into the raster, register and
// player/missile listings and the bitmap. It checks nothing itself, so the check must come first
// and find no departure: the listings read fixed offsets, look up an instruction for each slot and
// stop a scan line at its first empty slot.
constexpr std::size_t kSlotBytes = 2;
constexpr std::size_t kRecordZeroBytes = 2;
constexpr std::size_t kHexLineBytes = 16;
constexpr std::size_t kPmgPage = pmg::kReserveSize;

// Bytes past the player/missile block that the converter never writes: the stream's first bytes.
constexpr std::size_t kPmgStreamUsed = kPmgFirstByte + blockOf(BlockKind::PmgBytes).size;

// Serves the reports and the listings alike, so the form must stay one that a listing can take as
// an operand: 7 gives "$07".
std::string hexByte(std::uint8_t value) {
    return "$" + text::upperHexDigits(value, 2);
}

// The fixed value that mchpack always gives a register image entry, or nullptr for an entry it
// leaves to the listings.
const raster::FixedOverride* fixedOverrideOf(std::size_t entry) {
    for (const raster::FixedOverride& fixed : raster::kFixedOverrides) {
        if (fixed.entry == entry) return &fixed;
    }
    return nullptr;
}

// The number indexes the table unchecked, so it must be that of a register. Store operands meet
// this once isPossible has held them below kRegisterCount.
std::string_view registerName(std::size_t number) {
    return raster::kRegisterNameTable[number].name;
}

// The name is also the key by which describeDepartures groups its lines. The layout has two zero
// blocks, so theirs carries the offset to tell them apart: "zero block at 12960" and "zero block
// at 14880".
std::string blockName(const Block& block) {
    switch (block.kind) {
        case BlockKind::Cells:
            return "cell block";
        case BlockKind::RegisterTable:
            return std::string(registerName(block.argument)) + " table";
        case BlockKind::Zeros:
            return "zero block at " + std::to_string(block.offset);
        case BlockKind::PmgBytes:
            return "player/missile block";
        case BlockKind::RasterRecords:
            return "raster block";
        case BlockKind::Constant:
            return "end of the raster block";
        case BlockKind::RegisterBlock:
            return "register block";
    }
    // No kind of the enumeration gets here, as each case above returns.
    return {};
}

// A departure of one byte.
Departure single(std::string block, std::size_t offset, std::string expected, std::string found) {
    // A count and total of 1 make describeDepartures leave out the "of" figures, so the unit is
    // never printed.
    return {std::move(block), offset, std::move(expected), std::move(found), 1, 1, "byte"};
}

// Collects the departures of one rule: the first one in full, the rest as a count.
class RuleTally {
public:
    // The unit is kept as a view, so its text must outlive the tally; the callers pass string
    // literals. The total is what the rule covers, not what was found wrong.
    RuleTally(std::string block, std::string expected, std::size_t total, std::string_view unit)
        : block_(std::move(block)), expected_(std::move(expected)), total_(total), unit_(unit) {}

    // Only the first call keeps its offset and text, so callers must go through the bytes in
    // rising order for the report to show the earliest departure.
    void depart(std::size_t offset, const std::string& found) {
        if (count_++ == 0) {
            offset_ = offset;
            found_ = found;
        }
    }
    // A rule that was kept adds nothing, which is why an empty list means that every rule held.
    void addTo(std::vector<Departure>& departures) const {
        if (count_ != 0) departures.push_back({block_, offset_, expected_, found_, count_, total_, unit_});
    }

private:
    std::string block_;
    std::string expected_;
    std::size_t total_;
    std::string_view unit_;
    std::size_t count_ = 0;
    std::size_t offset_ = 0;
    std::string found_;
};

// The first cell's attribute has its own value and so its own departure; the other 1199 must be
// zero and share one tally. The eight bitmap bytes of each cell are not looked at, since a bitmap
// may hold any value.
void checkCells(std::span<const std::uint8_t> file, const Block& block, std::vector<Departure>& departures) {
    if (file[block.offset] != kFirstCellAttribute) {
        departures.push_back(single(blockName(block), block.offset,
                                    hexByte(kFirstCellAttribute) + " in the first attribute byte",
                                    hexByte(file[block.offset])));
    }
    constexpr std::size_t kCells = kCellRows * kCellColumns;
    RuleTally others(blockName(block), "$00 in the attribute byte of every cell but the first", kCells - 1, "cells");
    // Starts at the second cell and steps by whole records, so it meets attribute bytes only:
    // offsets 9, 18, 27 and so on.
    for (std::size_t at = block.offset + kCellRecordSize; at < block.offset + block.size; at += kCellRecordSize) {
        if (file[at] != 0) others.depart(at, hexByte(file[at]));
    }
    others.addTo(departures);
}

// Also checks the one-byte constant block, where the total of 1 keeps the count out of the report.
void checkSameBytes(std::span<const std::uint8_t> file, const Block& block, std::uint8_t value, std::string expected,
                    std::vector<Departure>& departures) {
    RuleTally tally(blockName(block), std::move(expected), block.size, "bytes");
    for (std::size_t at = block.offset; at < block.offset + block.size; ++at) {
        if (file[at] != value) tally.depart(at, hexByte(file[at]));
    }
    tally.addTo(departures);
}

void checkRegisterTable(std::span<const std::uint8_t> file, const Block& block, std::vector<Departure>& departures) {
    const std::size_t entry = block.argument;
    // The expected value comes from the register block near the end of the same file, not from a
    // constant. If that one byte is altered, the table made from it departs in all 240 bytes,
    // although the table itself was left alone.
    const std::uint8_t value = file[blockOf(BlockKind::RegisterBlock).offset + entry];
    checkSameBytes(file, block, value,
                   hexByte(value) + " in all " + std::to_string(block.size) + " bytes, as register block byte " +
                       std::to_string(entry) + " (" + std::string(registerName(entry)) + ")",
                   departures);
}

// The code alone does not decide: a delay shares code 0 with the empty slot, and only an operand
// of 2 or 3 makes it an instruction. Code 0 with operand 5 is neither a delay nor empty, and falls
// to isPossible.
bool isDelay(raster::InstructionSlot slot) {
    return slot.code == raster::kCodeDelay && raster::instructionOf(slot) != nullptr;
}

bool isEmpty(raster::InstructionSlot slot) {
    return slot == raster::InstructionSlot{};
}

// A slot that an instruction can give: a load of any byte, a store naming a register, a delay.
bool isPossible(raster::InstructionSlot slot) {
    const raster::Instruction* instruction = raster::instructionOf(slot);
    // The empty slot gives no instruction but is allowed, as it fills the rest of a scan line; any
    // other slot without an instruction is impossible.
    if (instruction == nullptr) return isEmpty(slot);
    // Only a store's operand needs a test here, because it must name a register. registerName
    // later relies on this bound.
    return instruction->form != raster::Form::Store || slot.operand < raster::kRegisterCount;
}

std::string wherePlaced(std::size_t line, std::size_t slot) {
    return "(scan line " + std::to_string(line) + ", slot " + std::to_string(slot) + ")";
}

raster::InstructionSlot slotAt(std::span<const std::uint8_t> file, std::size_t offset) {
    return {file[offset], file[offset + 1]};
}

// The rules that every scan line's record keeps, tallied over the whole raster block.
struct RasterRules {
    // Each rule has its own tally, so a fault repeated on many scan lines gives one departure with
    // a count. The totals are 480 zero bytes (2 for each of 240 scan lines) and 6720 slots (28 for
    // each).
    explicit RasterRules(const std::string& name)
        : zeros(name, "$00 in the two bytes before the slots of every scan line", raster::kScanLines * kRecordZeroBytes,
                "bytes"),
          impossible(name,
                     "slots that instructions give: a load (1-3, any byte), a store ($81-$83, register 0-31) or a "
                     "delay (0 with 2 or 3)",
                     kSlots, "slots"),
          gaps(name, "no empty slot before the last instruction of a scan line", kSlots, "slots"),
          delays(name, "no delay after the last load or store of a scan line", kSlots, "slots") {}

    static constexpr std::size_t kSlots = raster::kScanLines * raster::kSlotsPerLine;
    RuleTally zeros;
    RuleTally impossible;
    RuleTally gaps;
    RuleTally delays;
};

// Two passes are needed, because whether an empty slot is a gap, or a delay is a trailing one,
// depends on what follows it. With a load, a delay, a store, an empty slot, a delay and then only
// empty slots, the first pass leaves used at 5 and instructed at 3. The second then reports slot 3
// as a gap and slot 4 as a trailing delay, while the delay in slot 1 is allowed.
void checkRasterRecord(std::span<const std::uint8_t> file, std::size_t record, std::size_t line, RasterRules& rules) {
    for (std::size_t at = record; at < record + kRecordZeroBytes; ++at) {
        if (file[at] != 0) rules.zeros.depart(at, hexByte(file[at]));
    }
    const std::size_t firstSlot = record + kRecordZeroBytes;
    std::size_t used = 0;        // slots up to the last that is not empty
    std::size_t instructed = 0;  // slots up to the last that is not empty and no delay
    for (std::size_t slot = 0; slot < raster::kSlotsPerLine; ++slot) {
        const raster::InstructionSlot here = slotAt(file, firstSlot + slot * kSlotBytes);
        if (!isPossible(here)) {
            rules.impossible.depart(
                firstSlot + slot * kSlotBytes,
                "code " + hexByte(here.code) + " operand " + hexByte(here.operand) + " " + wherePlaced(line, slot));
        }
        if (!isEmpty(here)) used = slot + 1;
        // An impossible slot counts as an instruction here, so a delay before it is not reported
        // as trailing too.
        if (!isEmpty(here) && !isDelay(here)) instructed = slot + 1;
    }
    // Stopping at used leaves out the empty slots that end the scan line, which are no departure.
    for (std::size_t slot = 0; slot < used; ++slot) {
        const std::size_t at = firstSlot + slot * kSlotBytes;
        const raster::InstructionSlot here = slotAt(file, at);
        if (isEmpty(here)) rules.gaps.depart(at, "an empty slot " + wherePlaced(line, slot));
        if (slot >= instructed && isDelay(here)) {
            rules.delays.depart(at,
                                "a delay of " + std::to_string(here.operand) + " cycles " + wherePlaced(line, slot));
        }
    }
}

// One set of rules goes through all the scan lines and is added once at the end, so the raster
// block gives at most four departures, grouped by rule and not by line.
void checkRasterRecords(std::span<const std::uint8_t> file, const Block& block, std::vector<Departure>& departures) {
    RasterRules rules(blockName(block));
    for (std::size_t line = 0; line < raster::kScanLines; ++line) {
        checkRasterRecord(file, block.offset + line * kRasterRecordSize, line, rules);
    }
    rules.zeros.addTo(departures);
    rules.impossible.addTo(departures);
    rules.gaps.addTo(departures);
    rules.delays.addTo(departures);
}

// Only the entries with a fixed value are compared. The others may hold anything, as the register
// tables are checked against them and initListing writes the stored ones out as loads and stores.
void checkRegisterBlock(std::span<const std::uint8_t> file, const Block& block, std::vector<Departure>& departures) {
    for (std::size_t entry = 0; entry < raster::kRegisterCount; ++entry) {
        const raster::FixedOverride* fixed = fixedOverrideOf(entry);
        const std::uint8_t found = file[block.offset + entry];
        if (fixed == nullptr || found == fixed->value) continue;
        departures.push_back(single(blockName(block), block.offset + entry,
                                    hexByte(fixed->value) + " in byte " + std::to_string(entry) + " (" +
                                        std::string(registerName(entry)) + ", which mchpack always sets)",
                                    hexByte(found)));
    }
}

// Appends a line of the listing and its line end.
void addLine(std::string& listing, std::string_view line) {
    listing.append(line).append(report::kLineEnd);
}

// The source's name as a header comment may show it: control bytes would break the line.
std::string printable(std::string_view name) {
    std::string shown(name);
    for (char& c : shown) {
        // The cast keeps bytes from 0x80 up out of the test: where char is signed they are
        // negative and would all turn into question marks.
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
    }
    return shown;
}

// A listing line for a slot that an instruction gives.
std::string slotText(raster::InstructionSlot slot) {
    const raster::Instruction& instruction = *raster::instructionOf(slot);
    std::string line(instruction.text);
    if (instruction.form == raster::Form::Load) line += hexByte(slot.operand);
    if (instruction.form == raster::Form::Store) line += registerName(slot.operand);
    return line;
}

std::string rasterListing(std::span<const std::uint8_t> file, const std::string& source, const ListingForm& form) {
    std::string listing;
    addLine(listing, "; raster program of " + source + ", " + std::string(form.madeBy));
    addLine(listing, form.hexadecimalLabels ? "; one block per scan line, labelled in hexadecimal"
                                            : "; one block per scan line, labelled in decimal");
    const Block& block = blockOf(BlockKind::RasterRecords);
    for (std::size_t line = 0; line < raster::kScanLines; ++line) {
        addLine(listing, "line" + (form.hexadecimalLabels ? text::upperHexDigits(line, line < 16 ? 1 : 2)
                                                          : std::to_string(line)));
        const std::size_t firstSlot = block.offset + line * kRasterRecordSize + kRecordZeroBytes;
        for (std::size_t slot = 0; slot < raster::kSlotsPerLine; ++slot) {
            const raster::InstructionSlot here = slotAt(file, firstSlot + slot * kSlotBytes);
            // Ends the scan line at the first empty slot. Instructions after a gap would be lost,
            // which is why the check reports gaps.
            if (isEmpty(here)) break;
            addLine(listing, slotText(here));
        }
    }
    return listing;
}

// The registers before the first scan line: every register that the converter does not fix gets
// its final value, and A, X and Y are loaded last.
std::string initListing(std::span<const std::uint8_t> file, const std::string& source, const ListingForm& form) {
    const std::size_t image = blockOf(BlockKind::RegisterBlock).offset;
    std::string listing;
    addLine(listing, "; initial registers of " + source + ", " + std::string(form.madeBy));
    for (std::size_t entry = 0; entry <= raster::kLastStoredRegister; ++entry) {
        // Entries with a fixed value are left out, since the converter sets them whatever the
        // listing says.
        if (fixedOverrideOf(entry) != nullptr) continue;
        addLine(listing, slotText({raster::kCodeLda, file[image + entry]}));
        addLine(listing, slotText({raster::kCodeSta, static_cast<std::uint8_t>(entry)}));
    }
    // Every store above goes through A, so A's own value can be loaded only after the last of
    // them.
    addLine(listing, slotText({raster::kCodeLda, file[image + raster::kEntryA]}));
    addLine(listing, slotText({raster::kCodeLdx, file[image + raster::kEntryX]}));
    addLine(listing, slotText({raster::kCodeLdy, file[image + raster::kEntryY]}));
    return listing;
}

// The player/missile memory page by page: a page of zeros as ".ds", any other in hex lines of 16
// bytes. The stream's first 8 bytes never reach the file and are taken as zero.
std::string pmgListing(std::span<const std::uint8_t> file, const std::string& source, const ListingForm& form) {
    const Block& block = blockOf(BlockKind::PmgBytes);
    // Zeroed at the start, so the first 8 bytes, which the copy below does not fill, read as zero.
    // The stream is 8 + 1280 = 1288 bytes long.
    std::array<std::uint8_t, kPmgStreamUsed> stream{};
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(block.offset), block.size, stream.begin() + kPmgFirstByte);
    std::string listing;
    addLine(listing, "; player/missile memory of " + source + ", " + std::string(form.madeBy));
    for (std::size_t page = 0; page < stream.size(); page += kPmgPage) {
        // The stream does not end on a page: with pages of 256 bytes, five are full and the last
        // holds 8 bytes.
        const std::size_t end = std::min(page + kPmgPage, stream.size());
        const std::span<const std::uint8_t> bytes = std::span(stream).subspan(page, end - page);
        if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; })) {
            // Only a full page may become ".ds 256", as a short one would reserve too much. A
            // short last page of zeros gives no line at all, and with any other byte it gives a
            // single hex line.
            if (bytes.size() == kPmgPage) addLine(listing, "\t.ds 256");
            continue;
        }
        for (std::size_t row = 0; row < bytes.size(); row += kHexLineBytes) {
            std::string line = "\t.he";
            for (const std::uint8_t byte : bytes.subspan(row, std::min(kHexLineBytes, bytes.size() - row))) {
                line.append(1, ' ').append(text::upperHexDigits(byte, 2));
            }
            addLine(listing, line);
        }
    }
    return listing;
}

}  // namespace

// The file must hold at least the whole cell block, which is taken to start at offset 0 as kLayout
// has it. Cell 41 lies in row 1, column 1: its bitmap bytes start at 41 * 9 + 1 = 370, past the
// attribute, and go to 8 * 1 * 40 + 1 = 321, then 361, 401 and on to 601, one scan line apart.
void copyBitmap(std::span<const std::uint8_t> file, std::span<std::uint8_t, kBitmapUsedBytes> bitmap) {
    // One pass over the records, each copied down its column: the inner loop of a fixed count
    // unrolls. Under the fuzzer's comparison tracing the three nested loops of before took a tenth
    // of the executable target's time (12,000 runs: 22.5 s, 20.2 s so).
    for (std::size_t cell = 0; cell < kCellRows * kCellColumns; ++cell) {
        const std::uint8_t* from = file.data() + cell * kCellRecordSize + 1;
        std::uint8_t* to = bitmap.data() + 8 * (cell / kCellColumns) * kBitmapBytesPerLine + cell % kCellColumns;
        for (std::size_t k = 0; k < kCellRecordSize - 1; ++k) to[k * kBitmapBytesPerLine] = from[k];
    }
}

std::string bitmapOf(std::span<const std::uint8_t> file) {
    std::array<std::uint8_t, kBitmapUsedBytes> bitmap{};
    copyBitmap(file, bitmap);
    // Built from a pair of iterators, so zero bytes are kept and the string is always 9600 bytes
    // long.
    return {bitmap.begin(), bitmap.end()};
}

// The offset is where the file first goes wrong: the end of a short file, or the first byte too
// many of a long one. A file of 30000 bytes gives 30000, one of 40000 gives 30833.
Departure sizeDeparture(std::size_t size) {
    return single("file", std::min(size, kCombinedFileSize), std::to_string(kCombinedFileSize) + " bytes",
                  std::to_string(size) + " bytes");
}

std::vector<Departure> checkCombinedFile(std::span<const std::uint8_t> file) {
    // A wrong size ends the check at once, because every later check reads at layout offsets
    // without testing the length.
    if (file.size() != kCombinedFileSize) return {sizeDeparture(file.size())};
    std::vector<Departure> departures;
    // Departures come out in the order of the layout, so those of one block stand together, as
    // describeDepartures needs.
    for (const Block& block : kLayout) {
        switch (block.kind) {
            case BlockKind::Cells:
                checkCells(file, block, departures);
                break;
            case BlockKind::RegisterTable:
                checkRegisterTable(file, block, departures);
                break;
            case BlockKind::Zeros:
                checkSameBytes(file, block, 0, "$00 in all " + std::to_string(block.size) + " bytes", departures);
                break;
            case BlockKind::PmgBytes:
                break;  // any bytes: the player/missile listing gives each of them
            case BlockKind::RasterRecords:
                checkRasterRecords(file, block, departures);
                break;
            case BlockKind::Constant:
                checkSameBytes(file, block, block.argument, hexByte(block.argument), departures);
                break;
            case BlockKind::RegisterBlock:
                checkRegisterBlock(file, block, departures);
                break;
        }
    }
    return departures;
}

std::vector<std::string> describeDepartures(const std::vector<Departure>& departures) {
    std::vector<std::string> lines;
    const std::string* block = nullptr;
    for (const Departure& departure : departures) {
        // A heading is written only when the name changes from the departure before. The pointer
        // refers into the list itself, which stays unchanged during the loop.
        if (block == nullptr || *block != departure.block) {
            block = &departure.block;
            lines.push_back("  " + departure.block + ":");
        }
        std::string line = "    at " + std::to_string(departure.offset) + " (0x" +
                           text::upperHexDigits(departure.offset, 4) + "): expected " + departure.expected +
                           "; found " + departure.found;
        // A rule that covers a single byte needs no count; for others the line shows the first
        // departure and how many there were, such as "(3 of 240 bytes depart)".
        if (departure.total > 1) {
            line += " (" + std::to_string(departure.count) + " of " + std::to_string(departure.total) + " " +
                    std::string(departure.unit) + " depart)";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

Listings unpackCombinedFile(std::span<const std::uint8_t> file, std::string_view source, const ListingForm& form) {
    // The source name is cleaned once here, because all three text listings put it in their first
    // comment line.
    const std::string name = printable(source);
    return {rasterListing(file, name, form), initListing(file, name, form), pmgListing(file, name, form),
            bitmapOf(file)};
}

}  // namespace mchpack::output
