// The raster-program interpreter and the trim of trailing delays.
#include "raster/interpreter.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "raster/numbers.h"
#include "report/errors.h"
#include "report/messages.h"
#include "text/byte_scan.h"
#include "text/characters.h"
#include "text/line_splitter.h"

namespace mchpack::raster {

namespace {

// The word that makes a line a label, in any case and anywhere in the line.
constexpr std::string_view kLabelWord = "line";
// A label's number is read from this 0-based index (column 5) on.
constexpr std::size_t kLabelNumberIndex = 4;
// Mnemonics and load operands are read as this many characters.
constexpr std::size_t kFieldWidth = 3;

// Three characters as one word, the first in the lowest byte.
constexpr std::uint32_t wordOf(char first, char second, char third) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(first)) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(second)) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(third)) << 16);
}

// Clearing bit 5 of a byte upper-cases a letter, and it makes a byte equal to a capital letter
// only when the byte is that letter in either case; so a word compares caselessly with a word of
// capitals.
constexpr std::uint32_t kCaselessWord = 0xDFDFDF;

constexpr bool mnemonicsAreThreeCapitals() {
    for (const Instruction& instruction : kInstructions) {
        if (instruction.mnemonic.size() != kFieldWidth) return false;
        for (char c : instruction.mnemonic) {
            if (c < 'A' || c > 'Z') return false;
        }
    }
    return true;
}
static_assert(mnemonicsAreThreeCapitals(), "mnemonics compare as caseless words of three capitals");

// Mnemonics and names are read from the text in one load (text::scan::load), which puts the first
// byte lowest, as wordOf and packName do, only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "a loaded word has the first byte lowest");

// The instruction whose mnemonic the three bytes lowest in `bytes` spell in either case; nullptr
// when they spell none.
const Instruction* mnemonicOf(std::uint32_t bytes) {
    const std::uint32_t word = bytes & kCaselessWord;
    for (const Instruction& instruction : kInstructions) {
        const std::string_view m = instruction.mnemonic;
        if (wordOf(m[0], m[1], m[2]) == word) return &instruction;
    }
    return nullptr;
}

// The instruction whose mnemonic the three characters at `at` spell in either case; nullptr when
// they spell none or the line ends sooner.
const Instruction* findMnemonic(std::string_view line, std::size_t at) {
    if (line.size() - at < kFieldWidth) return nullptr;
    return mnemonicOf(wordOf(line[at], line[at + 1], line[at + 2]));
}

// A register or compare operand name as a store or a compare reads it: the letters and digits where
// it starts, upper-cased and packed, and how many there are.
struct ReadName {
    std::uint64_t key = 0;
    std::size_t size = 0;
};

// Of letters and digits, only the lower-case letters have bit 6 and bit 5 set: clearing bit 5 where
// bit 6 is set upper-cases them and leaves capitals and digits as they are.
constexpr std::uint64_t upperCaseNameBytes(std::uint64_t bytes) {
    constexpr std::uint64_t kBit6 = 0x4040404040404040ULL;
    return bytes & ~((bytes & kBit6) >> 1);
}

// Declared inline, as are readLoadOperand and readOperand: GCC then puts them in place in the pass
// over the listing's bytes. Called out of line, they cost a real-size conversion 89 K more
// instructions (880 K instead of 791 K) and no measurable time (-0.9 % in a same-run comparison of
// 1000 rounds, where the machine drifts about 1 %); it stays for the guard of at most 800 K
// instructions a conversion.
inline ReadName readName(std::string_view line, std::size_t start) {
    // Where eight bytes can be read, they are read at once, and the name ends at the first of them
    // that is no letter or digit; a name of all eight is longer than any register's. Read a byte at
    // a time, names cost a real-size conversion 38 K more instructions (829 K instead of 791 K) and
    // no measurable time (-1.1 %); it stays for the guard of at most 800 K instructions a conversion.
    std::uint64_t bytes = 0;
    if (line.size() - start >= sizeof bytes) {
        bytes = text::scan::load<std::uint64_t>(line.data() + start);
        if (const std::uint64_t others = text::scan::nonNameBytes(bytes); others != 0) {
            const std::size_t size = text::scan::lowestMarked(others);
            bytes &= (std::uint64_t{1} << (8 * size)) - 1;
            return {packedName(upperCaseNameBytes(bytes), size), size};
        }
    }
    const std::size_t size = text::nameLength(line, start);
    if (size > kLongestPackedName) return {packedName(0, size), size};
    std::memcpy(&bytes, line.data() + start, size);
    return {packedName(upperCaseNameBytes(bytes), size), size};
}

