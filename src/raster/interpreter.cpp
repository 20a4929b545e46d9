// The raster-program interpreter and the trim of trailing delays.
#include "raster/interpreter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string>

#include "raster/numbers.h"
#include "report/errors.h"
#include "report/messages.h"
#include "text/byte_scan.h"
#include "text/characters.h"

namespace mchpack::raster {

namespace {

// The compare operands that make a compare a 3-cycle delay.
constexpr std::array<std::string_view, 2> kDelayCompareOperands{"0", "BYT2"};

constexpr std::string_view kLabelWord = "LINE";
// A label's number is read from this column on.
constexpr std::size_t kLabelNumberColumn = 5;
// Mnemonics and load operands are read as this many characters.
constexpr std::size_t kFieldWidth = 3;

// The mnemonics' caseless keys, in table order.
constexpr std::size_t kMnemonicCount = kInstructions.size();
constexpr std::array<std::uint64_t, kMnemonicCount> kMnemonicKeys = [] {
    std::array<std::uint64_t, kMnemonicCount> keys{};
    for (std::size_t i = 0; i != kMnemonicCount; ++i) keys[i] = packCaselessName(kInstructions[i].mnemonic);
    return keys;
}();

constexpr bool mnemonicsAreThreeCapitals() {
    for (const Instruction& mnemonic : kInstructions) {
        if (mnemonic.mnemonic.size() != kFieldWidth) return false;
        for (char c : mnemonic.mnemonic) {
            if (c < 'A' || c > 'Z') return false;
        }
    }
    return true;
}
static_assert(mnemonicsAreThreeCapitals(), "caseless keys compare any text with capital letters exactly");

// The mnemonic that `text` names, compared after upper-casing; nullptr when it names none.
const Instruction* findMnemonic(std::string_view text) {
    if (text.size() != kFieldWidth) return nullptr;  // every mnemonic has three letters
    const std::uint64_t key = packCaselessName(text);
    for (std::size_t i = 0; i != kMnemonicCount; ++i) {
        if (kMnemonicKeys[i] == key) return &kInstructions[i];
    }
    return nullptr;
}

// Up to `width` characters from 1-based column `position`, fewer where the line ends sooner.
std::string_view field(std::string_view line, std::size_t position, std::size_t width) {
    if (position > line.size()) return {};
    return line.substr(position - 1, width);
}

bool containsLabelWord(std::string_view line) {
    // Setting bit 5 of each byte maps exactly the two cases of each of the four letters onto the
    // lower-case one, so one comparison of four bytes tests a column that holds an "l".
    static_assert(std::endian::native == std::endian::little, "the word is read in memory order");
    constexpr std::uint32_t kLowerWord = 'l' | ('i' << 8) | ('n' << 16) | (std::uint32_t{'e'} << 24);
    constexpr std::uint32_t kCaseBits = 0x20202020;
    // Near the end of a line the next column is tried at once; further off, the search for the
    // next "l" skips ahead faster.
    constexpr std::size_t kNearEnd = 32;
    std::size_t at = text::findLetter(line, 0, 'l');
    while (at + kLabelWord.size() <= line.size()) {
        std::uint32_t word = 0;
        std::memcpy(&word, line.data() + at, sizeof word);
        if ((word | kCaseBits) == kLowerWord) return true;
        at = line.size() - at < kNearEnd ? at + 1 : text::findLetter(line, at + 1, 'l');
    }
    return false;
}

constexpr bool isNameCharacter(char upper) {
    return (upper >= '0' && upper <= '9') || (upper >= 'A' && upper <= 'Z');
}

// Which bytes make up a register or compare operand name: ASCII letters and digits.
constexpr std::array<bool, 256> kNameBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = isNameCharacter(text::asciiUpper(static_cast<char>(c)));
    return table;
}();

// The register or compare operand name from `position` on: the letters and digits there, as the
// line spells them.
std::string_view spelledName(std::string_view line, std::size_t position) {
    if (position > line.size()) return {};
    std::size_t end = position - 1;
    while (end < line.size() && kNameBytes[static_cast<unsigned char>(line[end])]) ++end;
    return line.substr(position - 1, end - (position - 1));
}

// A name upper-cased: in `small` when it fits, which every name in the tables does, else in `large`.
std::string_view upperCased(std::string_view name, std::array<char, 8>& small, std::string& large) {
    char* out = small.data();
    if (name.size() > small.size()) {
        large.resize(name.size());
        out = large.data();
    }
    for (std::size_t i = 0; i < name.size(); ++i) out[i] = text::asciiUpper(name[i]);
    return {out, name.size()};
}

// The optimiser's own label: "line" in columns 1 to 4, in any case, then one or more hexadecimal
// digits and nothing else. Only such labels tell how a listing numbers its scan lines.
bool isOptimiserLabel(std::string_view line) {
    if (line.size() < kLabelNumberColumn) return false;
    for (std::size_t i = 0; i != kLabelWord.size(); ++i) {
        if (text::asciiUpper(line[i]) != kLabelWord[i]) return false;
    }
    const std::string_view digits = line.substr(kLabelNumberColumn - 1);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return text::isHexDigit(c); });
}

