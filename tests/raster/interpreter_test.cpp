// The raster-program interpreter: recorded slots, A, X, Y, echoes, errors and the trim.
#include "raster/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "report/errors.h"
#include "support/recording_console.h"
#include "text/line_splitter.h"

namespace mchpack::raster {

// GoogleTest finds this function by argument-dependent lookup, so it has to stand in the namespace
// of InstructionSlot and not in the unnamed one below. The conversions to int print both fields as
// numbers even where their type would print as a character.
void PrintTo(const InstructionSlot& slot, std::ostream* os) {
    *os << "(" << int{slot.code} << ", " << int{slot.operand} << ")";
}

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;
using Slots = std::vector<InstructionSlot>;

// A state as the raster listing's pass starts it: before the first label, warnings on.
RasterState freshState() {
    // Recording is switched on explicitly because a pass with recordsSlots off still carries out
    // the effects of each line but writes no slots, and then every check of the table below would
    // fail.
    RasterState state;
    state.recordsSlots = true;
    return state;
}

// All lines work on the same state, so a label holds for the lines after it. If a line ends the
// run by throwing, the exception passes through and the lines behind it are not read.
void interpretAll(const Lines& lines, RasterState& state, report::Console& console) {
    for (const std::string& line : lines) interpretRasterLine(line, state, console);
}

// The first `count` slots of a scan line.
Slots slotsOf(const RasterState& state, std::size_t line, std::size_t count) {
    // The count must not exceed the slots of a scan line, and line must be a row of the table,
    // since neither is checked here. The copy is a vector so that it can be compared with expected
    // lists of varying length.
    return Slots(state.table[line].begin(), state.table[line].begin() + static_cast<std::ptrdiff_t>(count));
}

// In the slots, code 0 is a delay whose operand is its length in cycles, 1 to 3 load A, X and Y,
// and 0x81 to 0x83 store them to the register numbered by the operand. Only as many slots are
// compared as are listed, so a case that expects nothing to be recorded lists one {0, 0} slot.
struct LineCase {
    const char* name;  // cppcheck-suppress unusedStructMember ; names the test case
    Lines lines;       // interpreted after the label line5
    Slots slots;       // the first slots of scan line 5
    std::int32_t slotCounter;
    std::uint8_t a, x, y;
    Lines echoed;
};

class InterpretTest : public ::testing::TestWithParam<LineCase> {};

// The label is read first because lines before any label do nothing. Checking that the line number
// is still 5 afterwards shows that none of the case's lines was taken for a label, and the slot
// counter shows that no slot was recorded beyond those listed.
TEST_P(InterpretTest, RecordsSlotsAndRegistersOfScanLine5) {
    const LineCase& c = GetParam();
    RasterState state = freshState();
    testing::RecordingConsole console;
    interpretRasterLine("line5", state, console);
    interpretAll(c.lines, state, console);
    EXPECT_EQ(slotsOf(state, 5, c.slots.size()), c.slots);
    EXPECT_EQ(state.listing.lineNumber, 5);
    EXPECT_EQ(state.listing.slotCounter, c.slotCounter);
    EXPECT_EQ(state.registers[kEntryA], c.a);
    EXPECT_EQ(state.registers[kEntryX], c.x);
    EXPECT_EQ(state.registers[kEntryY], c.y);
    EXPECT_EQ(console.out, c.echoed);
    EXPECT_TRUE(console.err.empty());
}

// A load reads at most three characters after the "#", and text that does not convert gives 0. So
// "#$F" gives 15, but "#$F " with its blank and "#14;x", read as "14;", give 0, and "#1234" is
// read as 123. The value is then cut to a byte: 999 - 3 * 256 = 231. A compare is a delay of 3
// only with the operand "byt2" or a plain "0"; the other forms are echoed and take no slot.
INSTANTIATE_TEST_SUITE_P(
    Forms, InterpretTest,
    ::testing::Values(
        LineCase{"LoadThenStore", {"\tlda #$0E", "\tsta COLBAK"}, {{1, 14}, {0x81, 26}}, 2, 14, 0, 0, {}},
        LineCase{"AllLoadsAndStores",
                 {" LDX #1", " ldy #%10", " Lda #255", " stx COLPM0", " sty colpm1+1", " sta GTICTL ; end"},
                 {{2, 1}, {3, 2}, {1, 255}, {0x82, 18}, {0x83, 19}, {0x81, 27}},
                 6,
                 255,
                 1,
                 2,
                 {}},
        LineCase{"DelaysAndCompares",
                 {"\tnop", "\tcmp byt2", "\tcmp 0", " nope"},
                 {{0, 2}, {0, 3}, {0, 3}, {0, 2}},
                 4,
                 0,
                 0,
                 0,
                 {}},
        LineCase{"ComparesWithOtherOperandsAreEchoed",
                 {"\tcmp #0", "\tcmp 00", "\tcmp $00", "\tcmp"},
                 {{0, 0}},
                 0,
                 0,
                 0,
                 0,
                 {"\tcmp #0", "\tcmp 00", "\tcmp $00", "\tcmp"}},
        LineCase{"OperandsReadThreeCharacters",
                 {" lda #$F ", " ldx #$F", " ldy #14;x", " lda #1234"},
                 {{1, 0}, {2, 15}, {3, 0}, {1, 123}},
                 4,
                 123,
                 15,
                 0,
                 {}},
        LineCase{"MnemonicsAfterAnyBlanks",
                 {"\t\tldx #2", "\t lda #3", " \tSTY COLPM0", "\tNoP", "\t\tcMp byt2"},
                 {{2, 2}, {1, 3}, {0x83, 18}, {0, 2}, {0, 3}},
                 5,
                 3,
                 2,
                 0,
                 {}},
        LineCase{"LoadKeepsTheLowByte", {" lda #999", " ldx # 12"}, {{1, 231}, {2, 12}}, 2, 231, 12, 0, {}},
        LineCase{"AlmostTheLabelWordIsNoLabel",
                 {" lda #$1F ; lin lne LIN- liNN l1ne " + std::string(60, 'l') + "lin"},
                 {{1, 31}},
                 1,
                 31,
                 0,
                 0,
                 {}},
        LineCase{"UnknownLinesAreEchoedAsRead",
                 {"\tjmp loop", "   ", "x", "\tST", "\xE9t\xE9\tlda"},
                 {{0, 0}},
                 0,
                 0,
                 0,
                 0,
                 {"\tjmp loop", "   ", "x", "\tST", "\xE9t\xE9\tlda"}},
        LineCase{"CommentsAndEmptyLinesDoNothing", {"", "; line 12", "   ;lda 5"}, {{0, 0}}, 0, 0, 0, 0, {}},
        LineCase{"StoreToHighRegistersIsRecordedOnly",
                 {" lda #7", " stx PMCNTL", " sta VDELAY", " sty CONSOL"},
                 {{1, 7}, {0x82, 29}, {0x81, 28}, {0x83, 31}},
                 4,
                 7,
                 0,
                 0,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same lines as a run reads them: a listing split from its bytes in chunks of every size, with
// the loads, stores and delays taken in where they stand in a chunk, and every other line handed over.
TEST_P(InterpretTest, ReadsTheSameFromAListingInChunksOfAnySize) {
    const LineCase& c = GetParam();
    // The CR LF form matters most here: with some chunk sizes the CR ends one chunk and the LF
    // starts the next, and the pair must still count as one line end. An extra empty line would
    // not show in the results, as empty lines do nothing.
    for (const std::string lineEnd : {"\n", "\r\n", "\r"}) {
        std::string listing = "line5";
        for (const std::string& line : c.lines) listing.append(lineEnd).append(line);
        // The listing is read both with and without a line end after its last line. Without one,
        // the last line is complete only when finish is called.
        for (const std::string& last : {""s, lineEnd}) {
            const std::string bytes = listing + last;
            // Sizes run from single bytes, where no instruction lies whole in a chunk, up to the
            // entire listing in one chunk. Between these, the cuts fall at every place within a
            // line.
            for (std::size_t chunk = 1; chunk <= bytes.size(); ++chunk) {
                RasterState state = freshState();
                testing::RecordingConsole console;
                const RasterListingLines lines{state, console};
                // The splitter carries an unfinished line from one feed to the next, so each chunk
                // size gets a new one, together with a new state and console. The substr call
                // shortens the last chunk where the size does not divide the listing evenly.
                text::ListingSplitter splitter;
                for (std::size_t at = 0; at < bytes.size(); at += chunk) {
                    splitter.feed(std::string_view(bytes).substr(at, chunk), lines);
                }
                splitter.finish(lines);
                const std::string where =
                    "chunks of " + std::to_string(chunk) + ", " + std::to_string(bytes.size()) + " bytes";
                EXPECT_EQ(slotsOf(state, 5, c.slots.size()), c.slots) << where;
                EXPECT_EQ(state.listing.slotCounter, c.slotCounter) << where;
                EXPECT_EQ(state.registers[kEntryA], c.a) << where;
                EXPECT_EQ(state.registers[kEntryX], c.x) << where;
                EXPECT_EQ(state.registers[kEntryY], c.y) << where;
                EXPECT_EQ(console.out, c.echoed) << where;
            }
        }
    }
}

// A line is taken in where it stands only when it is a load, store or delay that is carried out, or
// a label that starts the line, and its line end lies in the text; then it does what it does as a
// line. Any other line is left alone.
TEST(InstructionLineTest, TakesInOnlyInstructionsThatAreCarriedOutAndLabelsThatEndInTheText) {
    // The length leaves out the line end: "\tlda #$4C\nline6" gives 9, the tab and eight
    // characters, and "\tsta COLPM0\r\n" gives 11. The text after that line is never taken in
    // here, either because it is empty, because it has no line end, or because it is a comment.
    const struct {
        std::string text;
        std::size_t taken;  // the line's length, or text::kNotTakenIn
    } cases[] = {
        {"\tlda #$4C\nline6", 9},
        {"\tsta COLPM0\r\n", 11},
        {" stx  colpm1\r", 12},
        {"\tcmp byt2\x1A", 9},
        {"\tnop\n; nop\n", 4},
        {"\tnop  \n", 6},
        {"\tldy #1\n", 7},
        {"\tlda #\n", 6},
        // Whatever follows the operand belongs to the line, unless it holds the label word.
        {"\tlda #$4C ;x\n", 12},
        {"\tlda #1234\n", 10},
        {"\tsta COLPM0+1 ; colour\r\n", 22},
        {"\tnop\0\n"s, 5},
        {"\t\tLDX #$01\n", 10},
        {"\t ldy #$01 ; 1\n", 14},
        {"\t\n", text::kNotTakenIn},
        {"\t", text::kNotTakenIn},
        {"\tlin\n", text::kNotTakenIn},
        {"xlda #$01\n", text::kNotTakenIn},
        {";nop\n", text::kNotTakenIn},
        {"\tcmp 0 ; lin e\n", 14},
        {"\tsta COLPM0 ; line\n", text::kNotTakenIn},
        {"\tnop LINE\n", text::kNotTakenIn},
        // The optimiser's comments, and the label word past their first sixteen bytes or running on
        // from the operand.
        {"\tlda #$D2 ; 210 (spr=162)\r\n", 25},
        {"\tnop ; filler\r\n", 13},
        {"\tcmp byt2; on zero page so 3 cycles\r\n", 35},
        {"\tlda #$D2 ; 210 (spr=162), as on the line before\r\n", text::kNotTakenIn},
        {"\tnopline\n", text::kNotTakenIn},
        {"\tlda #linE\n", text::kNotTakenIn},
        {"\tlda #$lINE\n", text::kNotTakenIn},
        // The word straight after each form of operand, and running on from inside an operand that
        // is not "$" and two hexadecimal digits.
        {"\tlda #$4Cline\n", text::kNotTakenIn},
        {"\tlda #1line\n", text::kNotTakenIn},
        {"\tlda #12line\n", text::kNotTakenIn},
        {"\tsta COLPM0;line\n", text::kNotTakenIn},
        {"\tcmp byt2;LINE\n", text::kNotTakenIn},
        // The line end is not in the text: the line may go on in the next chunk.
        {"\tlda #$4C", text::kNotTakenIn},
        {"\tnop", text::kNotTakenIn},
        {"\tlda #$4C ;x", text::kNotTakenIn},
        // No instruction that is carried out.
        {"\tlda 5\n", text::kNotTakenIn},
        {"\tsta NOSUCH\n", text::kNotTakenIn},
        {"\tsta COLPM0line\n", text::kNotTakenIn},
        {"\tcmp #0\n", text::kNotTakenIn},
        {"line5\n", 5},
        {"LINE7\r\n", 5},
        {" line5\n", text::kNotTakenIn},
        {"line5", text::kNotTakenIn},
        {"; lda #1\n", text::kNotTakenIn},
        {"\n", text::kNotTakenIn},
        {"", text::kNotTakenIn},
    };
    // Each under a label, and before the first one, where lines that are no label do nothing.
    for (const std::string label : {"line5", ""}) {
        // The label is interpreted before the state is copied, so both copies start under the same
        // scan line. One then goes through interpretWholeLines and the other through
        // interpretRasterLine. Where nothing is taken in, the copy is left as it was, and the
        // comparisons below prove that a refused line changed no slot, register, counter or line
        // number.
        for (const auto& c : cases) {
            RasterState state = freshState();
            testing::RecordingConsole console;
            if (!label.empty()) interpretRasterLine(label, state, console);
            RasterState asLine = state;
            const std::string where = c.text + " after \"" + label + "\"";
            EXPECT_EQ(interpretWholeLines(c.text, state, console), c.taken) << where;
            if (c.taken != text::kNotTakenIn) {
                interpretRasterLine(std::string_view(c.text).substr(0, c.taken), asLine, console);
            }
            EXPECT_EQ(state.table, asLine.table) << where;
            EXPECT_EQ(state.registers, asLine.registers) << where;
            EXPECT_EQ(state.listing.slotCounter, asLine.listing.slotCounter) << where;
            EXPECT_EQ(state.listing.lineNumber, asLine.listing.lineNumber) << where;
            // One console serves both readings, so this covers them together: a line that is taken
            // in neither echoes nor warns in either of them.
            EXPECT_TRUE(console.out.empty() && console.err.empty()) << where;
        }
    }
}

// Lines taken in one after another do what the same lines do handed over one by one, and the
// taking in stops at the first line that is not taken in, at a Ctrl-Z and at a CR that ends the text.
TEST(InstructionLineTest, TakesInLinesInARowAsTheyReadOneByOne) {
    // Thirty delays are two more than the 28 slots of a scan line, so this text also checks that
    // the warning for a crowded line comes out the same in a run of lines. The text after the last
    // delay is its LF and the 11 bytes of the comment line, hence the size less 12 as the expected
    // end.
    const std::string manyNops = [] {
        std::string text = "line9\n";
        for (int i = 0; i < 30; ++i) text += "\tnop\n";
        return text + "; the rest\n";
    }();
    // In the first text the delay and its LF take 5 bytes, the load with CR LF 9, the label with
    // its CR 6 and the store 11, so the last line taken in ends at 31, and the comment stops the
    // run. In the second the Ctrl-Z at 9 stops it although another delay follows. In the fifth the
    // second delay has no line end and is left, which gives 4.
    const struct {
        std::string text;
        std::size_t taken;  // where the last line taken in ends
    } cases[] = {
        {"\tnop\n\tlda #1\r\nline7\r\tsta COLBAK\n; c\n\tnop\n", 31},
        {"\tnop\n\tnop\x1A\tnop\n", 9},
        {"\tnop\r\n\tnop\r", 10},
        {"\tnop\n\tnop\n", 9},
        {"\tnop\n\tnop", 4},
        {"\tldx #2\nline3\n\tstx COLPM0\nline4\n\tnop\n\tlda 5\n", 36},
        {manyNops, manyNops.size() - 12},
    };
    // The taking in must stop at the same place whether slots are recorded or not. Without
    // recording, the table stays empty and the thirty delays give no warning, so the comparison
    // then rests on the registers, the counter and the line number.
    for (const bool recordsSlots : {true, false}) {
        for (const std::string label : {"line5", ""}) {
            for (const auto& c : cases) {
                RasterState state = freshState();
                state.recordsSlots = recordsSlots;
                testing::RecordingConsole console;
                if (!label.empty()) interpretRasterLine(label, state, console);
                RasterState asLines = state;
                testing::RecordingConsole linesConsole;
                const std::string where = c.text + " after \"" + label + "\"";
                // This is an ASSERT because the length decides which lines the second reading
                // gets; with a wrong one, the comparisons that follow would say nothing.
                ASSERT_EQ(interpretWholeLines(c.text, state, console), c.taken) << where;
                text::ListingSplitter splitter;
                const auto oneByOne = [&](std::string_view line) { interpretRasterLine(line, asLines, linesConsole); };
                // The text is cut where the last line taken in ends, before its line end, so the
                // splitter still holds that line after feed. Only finish hands it over, and
                // without that call the second state would lack one line.
                splitter.feed(std::string_view(c.text).substr(0, c.taken), oneByOne);
                splitter.finish(oneByOne);
                EXPECT_EQ(state.table, asLines.table) << where;
                EXPECT_EQ(state.registers, asLines.registers) << where;
                EXPECT_EQ(state.listing.slotCounter, asLines.listing.slotCounter) << where;
                EXPECT_EQ(state.listing.lineNumber, asLines.listing.lineNumber) << where;
                EXPECT_EQ(console.out, linesConsole.out) << where;
                EXPECT_EQ(console.err, linesConsole.err) << where;
            }
        }
    }
}

// Every word of three letters, in capitals and in lower case, is read as a mnemonic exactly when it
// is one of the eight: then the line is carried out or ends the run, and otherwise it is echoed.
TEST(MnemonicTest, EveryThreeLetterWordIsAnInstructionExactlyWhenItIsAMnemonic) {
    // One state and one console serve all 2 * 26 * 26 * 26 = 35152 words. That works because the
    // label read before each word restarts the slots and the echoes are cleared, so nothing that a
    // word leaves behind reaches the check of the next.
    RasterState state = freshState();
    testing::RecordingConsole console;
    std::size_t found = 0;
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            for (char c = 'A'; c <= 'Z'; ++c) {
                const std::string capitals{a, b, c};
                const bool mnemonic = std::ranges::any_of(
                    kInstructions, [&](const Instruction& instruction) { return instruction.mnemonic == capitals; });
                const std::string lowerCase{static_cast<char>(a - 'A' + 'a'), static_cast<char>(b - 'A' + 'a'),
                                            static_cast<char>(c - 'A' + 'a')};
                for (const std::string& word : {capitals, lowerCase}) {
                    // The operand 0 sorts the words. It has no "#", so a load ends the run, and it
                    // names no register, so a store does too. For a compare it is a valid operand,
                    // and a delay of 2 cycles ignores it. No mnemonic is therefore echoed,
                    // whichever way its line goes.
                    const std::string line = "\t" + word + " 0";
                    interpretRasterLine("line5", state, console);
                    console.out.clear();
                    bool echoed = false;
                    try {
                        interpretRasterLine(line, state, console);
                        echoed = console.out == Lines{line};
                    } catch (const report::HandledStop&) {
                    }
                    EXPECT_EQ(echoed, !mnemonic) << line;
                    found += echoed ? 0 : 1;
                }
            }
        }
    }
    // The count is taken from the words and not from the table, so it also fails if the table held
    // a mnemonic twice or one that is not three capital letters, which the check inside the loops
    // cannot notice.
    EXPECT_EQ(found, 2 * kInstructions.size());
}

// X is loaded with 9 first, so a store that did write an entry would leave a 9 in the image. The
// whole image is compared, which also catches a write to a wrong entry.
TEST(InterpretTest, StoreToHighRegisterChangesNoEntry) {
    RasterState state = freshState();
    testing::RecordingConsole console;
    interpretAll({"line0", " ldx #9", " stx PMCNTL", " stx VDELAY", " stx CONSOL"}, state, console);
    RegisterImage expected{};
    expected[kEntryX] = 9;
    EXPECT_EQ(state.registers, expected);
}

// The lines are chosen so that each would show if it were read: under a label from 0 up, the jump
// would be echoed, and "\tlda 5" and the store to WSYNC would end the run. A negative label is
// still stored as the line number, and it puts the listing back into the state in which lines are
// ignored.
TEST(InterpretTest, LinesBeforeTheFirstLabelAndUnderNegativeLabelsAreIgnored) {
    RasterState state = freshState();
    testing::RecordingConsole console;
    interpretAll({"\tlda #5", "\tjmp loop", "\tlda 5", "line-1", "\tsta COLBAK", "\tsta WSYNC"}, state, console);
    EXPECT_EQ(state.registers, RegisterImage{});
    EXPECT_TRUE(console.out.empty());
    EXPECT_EQ(state.listing.lineNumber, -1);
}

TEST(InterpretTest, RepeatedLabelRefillsFromSlotZeroAndKeepsTheRest) {
    RasterState state = freshState();
    testing::RecordingConsole console;
    interpretAll({"line3", " lda #1", " lda #2", " lda #3", "line4", " nop", "LINE 3", " ldx #9"}, state, console);
    EXPECT_EQ(slotsOf(state, 3, 4), (Slots{{2, 9}, {1, 2}, {1, 3}, {0, 0}}));
    EXPECT_EQ(slotsOf(state, 4, 2), (Slots{{0, 2}, {0, 0}}));
}

// The label word may stand anywhere in the line, but the number is always the text after the first
// four characters, up to a NUL if there is one. In "abcd7\0 ; the word line later" that text is
// "7". The longer lines put the word behind 40 or 70 other characters, where a search that gives
// up early would miss it.
TEST(InterpretTest, LabelTakesItsNumberFromColumn5AndRestartsTheSlots) {
    const struct {
        std::string line;
        std::int32_t number;
    } cases[] = {
        {"line12", 12},
        {"LINE 7", 7},
        {"Line$0C", 12},
        {"line-1", -1},
        {"abcd7\0 ; the word line later"s, 7},
        {"abcd7\0"s + std::string(40, 'l') + "LiNe", 7},
        {"abcd8\0"s + std::string(70, 'x') + "lInE" + "yy", 8},
    };
    for (const auto& c : cases) {
        RasterState state = freshState();
        testing::RecordingConsole console;
        // A delay is read first so that the counter stands at 1; otherwise a label that did not
        // restart it would go unnoticed.
        interpretAll({"line0", " nop"}, state, console);
        interpretRasterLine(c.line, state, console);
        EXPECT_EQ(state.listing.lineNumber, c.number) << c.line;
        EXPECT_EQ(state.listing.slotCounter, 0) << c.line;
    }
}

// The character reported is the first one after the three letters that is not a blank, so "\tldax
// #1" reports the x and not the "#". Where the line ends first, a NUL is reported, which is why
// that expected text needs the s suffix: a plain literal would lose it. The second line of the
// report is the listing line as read.
TEST(InterpretTest, LoadWithoutHashEndsTheRunWithItsCharacterAndTheLine) {
    const struct {
        std::string line;
        std::string first;
    } cases[] = {
        {"\tlda 5", "Error 5"},
        {"\tldax #1", "Error x"},
        {"\tlda", "Error \0"s},
        {"\tLDY   ;", "Error ;"},
    };
    for (const auto& c : cases) {
        RasterState state = freshState();
        testing::RecordingConsole console;
        interpretRasterLine("line0", state, console);
        try {
            interpretRasterLine(c.line, state, console);
            ADD_FAILURE() << c.line;
        } catch (const report::HandledStop& stop) {
            EXPECT_EQ(stop.lines(), (Lines{c.first, c.line}));
        }
        // The stop comes before anything is recorded: the counter has not moved and slot 0 is
        // still empty.
        EXPECT_EQ(state.listing.slotCounter, 0) << c.line;
        EXPECT_EQ(state.table[0][0].code, 0) << c.line;
    }
}

// The name is reported in capitals and ends at the first character that cannot belong to it, so
// "colBak1234;x" gives COLBAK1234. An operand that starts with "$", or none at all, gives an empty
// name. The load before the store uses one slot, so a counter of 1 afterwards shows that the
// failed store took none.
TEST(InterpretTest, StoreToUnknownRegisterEndsTheRunBeforeRecording) {
    const struct {
        std::string line;
        std::string name;
    } cases[] = {{"\tsta wsync", "WSYNC"},     {"\tsta $D01A", ""},
                 {"\tstx COLBAK1", "COLBAK1"}, {"\tsty colBak1234;x", "COLBAK1234"},
                 {"\tsta Hposp0x", "HPOSP0X"}, {"\tsty", ""}};
    for (const auto& c : cases) {
        RasterState state = freshState();
        testing::RecordingConsole console;
        interpretAll({"line0", " lda #4"}, state, console);
        try {
            interpretRasterLine(c.line, state, console);
            ADD_FAILURE() << c.line;
        } catch (const report::HandledStop& stop) {
            EXPECT_EQ(stop.lines(), (Lines{"Error", c.name}));
        }
        EXPECT_EQ(state.listing.slotCounter, 1) << c.line;
    }
}

// The label word is looked for before the line is read as an instruction, so a store with "line"
// in its comment is a label too. Its number text is whatever follows the first four characters:
// for "\tline5" these are the tab and "lin", which leaves "e5". A blank or colon after the digits
// also makes the text invalid.
TEST(InterpretTest, LabelThatDoesNotConvertIsAnUnhandledConvertError) {
    const struct {
        std::string line;
        std::string message;
    } cases[] = {
        {"line12 ", "\"12 \" is an invalid integer"},
        {"line12:", "\"12:\" is an invalid integer"},
        {"line", "\"\" is an invalid integer"},
        {"\tline5", "\"e5\" is an invalid integer"},
        {"\tsta COLPM0 ; line colour", "\" COLPM0 ; line colour\" is an invalid integer"},
        // Instructions that read whole but for the label word written straight after them.
        {"\tsta COLPM0line", "\" COLPM0line\" is an invalid integer"},
        {"\tsta COLPM0 line", "\" COLPM0 line\" is an invalid integer"},
        {"\tstaLINE", "\"LINE\" is an invalid integer"},
        {"\tlda #$4Cline", "\" #$4Cline\" is an invalid integer"},
        {"\tnopLine", "\"Line\" is an invalid integer"},
        {"\tcmp byt2line", "\" byt2line\" is an invalid integer"},
        {"\tcmp 0 line", "\" 0 line\" is an invalid integer"},
    };
    for (const auto& c : cases) {
        RasterState state = freshState();
        testing::RecordingConsole console;
        // A now holds 3, so a store to COLPM0 that was carried out by mistake would leave 3 in the
        // register and not the 0 checked at the end.
        interpretAll({"line0", " lda #3"}, state, console);
        try {
            interpretRasterLine(c.line, state, console);
            ADD_FAILURE() << c.line;
        } catch (const report::UnhandledError& error) {
            EXPECT_EQ(error.kind(), "EConvertError");
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(state.registers[kColPm0], 0) << "the store was not carried out";
    }
}

// The line numbers that a listing's labels give, label by label.
std::vector<std::int32_t> lineNumbersOf(const Lines& labels, RasterState& state) {
    testing::RecordingConsole console;
    std::vector<std::int32_t> numbers;
    for (const std::string& label : labels) {
        interpretRasterLine(label, state, console);
        numbers.push_back(state.listing.lineNumber);
    }
    return numbers;
}

TEST(LabelNumberingTest, ALabelWithALetterMakesTheListingHexadecimalAndOneOf10OrMoreDecimal) {
    const struct {
        Lines labels;
        std::vector<std::int32_t> numbers;
    } cases[] = {
        {{"line5", "lineA", "line10"}, {5, 10, 16}},
        {{"line09", "linea", "line10"}, {9, 10, 16}},
        {{"LINEff", "line11"}, {255, 17}},
        {{"line1F", "line 12"}, {31, 12}},
        {{"line1F", "line$10"}, {31, 16}},
        {{"line0A", "lineEF", "Line00EF"}, {10, 239, 239}},
        {{"line10", "line11", "line239"}, {10, 11, 239}},
        {{"line9", "line010", "line$1F"}, {9, 10, 31}},
        {{"line0", "line1", "line9"}, {0, 1, 9}},
        // Labels outside the optimiser's form decide nothing and read as written.
        {{"line 12", "LINE$0C", "line-1", "lineA"}, {12, 12, -1, 10}},
        {{"lineFFFFFFFF", "line7FFFFFFF"}, {-1, 0x7FFFFFFF}},
        {{"lineA", "lineFFFFFFFF", "line0000000a", "LINE80000000"}, {10, -1, 10, INT32_MIN}},
        {{"lineA", "line" + std::string(253, '0') + "1"}, {10, 1}},  // 254 digits and the "$"
    };
    for (const auto& c : cases) {
        RasterState state = freshState();
        EXPECT_EQ(lineNumbersOf(c.labels, state), c.numbers) << c.labels.front() << " ... " << c.labels.back();
    }
}

// The choice of numbering is final: after "line10" a letter no longer converts. "\tlineA" does not
// begin with the label word, so its text "eA" decides nothing and fails as a decimal number. In a
// hexadecimal listing nine significant digits are too many for 32 bits, and so are 255 digits even
// if all are zeros. The message shows the text without the "$" used for converting it.
TEST(LabelNumberingTest, LabelsThatDoNotConvertInTheirListingsNumberingEndTheRunWithTheTextAsWritten) {
    const struct {
        Lines labels;  // all but the last convert
        std::string message;
    } cases[] = {
        {{"line10", "lineA"}, "\"A\" is an invalid integer"},
        {{"line5", "\tlineA"}, "\"eA\" is an invalid integer"},
        {{"lineA", "line123456789"}, "\"123456789\" is an invalid integer"},
        {{"lineA", "line" + std::string(255, '0')}, "\"" + std::string(255, '0') + "\" is an invalid integer"},
        {{"lineA", "line1G"}, "\"1G\" is an invalid integer"},
        {{"line99", "line" + std::string(12, '9')}, "\"" + std::string(12, '9') + "\" is an invalid integer"},
    };
    for (const auto& c : cases) {
        RasterState state = freshState();
        // The labels before the last one only bring the state into its numbering. They are read
        // outside the try block, so one that failed to convert would fail the test and not pass as
        // the expected error.
        const Lines converting(c.labels.begin(), c.labels.end() - 1);
        lineNumbersOf(converting, state);
        testing::RecordingConsole console;
        try {
            interpretRasterLine(c.labels.back(), state, console);
            ADD_FAILURE() << c.labels.back();
        } catch (const report::UnhandledError& error) {
            EXPECT_EQ(error.kind(), "EConvertError");
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(LostSlotTest, SlotsPastThe28thAreDroppedButTheirEffectsStayAndOneWarningIsGiven) {
    RasterState state = freshState();
    testing::RecordingConsole console;
    interpretRasterLine("line7", state, console);
    for (int i = 0; i < 28; ++i) interpretRasterLine(" nop", state, console);
    interpretAll({" lda #9", " sta COLBAK", "line8", " ldx #1", "line7"}, state, console);
    for (int i = 0; i < 30; ++i) interpretRasterLine(" ldy #2", state, console);
    EXPECT_EQ(state.table[7][27], (InstructionSlot{3, 2}));
    EXPECT_EQ(state.table[8][0], (InstructionSlot{2, 1}));
    EXPECT_EQ(state.registers[kColBak], 9);
    EXPECT_EQ(state.registers[kEntryA], 9);
    EXPECT_EQ(state.listing.slotCounter, 30);
    EXPECT_EQ(console.err, (Lines{"Warning: scan line 7 has more than 28 instructions; the rest are left out"}));
}

TEST(LostSlotTest, LinesPastTheTableAreDroppedButTheirEffectsStay) {
    RasterState state = freshState();
    testing::RecordingConsole console;
    interpretAll({"line240", " lda #6", " sta COLOR0", "line$7FFFFFFF", " nop", "line240", " nop", "line239", " nop"},
                 state, console);
    EXPECT_EQ(state.registers[kColor0], 6);
    EXPECT_EQ(state.table[239][0], (InstructionSlot{0, 2}));
    EXPECT_EQ(console.err,
              (Lines{"Warning: scan line 240 is past the last scan line 239; its instructions are left out",
                     "Warning: scan line 2147483647 is past the last scan line 239; its instructions are "
                     "left out"}));
}

// Two delays under each label show that one scan line is named once, however many of its
// instructions are lost. With 240 to 249 the ten names are used up; 1000 brings the closing line,
// and 1001 and 241 bring nothing.
TEST(LostSlotTest, PastEndWarningsNameTheFirstTenScanLinesThenCloseWithOneLine) {
    RasterState state = freshState();
    testing::RecordingConsole console;
    Lines expected;
    for (int line = 240; line < 250; ++line) {
        interpretAll({"line" + std::to_string(line), " nop", " nop"}, state, console);
        expected.push_back("Warning: scan line " + std::to_string(line) +
                           " is past the last scan line 239; its instructions are left out");
    }
    // A repeated one is not named again; the eleventh distinct one closes the warnings; neither a
    // new one nor one named before is warned about after that.
    interpretAll({"line240", " nop", "line1000", " nop", "line1001", " nop", "line241", " nop"}, state, console);
    expected.emplace_back(
        "Warning: more scan lines past the last scan line 239 are left out; only the first 10 are named");
    // Crowded scan lines inside the table are still warned about.
    interpretRasterLine("line3", state, console);
    // The 29th delay is the first without a slot. Its warning still comes, so the limit of ten
    // does not count or silence the warnings for crowded lines.
    for (int i = 0; i < 29; ++i) interpretRasterLine(" nop", state, console);
    expected.emplace_back("Warning: scan line 3 has more than 28 instructions; the rest are left out");
    EXPECT_EQ(console.err, expected);
}

TEST(LostSlotTest, APassThatRecordsNoSlotsKeepsTheTableAndWarnsOfNothing) {
    RasterState state;
    state.table[0][0] = {0x81, 26};
    state.recordsSlots = false;
    state.listing = {0, 0};
    testing::RecordingConsole console;
    for (int i = 0; i < 40; ++i) interpretRasterLine(" lda #1", state, console);
    interpretAll({" sta COLBAK", "line300", " nop"}, state, console);
    EXPECT_TRUE(console.err.empty());
    InstructionTable expected{};
    expected[0][0] = {0x81, 26};
    EXPECT_EQ(state.table, expected);
    EXPECT_EQ(state.registers[kColBak], 1) << "its effects still count";
    EXPECT_EQ(state.listing.lineNumber, 300);
    // The counter advances even when nothing is recorded: the label restarted it and the one delay
    // made it 1.
    EXPECT_EQ(state.listing.slotCounter, 1);
}

// In row 0 the last store is in slot 2, so the delay in slot 1 stays and those in slots 3 and 4
// are cleared. Row 1 has only delays and becomes empty. Row 2 ends with a store in its last slot,
// so its 27 delays all count as lying before it and nothing changes.
TEST(TrimTest, ClearsDelaysAfterTheLastLoadOrStoreOnly) {
    InstructionTable table{};
    table[0] = {{{1, 1}, {0, 2}, {0x81, 26}, {0, 2}, {0, 3}}};
    table[1] = {{{0, 2}, {0, 3}, {0, 2}}};
    table[2].fill({0, 2});
    table[2][27] = {0x83, 5};
    const ScanLineSlots untouched = table[2];
    trimTrailingDelays(table);
    EXPECT_EQ(Slots(table[0].begin(), table[0].begin() + 6),
              (Slots{{1, 1}, {0, 2}, {0x81, 26}, {0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(table[1], ScanLineSlots{});
    EXPECT_EQ(table[2], untouched);
}

// Wherever the last load or store stands, the delays up to it stay and those after it go.
TEST(TrimTest, KeepsEverySlotUpToTheLastLoadOrStoreWhereverItStands) {
    for (std::size_t last = 0; last < kSlotsPerLine; ++last) {
        InstructionTable table{};
        // The row moves along with the slot, so the trim is tried on different rows as well; the
        // modulo keeps the index inside the table. This is a reference, so the trim changes what
        // it shows.
        ScanLineSlots& line = table[last % kScanLines];
        line.fill({0, 3});
        // The operand is 0 on purpose: a slot counts as a load by its code alone, and a trim that
        // looked at the operand would clear it.
        line[last] = {kCodeLdy, 0};
        if (last > 0) line[last - 1] = {kCodeSta, 7};
        // The copy has to be taken before the trim, since line refers to the table itself.
        // Clearing everything behind the last code gives the expected row; for the last slot that
        // range is empty and the row stays whole.
        ScanLineSlots expected = line;
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(last) + 1, expected.end(), InstructionSlot{});
        trimTrailingDelays(table);
        EXPECT_EQ(line, expected) << "last code in slot " << last;
    }
}

}  // namespace
}  // namespace mchpack::raster