// The compare operands that make a compare a 3-cycle delay, and the same packed.
constexpr std::array<std::string_view, 2> kDelayCompareOperands{"0", "BYT2"};
constexpr std::array<std::uint64_t, kDelayCompareOperands.size()> kDelayCompareKeys = [] {
    std::array<std::uint64_t, kDelayCompareOperands.size()> keys{};
    for (std::size_t i = 0; i != keys.size(); ++i) keys[i] = packName(kDelayCompareOperands[i]);
    return keys;
}();

// The optimiser's own label: "line" in columns 1 to 4, in any case, then one or more hexadecimal
// digits and nothing else. Only such labels tell how a listing numbers its scan lines.
bool isOptimiserLabel(std::string_view line) {
    if (line.size() <= kLabelNumberIndex || !text::startsWithCaseless(line, kLabelWord)) return false;
    const std::string_view digits = line.substr(kLabelNumberIndex);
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
    const std::string_view text = line.size() > kLabelNumberIndex ? line.substr(kLabelNumberIndex) : "";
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
    if (std::find(named.begin(), named.end(), line) != named.end()) return;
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

// Records one instruction: the code, then its effect, then the operand, then the next slot. An
// instruction that finds no slot (past the 28th slot of a scan line, or under a line number of 240
// or more) still has its effect, and is warned about.
template <typename Effect>
void record(RasterState& state, report::Console& console, std::uint8_t code, Effect effect, std::uint8_t operand) {
    const auto line = static_cast<std::size_t>(state.listing.lineNumber);
    const auto slotIndex = static_cast<std::size_t>(state.listing.slotCounter);
    InstructionSlot* slot = nullptr;
    if (state.recordsSlots) {
        if (line < kScanLines && slotIndex < kSlotsPerLine) {
            slot = &state.table[line][slotIndex];
        } else {
            warnLostSlot(state, console);
        }
    }
    if (slot != nullptr) slot->code = code;
    effect();
    if (slot != nullptr) slot->operand = operand;
    text::advanceCounter(state.listing.slotCounter, 1);
}

// What a reading gives as its end when the instruction cannot take in the line whole.
constexpr std::size_t kNoWholeEnd = std::string_view::npos;

// An instruction line as it reads, before anything is done with it.
struct Reading {
    const Instruction* instruction = nullptr;  // what the mnemonic names; nullptr for no mnemonic
    std::size_t operandAt = 0;                 // where the operand starts, past the blanks
    // The slot operand: a load's value, a store's register number, a delay's cycles. Nothing for a
    // load without "#", a store to an unknown name and a compare that is no delay.
    std::optional<std::uint8_t> operand;
    // Where the line must end for the instruction, read with its operand, to take it in whole;
    // kNoWholeEnd when no line end there would do.
    std::size_t wholeEnd = kNoWholeEnd;
    // Where a label word in the line could start at the earliest: the fields before it can neither
    // hold one nor begin one. Only a load's operand in another form than "$" and two hexadecimal
    // digits may hold letters that run on into text after it.
    std::size_t wordFrom = kNoWholeEnd;
};

// Reads a load's operand where it stands, the three characters from `at`, after "#", or fewer where
// the line ends sooner: its value is the slot operand, and where it ends the line must end.
inline void readLoadOperand(std::string_view text, std::size_t at, Reading& reading) {
    // The form that the optimiser writes, "$" and two hexadecimal digits, holds no line end and is
    // read in place; read as any other, it costs a real-size conversion 168 K more instructions
    // (959 K instead of 791 K) and no measurable time (-0.4 %); it stays for the guard of at most
    // 800 K instructions a conversion.
    if (text.size() - at >= kFieldWidth && text[at] == '$') {
        if (const int byte = text::hexByte(text[at + 1], text[at + 2]); byte >= 0) {
            reading.operand = static_cast<std::uint8_t>(byte);
            reading.wholeEnd = at + kFieldWidth;
            reading.wordFrom = reading.wholeEnd;
            return;
        }
    }
    std::size_t end = at;
    while (end - at < kFieldWidth && end < text.size() && !text::isLineEnd(text[end])) ++end;
    reading.operand = static_cast<std::uint8_t>(convertOperand(text.substr(at, end - at)));
    reading.wholeEnd = end;
    reading.wordFrom = at;
}

// A form as a type, so that the reading and the effect of an instruction are chosen once, where
// its mnemonic is found, and each form's path through a line is compiled on its own.
template <Form F>
using FormTag = std::integral_constant<Form, F>;

// Calls `action` with the tag of `form`.
template <typename Action>
auto withForm(Form form, Action action) {
    switch (form) {
        case Form::Nop:
            return action(FormTag<Form::Nop>{});
        case Form::Load:
            return action(FormTag<Form::Load>{});
        case Form::Store:
            return action(FormTag<Form::Store>{});
        case Form::Compare:
            break;
    }
    return action(FormTag<Form::Compare>{});
}

// Reads the operand of an instruction of form F from `at`, past the blanks after its mnemonic, into
// `reading`.
template <Form F>
inline void readOperand(std::string_view text, std::size_t at, Reading& reading) {
    reading.operandAt = at;
    if constexpr (F == Form::Nop) {
        reading.operand = reading.instruction->cycles;
        reading.wholeEnd = at;
        reading.wordFrom = at;
    } else if constexpr (F == Form::Load) {
        // "#", then an operand of up to three characters.
        if (at < text.size() && text[at] == '#') readLoadOperand(text, at + 1, reading);
    } else if constexpr (F == Form::Store) {
        // The register that the name spells, upper-cased.
        const ReadName name = readName(text, at);
        reading.operand = findRegister(name.key);
        if (reading.operand) reading.wholeEnd = reading.wordFrom = at + name.size;
    } else {
        // A compare is a delay only with the operand "0" or "BYT2".
        const ReadName name = readName(text, at);
        if (std::find(kDelayCompareKeys.begin(), kDelayCompareKeys.end(), name.key) != kDelayCompareKeys.end()) {
            reading.operand = reading.instruction->cycles;
            reading.wholeEnd = reading.wordFrom = at + name.size;
        }
    }
}

// Reads the instruction that starts at `first`, with no effect on anything. The text may go on past
// the line's end; nothing is read past it.
Reading readInstruction(std::string_view text, std::size_t first) {
    Reading reading;
    reading.instruction = findMnemonic(text, first);
    if (reading.instruction == nullptr) return reading;
    const std::size_t at = text::skipBlanks(text, first + kFieldWidth);
    withForm(reading.instruction->form, [&](auto form) { readOperand<decltype(form)::value>(text, at, reading); });
    return reading;
}

// A line that reads whole as an instruction is blanks, a mnemonic, blanks, and then nothing, "#"
// with at most three characters, a register name or a delay operand. The label word has four
// letters, so it could lie only in a name, or run from the end of a mnemonic into a name written
// straight after it. Neither can happen, so such a line is no label and is not searched for the word.
constexpr bool wholeInstructionsHoldNoLabelWord() {
    const auto caselessEqual = [](std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](char x, char y) { return text::asciiUpper(x) == text::asciiUpper(y); });
    };
    const auto holdsWord = [&](std::string_view name) {
        for (std::size_t at = 0; at + kLabelWord.size() <= name.size(); ++at) {
            if (caselessEqual(name.substr(at, kLabelWord.size()), kLabelWord)) return true;
        }
        return false;
    };
    for (const RegisterName& row : kRegisterNameTable) {
        if (holdsWord(row.name)) return false;
    }
    for (std::string_view operand : kDelayCompareOperands) {
        if (holdsWord(operand)) return false;
    }
    for (const Instruction& instruction : kInstructions) {
        const std::string_view mnemonic = instruction.mnemonic;
        for (std::size_t start = 1; start != kLabelWord.size(); ++start) {
            if (caselessEqual(mnemonic.substr(mnemonic.size() - start), kLabelWord.substr(0, start))) return false;
        }
    }
    return kFieldWidth < kLabelWord.size();
}
static_assert(wholeInstructionsHoldNoLabelWord(), "a line read whole as an instruction cannot be a label");