// What an optimiser label's digits tell of an open listing: a letter makes it hexadecimal, a
// decimal value of 10 or more makes it decimal, and 0 to 9 read alike either way.
LabelNumbering numberingOf(std::string_view digits) {
    if (std::any_of(digits.begin(), digits.end(), [](char c) { return text::digitValue(c, 10) < 0; })) {
        return LabelNumbering::Hexadecimal;
    }
    const std::size_t significant = digits.size() - std::min(digits.find_first_not_of('0'), digits.size());
    return significant >= 2 ? LabelNumbering::Decimal : LabelNumbering::Open;
}

// A label: the text from column 5 becomes the current line number, and the slot counter restarts.
void enterLabel(std::string_view line, RasterState& state) {
    const std::string_view text = line.size() >= kLabelNumberColumn ? line.substr(kLabelNumberColumn - 1) : "";
    const bool optimiserLabel = isOptimiserLabel(line);
    if (optimiserLabel && state.labelNumbering == LabelNumbering::Open) state.labelNumbering = numberingOf(text);
    const std::optional<std::int32_t> number = optimiserLabel && state.labelNumbering == LabelNumbering::Hexadecimal
                                                   ? convertHexadecimalLabel(text)
                                                   : convertLabel(text);
    if (!number) {
        std::string message(report::kInvalidIntegerStart);
        message.append(text).append(report::kInvalidIntegerEnd);
        throw report::UnhandledError(report::kConvertErrorKind, std::move(message), report::Place::LabelNumber);
    }
    state.listing.lineNumber = *number;
    state.listing.slotCounter = 0;
}

std::string scanLineWarning(std::int32_t line, std::string_view reason) {
    return std::string(report::kWarningScanLine).append(std::to_string(line)).append(reason);
}

// A scan line past the table is named in a warning once, up to the first few; the next one closes
// the past-end warnings with a single line.
void warnPastEnd(LostSlotLog& log, std::int32_t line, report::Console& console) {
    if (log.pastEndSummed) return;
    const std::span<const std::int32_t> named = std::span(log.pastEnd).first(log.pastEndCount);
    if (std::ranges::find(named, line) != named.end()) return;
    if (log.pastEndCount == log.pastEnd.size()) {
        log.pastEndSummed = true;
        console.printErrorLine(report::kWarningPastEndSummed);
        return;
    }
    log.pastEnd[log.pastEndCount++] = line;
    console.printErrorLine(scanLineWarning(line, report::kWarningPastEnd));
}

void warnLostSlot(RasterState& state, report::Console& console) {
    LostSlotLog& log = state.lostSlots;
    const auto line = static_cast<std::size_t>(state.listing.lineNumber);
    if (line >= kScanLines) {
        warnPastEnd(log, state.listing.lineNumber, console);
    } else if (!log.crowded[line]) {
        log.crowded[line] = true;
        console.printErrorLine(scanLineWarning(state.listing.lineNumber, report::kWarningTooMany));
    }
}