// An instruction that was read without a slot operand: a load without "#" or a store to an
// unknown name ends the run, and a compare that is no delay is echoed.
void refuse(std::string_view line, const Reading& reading, report::Console& console) {
    switch (reading.instruction->form) {
        case Form::Load: {
            std::string error(report::kLoadError);
            error.push_back(reading.operandAt < line.size() ? line[reading.operandAt] : '\0');
            throw report::HandledStop({std::move(error), std::string(line)});
        }
        case Form::Store: {
            std::string spelled(line.substr(reading.operandAt, readName(line, reading.operandAt).size));
            for (char& c : spelled) c = text::asciiUpper(c);
            reportUnknownRegister(spelled);
        }
        case Form::Nop:
        case Form::Compare:
            break;
    }
    console.printLine(line);
}

// The effect of an instruction of form F with its slot operand on A, X, Y and the register image.
template <Form F>
void takeEffect(const Instruction& instruction, std::uint8_t operand, RegisterImage& registers) {
    if constexpr (F == Form::Load) {
        registers[instruction.entry] = operand;
    } else if constexpr (F == Form::Store) {
        storeRegister(registers, operand, registers[instruction.entry]);
    }
}

// Records an instruction of form F that was read with its slot operand, and carries out its effect.
template <Form F>
void carryOut(const Instruction& instruction, std::uint8_t operand, RasterState& state, report::Console& console) {
    record(
        state, console, instruction.code, [&] { takeEffect<F>(instruction, operand, state.registers); }, operand);
}

}  // namespace