// The slot that the next instruction fills, or nullptr when the table has none for it: past the
// 28th slot of a scan line, or under a line number of 240 or more.
InstructionSlot* currentSlot(RasterState& state, report::Console& console) {
    if (!state.recordsSlots) return nullptr;
    const auto line = static_cast<std::size_t>(state.listing.lineNumber);
    const auto slot = static_cast<std::size_t>(state.listing.slotCounter);
    if (line < kScanLines && slot < kSlotsPerLine) return &state.table[line][slot];
    warnLostSlot(state, console);
    return nullptr;
}

// Records one instruction: the code, then its effect, then the operand, then the next slot.
template <typename Effect>
void record(RasterState& state, report::Console& console, std::uint8_t code, Effect effect, std::uint8_t operand) {
    InstructionSlot* slot = currentSlot(state, console);
    if (slot != nullptr) slot->code = code;
    effect();
    if (slot != nullptr) slot->operand = operand;
    text::advanceCounter(state.listing.slotCounter, 1);
}

void noEffect() {}

void interpretLoad(std::string_view line, std::size_t position, const Instruction& load, RasterState& state,
                   report::Console& console) {
    position = text::skipBlanks(line, position);
    const char hash = text::charAt(line, position);
    if (hash != '#') {
        std::string error(report::kLoadError);
        error.push_back(hash);
        throw report::HandledStop({std::move(error), std::string(line)});
    }
    const auto value = static_cast<std::uint8_t>(convertOperand(field(line, position + 1, kFieldWidth)));
    const auto loadValue = [&] { state.registers[load.entry] = value; };
    record(state, console, load.code, loadValue, value);
}

void interpretStore(std::string_view line, std::size_t position, const Instruction& store, RasterState& state,
                    report::Console& console) {
    const std::string_view spelled = spelledName(line, text::skipBlanks(line, position));
    std::optional<std::int32_t> found = findRegister(spelled);
    if (!found) {
        // Not a register: the lookup of the upper-cased name ends the run with its message.
        std::array<char, 8> small{};
        std::string large;
        found = lookupRegister(upperCased(spelled, small, large));
    }
    const auto number = static_cast<std::uint8_t>(*found);
    const auto storeValue = [&] { storeRegister(state.registers, number, state.registers[store.entry]); };
    record(state, console, store.code, storeValue, number);
}

// A compare is a delay only with the operand "0" or "BYT2"; tells whether it was one.
bool interpretCompare(std::string_view line, std::size_t position, const Instruction& compare, RasterState& state,
                      report::Console& console) {
    std::array<char, 8> small{};
    std::string large;
    const std::string_view name = upperCased(spelledName(line, text::skipBlanks(line, position)), small, large);
    for (std::string_view delayOperand : kDelayCompareOperands) {
        if (name == delayOperand) {
            record(state, console, compare.code, noEffect, compare.cycles);
            return true;
        }
    }
    return false;
}

}  // namespace

void interpretRasterLine(std::string_view line, RasterState& state, report::Console& console) {
    if (line.empty()) return;
    std::size_t position = text::skipBlanks(line, 1);
    if (text::charAt(line, position) == ';') return;
    if (containsLabelWord(line)) {
        enterLabel(line, state);
        return;
    }
    if (state.listing.lineNumber < 0) return;

    const Instruction* mnemonic = findMnemonic(field(line, position, kFieldWidth));
    position += kFieldWidth;
    if (mnemonic != nullptr) {
        switch (mnemonic->form) {
            case Form::Nop:
                record(state, console, mnemonic->code, noEffect, mnemonic->cycles);
                return;
            case Form::Load:
                interpretLoad(line, position, *mnemonic, state, console);
                return;
            case Form::Store:
                interpretStore(line, position, *mnemonic, state, console);
                return;
            case Form::Compare:
                if (interpretCompare(line, position, *mnemonic, state, console)) return;
                break;
        }
    }
    console.printLine(line);
}

void trimTrailingDelays(InstructionTable& table) {
    for (ScanLineSlots& line : table) {
        for (auto slot = line.rbegin(); slot != line.rend() && slot->code == kCodeDelay; ++slot) {
            slot->operand = 0;
        }
    }
}

}  // namespace mchpack::raster