void interpretRasterLine(std::string_view line, RasterState& state, report::Console& console) {
    if (line.empty()) return;
    const std::size_t first = text::skipBlanks(line, 0);
    if (first < line.size() && line[first] == ';') return;
    // A line is a label when it holds the label word and does not read whole as an instruction;
    // a line that reads whole holds no label word, so the word alone decides.
    if (text::containsCaseless(line, kLabelWord)) {
        enterLabel(line, state);
        return;
    }
    const Reading reading = readInstruction(line, first);
    if (state.listing.lineNumber < 0) return;
    if (reading.instruction == nullptr) {
        console.printLine(line);
        return;
    }
    if (reading.operand) {
        withForm(reading.instruction->form, [&](auto form) {
            carryOut<decltype(form)::value>(*reading.instruction, *reading.operand, state, console);
        });
    } else {
        refuse(line, reading, console);
    }
}

namespace {

// Where the line of `text` ends when something follows an instruction's operand (a comment, as the
// optimiser writes after its loads), so that the line is still that instruction: when the line end
// lies in the text and the line holds no label word, which could start at `wordFrom` at the
// earliest. kNotTakenIn otherwise. The search for the word and for the line end are one pass from
// there, or from the byte after it: the byte at `wordFrom` lies in the line, before its end, and
// where it is not the word's first letter no word starts there. The optimiser's comment after a load
// then fits in one block of the search; searched from `wordFrom` itself, a real-size conversion takes
// 7 K more instructions (798 K instead of 791 K) and no measurable time (-0.8 %): it stays as the
// margin under the guard of at most 800 K instructions a conversion.
std::size_t endOfLineAfterOperand(std::string_view text, std::size_t wordFrom) {
    const bool wordMayStart = text::isLetterInEitherCase(text[wordFrom], kLabelWord[0]);
    return text::findLineEndUnlessWord(text, wordMayStart ? wordFrom : wordFrom + 1, kLabelWord);
}

// Interprets the instruction line at the start of `text` as interpretWholeLines does: gives where the
// line ends when it is taken in, kNotTakenIn when it is left to interpretRasterLine.
std::size_t interpretInstructionLine(std::string_view text, RasterState& state, report::Console& console) {
    // The optimiser writes one tab before each mnemonic. A mnemonic found straight after it is
    // where the blanks end, as no mnemonic starts with a blank; any other line is read from the
    // blanks on. Read from the blanks on, every line costs a real-size conversion 96 K more
    // instructions (887 K instead of 791 K) and no measurable time (0.0 %); it stays for the guard of
    // at most 800 K instructions a conversion.
    std::size_t first = 1;
    const Instruction* instruction = nullptr;
    if (text.size() > first + kFieldWidth && text[0] == '\t') {
        instruction = mnemonicOf(text::scan::load<std::uint32_t>(text.data() + first));
    }
    if (instruction == nullptr) {
        first = text::skipBlanks(text, 0);
        instruction = findMnemonic(text, first);
        if (instruction == nullptr) return text::kNotTakenIn;
    }
    const std::size_t at = text::skipBlanks(text, first + kFieldWidth);
    return withForm(instruction->form, [&](auto form) {
        constexpr Form kForm = decltype(form)::value;
        Reading reading;
        reading.instruction = instruction;
        readOperand<kForm>(text, at, reading);
        // An instruction without its operand, or one that the text may not hold whole, is left alone.
        if (reading.wholeEnd >= text.size()) return text::kNotTakenIn;
        const std::size_t end =
            text::isLineEnd(text[reading.wholeEnd]) ? reading.wholeEnd : endOfLineAfterOperand(text, reading.wordFrom);
        if (end == text::kNotTakenIn) return text::kNotTakenIn;
        if (state.listing.lineNumber >= 0) carryOut<kForm>(*instruction, *reading.operand, state, console);
        return end;
    });
}

}  // namespace

// Kept out of the splitter's pass over the listing's bytes: put in place there, the loop over the
// lines keeps less of what it reads in registers, and a real-size conversion takes 27 K more
// instructions (818 K instead of 791 K) and no measurable time (-0.4 %); it stays for the guard of
// at most 800 K instructions a conversion.
[[gnu::noinline]] std::size_t interpretWholeLines(std::string_view text, RasterState& state, report::Console& console) {
    std::size_t lastEnd = text::kNotTakenIn;
    for (std::size_t start = 0;;) {
        const std::string_view rest = text.substr(start);
        std::size_t end = interpretInstructionLine(rest, state, console);
        if (end == text::kNotTakenIn) {
            // A line that starts with the label word is a label, whatever follows; it is read here
            // when its line end lies in the text.
            if (!text::startsWithCaseless(rest, kLabelWord)) return lastEnd;
            end = text::findLineEnd(rest, kLabelWord.size());
            if (end == rest.size()) return lastEnd;
            enterLabel(rest.substr(0, end), state);
        }
        lastEnd = start + end;
        start = text::nextLineStart(text, lastEnd);
        if (start >= text.size()) return lastEnd;
    }
}

LineInstruction readInstructionLine(std::string_view line) {
    LineInstruction result;
    const std::size_t first = text::skipBlanks(line, 0);
    if (first >= line.size() || line[first] == ';' || text::containsCaseless(line, kLabelWord)) return result;
    const Reading reading = readInstruction(line, first);
    if (reading.instruction == nullptr || !reading.operand) return result;
    result.instruction = reading.instruction;
    result.operand = *reading.operand;
    if (reading.instruction->form == Form::Load) {
        result.operandAt = reading.operandAt + 1;
        result.operandEnd = reading.wholeEnd;
    }
    return result;
}

void trimTrailingDelays(InstructionTable& table) {
    for (ScanLineSlots& line : table) {
        for (std::size_t slot = kSlotsPerLine; slot-- != 0 && line[slot].code == kCodeDelay;) line[slot] = {};
    }
}

}  // namespace mchpack::raster
