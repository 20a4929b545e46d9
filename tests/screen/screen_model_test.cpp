// The screen model on tiny pictures whose pixels are worked out by hand.
#include "screen/screen_model.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "output/combined_file.h"
#include "support/program_slots.h"

namespace mchpack::screen {
namespace {

using raster::InstructionSlot;

constexpr std::uint8_t kHposP0 = 0;
constexpr std::uint8_t kColPm0 = 18;
constexpr std::uint8_t kColor0 = 22;
constexpr std::uint8_t kColBak = 26;

using testing::delay;
using testing::lda;
using testing::ldx;
using testing::program;
using testing::sta;
using testing::stx;

// Delays that take exactly `cycles` processor cycles (never 1), in as few slots as it can.
std::vector<InstructionSlot> delays(int cycles) {
    std::vector<InstructionSlot> slots;
    for (; cycles >= 3 && cycles != 4; cycles -= 3) slots.push_back(delay(3));
    for (; cycles > 0; cycles -= 2) slots.push_back(delay(2));
    return slots;
}

// A picture of background only: COLBAK $10, the bitmap all 0, the players empty and far left.
Picture background() {
    Picture picture;
    picture.registers[kColBak] = 0x10;
    return picture;
}

std::vector<int> pixelsOf(const Screen& screen, int y, std::uint8_t colour) {
    std::vector<int> xs;
    for (int x = 0; x < kPictureWidth; ++x) {
        if (screen.at(x, y) == colour) xs.push_back(x);
    }
    return xs;
}

std::vector<int> range(int first, int last) {
    std::vector<int> xs;
    for (int x = first; x <= last; ++x) xs.push_back(x);
    return xs;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first pixel that a store changes, by the cycle it starts at: cycle c runs in the c-th slot
// of the scan line that the chip leaves free (7-19, the odd slots from 21 but the refresh slots
// 25, 29 ... 57, then 99-112) and stands at pixel 2 * (slot - 24); it acts on the pixels right of that.
struct StoreCase {
    int cycle;
    int slot;        // worked out from the slot map above, not from the code
    int firstPixel;  // kPictureWidth: the store changes nothing on its own line
};

class StoreTimingTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreTimingTest, AStoreChangesThePixelsRightOfItsSlot) {
    const StoreCase test = GetParam();
    Picture picture = background();
    std::vector<InstructionSlot> slots = delays(test.cycle);
    slots.push_back(sta(kColBak));  // A is 0 at the frame's start
    program(picture, 0, slots);
    const Screen screen = drawScreen(picture);
    EXPECT_EQ(pixelsOf(screen, 0, 0x10), range(0, test.firstPixel - 1)) << "slot " << test.slot;
    EXPECT_EQ(pixelsOf(screen, 0, 0x00), range(test.firstPixel, kPictureWidth - 1)) << "slot " << test.slot;
    EXPECT_EQ(pixelsOf(screen, 1, 0x00), range(0, kPictureWidth - 1)) << "the store holds on the next line";
}

// Every start cycle that instructions can reach (none takes 1 cycle, so a store cannot start at 1).
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cycles, StoreTimingTest, ::testing::Values(
    StoreCase{0, 7, 0}, StoreCase{2, 9, 0}, StoreCase{3, 10, 0}, StoreCase{4, 11, 0}, StoreCase{5, 12, 0},
    StoreCase{6, 13, 0}, StoreCase{7, 14, 0}, StoreCase{8, 15, 0}, StoreCase{9, 16, 0}, StoreCase{10, 17, 0},
    StoreCase{11, 18, 0}, StoreCase{12, 19, 0}, StoreCase{13, 21, 0},
    StoreCase{14, 23, 0},  // offset -2: it acts before pixel 0
    StoreCase{15, 27, 7},  // slot 25 is the first refresh
    StoreCase{16, 31, 15}, StoreCase{17, 35, 23}, StoreCase{18, 39, 31}, StoreCase{19, 43, 39},
    StoreCase{20, 47, 47}, StoreCase{21, 51, 55}, StoreCase{22, 55, 63},
    StoreCase{23, 59, 71},  // slot 57 is the last refresh
    StoreCase{24, 61, 75}, StoreCase{25, 63, 79}, StoreCase{26, 65, 83}, StoreCase{27, 67, 87},
    StoreCase{28, 69, 91}, StoreCase{29, 71, 95}, StoreCase{30, 73, 99}, StoreCase{31, 75, 103},
    StoreCase{32, 77, 107}, StoreCase{33, 79, 111}, StoreCase{34, 81, 115}, StoreCase{35, 83, 119},
    StoreCase{36, 85, 123}, StoreCase{37, 87, 127}, StoreCase{38, 89, 131}, StoreCase{39, 91, 135},
    StoreCase{40, 93, 139}, StoreCase{41, 95, 143}, StoreCase{42, 97, 147},
    StoreCase{43, 99, 151},  // slot 98 is the last playfield fetch: every slot is free from here on
    StoreCase{44, 100, 153}, StoreCase{45, 101, 155}, StoreCase{46, 102, 157},
    StoreCase{47, 103, 159},  // the last pixel alone
    StoreCase{48, 104, 160}, StoreCase{49, 105, 160}, StoreCase{50, 106, 160}, StoreCase{51, 107, 160},
    StoreCase{52, 108, 160}, StoreCase{53, 109, 160}, StoreCase{54, 110, 160}, StoreCase{55, 111, 160},
    StoreCase{56, 112, 160}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return "Cycle" + std::to_string(info.param.cycle); });
// clang-format on

TEST(ScreenModelTest, EachFreeCycleStandsWhereTheSlotMapPutsIt) {
    // The same slot map, counted by hand at its edges.
    EXPECT_EQ(kCycleOffsets[0], 2 * (7 - 24));
    EXPECT_EQ(kCycleOffsets[13], 2 * (21 - 24));
    EXPECT_EQ(kCycleOffsets[42], 2 * (97 - 24));
    EXPECT_EQ(kCycleOffsets[43], 2 * (99 - 24));
    EXPECT_EQ(kCycleOffsets[56], 2 * (112 - 24));
}

TEST(ScreenModelTest, RegistersAndProcessorCarryOverFromLineToLine) {
    Picture picture = background();
    // Line 0 loads A and X and stores X only after its last pixel; line 1 stores A at once.
    std::vector<InstructionSlot> line0{lda(0x22), ldx(0x44)};
    const std::vector<InstructionSlot> pad = delays(50 - 4);
    line0.insert(line0.end(), pad.begin(), pad.end());
    line0.push_back(stx(kColBak));
    program(picture, 0, line0);
    program(picture, 1, {delays(4)[0], delays(4)[1], sta(kColBak)});  // cycle 4: before pixel 0
    const Screen screen = drawScreen(picture);
    EXPECT_EQ(pixelsOf(screen, 0, 0x10), range(0, 159)) << "cycle 50 acts after the last pixel";
    EXPECT_EQ(pixelsOf(screen, 1, 0x22), range(0, 159)) << "A kept its value from line 0";
    EXPECT_EQ(pixelsOf(screen, 2, 0x22), range(0, 159));
}

TEST(ScreenModelTest, TheFrameStartsWithTheRegisterBlockAndTheProcessorAtZero) {
    Picture picture = background();
    picture.registers[raster::kEntryA] = 0x66;  // the converter's A, X and Y do not reach the model
    program(picture, 3, {sta(kColBak)});
    const Screen screen = drawScreen(picture);
    EXPECT_EQ(pixelsOf(screen, 2, 0x10), range(0, 159));
    EXPECT_EQ(pixelsOf(screen, 3, 0x00), range(0, 159));
}

TEST(ScreenModelTest, BitmapValuesPickTheirColourRegisterLeftmostPixelInTheTopBits) {
    Picture picture = background();
    picture.registers[kColor0] = 0x20;
    picture.registers[kColor0 + 1] = 0x30;
    picture.registers[kColor0 + 2] = 0x40;
    picture.registers[kColor0 + 3] = 0x50;  // COLOR3 shows nowhere
    picture.bitmap[0] = 0x1B;               // 00 01 10 11
    picture.bitmap[40 * 7 + 39] = 0xE4;     // 11 10 01 00, scan line 7's last byte
    const Screen screen = drawScreen(picture);
    EXPECT_EQ((std::vector<int>{screen.at(0, 0), screen.at(1, 0), screen.at(2, 0), screen.at(3, 0)}),
              (std::vector<int>{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ((std::vector<int>{screen.at(156, 7), screen.at(157, 7), screen.at(158, 7), screen.at(159, 7)}),
              (std::vector<int>{0x40, 0x30, 0x20, 0x10}));
}

// Player n's row byte for scan line y is byte 256 * (n + 1) + y of the player/missile block.
void setRow(Picture& picture, int player, int y, std::uint8_t row) {
    picture.pmg[std::size_t{256} * static_cast<std::size_t>(player + 1) + static_cast<std::size_t>(y)] = row;
}

TEST(PlayerTest, ACopyIsThirtyTwoPixelsWideBitSevenLeftmost) {
    Picture picture = background();
    picture.registers[kColPm0] = 0x80;
    picture.registers[kHposP0] = 48 + 40;  // starts at x = 40, too far from 0 to count as a restart
    setRow(picture, 0, 5, 0x81);
    setRow(picture, 0, 6, 0x40);
    setRow(picture, 0, 7, 0xFF);
    const Screen screen = drawScreen(picture);
    EXPECT_EQ(pixelsOf(screen, 5, 0x80), joined(range(40, 43), range(68, 71)));
    EXPECT_EQ(pixelsOf(screen, 6, 0x80), range(44, 47));
    EXPECT_EQ(pixelsOf(screen, 7, 0x80), range(40, 71));
    EXPECT_EQ(pixelsOf(screen, 4, 0x80), std::vector<int>{}) << "a zero row byte shows nothing";
}

TEST(PlayerTest, EachPlayerReadsItsOwnPageAndColour) {
    Picture picture = background();
    for (int n = 0; n < 4; ++n) {
        picture.registers[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(48 + 40 * n);  // x = 0, 40, 80, 120
        picture.registers[kColPm0 + static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(0x82 + 0x10 * n);
        setRow(picture, n, 9, 0xF0);  // the left 16 pixels of each copy
    }
    const Screen screen = drawScreen(picture);
    EXPECT_EQ(pixelsOf(screen, 9, 0x82), range(0, 15));
    EXPECT_EQ(pixelsOf(screen, 9, 0x92), range(40, 55));
    EXPECT_EQ(pixelsOf(screen, 9, 0xA2), range(80, 95));
    EXPECT_EQ(pixelsOf(screen, 9, 0xB2), range(120, 135));
    EXPECT_EQ(pixelsOf(screen, 8, 0x10), range(0, 159));
}

TEST(PlayerTest, ACopyStartsLeftOfThePictureAndShowsItsRightPart) {
    Picture picture = background();
    picture.registers[kColPm0] = 0x80;
    picture.registers[kHposP0] = 48 - 20;  // x = -20
    setRow(picture, 0, 0, 0xFF);
    EXPECT_EQ(pixelsOf(drawScreen(picture), 0, 0x80), range(0, 11));
}

TEST(PlayerTest, ARestartWithinThirtyTwoPixelsAlsoShowsTheCopyBefore) {
    Picture picture = background();
    picture.registers[kColPm0] = 0x80;
    picture.registers[kHposP0] = 48 + 40;  // x = 40
    setRow(picture, 0, 0, 0x20);           // bit 5: offsets 8-11
    setRow(picture, 0, 1, 0x20);
    // On line 0 a store at cycle 20 (slot 47, pixel 46) moves the player to x = 48 before the
    // model reaches x = 48, so it starts again 8 pixels after its start at 40. Line 1 stores it
    // back before its first pixel.
    std::vector<InstructionSlot> line0{lda(48 + 48)};
    const std::vector<InstructionSlot> pad = delays(18);
    line0.insert(line0.end(), pad.begin(), pad.end());
    line0.push_back(sta(kHposP0));
    program(picture, 0, line0);
    program(picture, 1, {lda(48 + 40), sta(kHposP0)});
    const Screen screen = drawScreen(picture);
    // The new copy's offsets 0-3 show the old copy's offsets 8-11, and its own 8-11 follow.
    EXPECT_EQ(pixelsOf(screen, 0, 0x80), joined(range(48, 51), range(56, 59)));
    EXPECT_EQ(pixelsOf(screen, 1, 0x80), range(48, 51));
}

TEST(PlayerTest, RestartsAreCountedInPositionUnitsFromZeroAtEachLinesStart) {
    // Row byte $BB, 1011 1011: offsets 0-3, 8-19 and 24-31 are set.
    Picture picture = background();
    picture.registers[kColBak] = 0x00;
    picture.registers[kColPm0] = 0x80;
    picture.registers[kHposP0] = 75;  // x = 27: 75 units after the line's 0, too far to carry anything
    setRow(picture, 0, 0, 0xBB);
    setRow(picture, 0, 1, 0xBB);
    // Line 1 moves the player 10 units on with a store at cycle 18 (slot 39, pixel 30): the copy at
    // 27 runs to x = 36, then a copy starts at 37 whose offset k also shows the bit for k + 10.
    std::vector<InstructionSlot> line1{lda(85)};
    const std::vector<InstructionSlot> pad = delays(16);
    line1.insert(line1.end(), pad.begin(), pad.end());
    line1.push_back(sta(kHposP0));
    program(picture, 1, line1);
    const Screen screen = drawScreen(picture);
    EXPECT_EQ(pixelsOf(screen, 0, 0x00),
              joined(range(0, 26), joined(range(31, 34), joined(range(47, 50), range(59, 159)))))
        << "x = 31, offset 4, shows COLBAK: bit 6 is clear";
    // The second copy: offsets 4-7 (x = 41-44) and 20-21 (57-58) show bits 14-17 and 30-31; offsets
    // 22-23 (59-60) have no bit 32-33 to show.
    EXPECT_EQ(pixelsOf(screen, 1, 0x80), joined(range(27, 30), joined(range(35, 58), range(61, 68))));
}

TEST(PlayerTest, ThePlayfieldHidesPlayersAndTheLowerPlayerWins) {
    Picture picture = background();
    picture.registers[kColor0] = 0x20;
    picture.registers[0] = 48 + 40;  // players 0 and 1 at x = 40
    picture.registers[1] = 48 + 40;
    picture.registers[kColPm0] = 0x80;
    picture.registers[kColPm0 + 1] = 0x90;
    setRow(picture, 0, 0, 0xF0);  // player 0: 40-55
    setRow(picture, 1, 0, 0xFF);  // player 1: 40-71
    picture.bitmap[10] = 0x10;    // 00 01 00 00: pixel 41 is COLOR0
    const Screen screen = drawScreen(picture);
    EXPECT_EQ(pixelsOf(screen, 0, 0x20), std::vector<int>{41});
    EXPECT_EQ(pixelsOf(screen, 0, 0x80), joined(std::vector<int>{40}, range(42, 55)));
    EXPECT_EQ(pixelsOf(screen, 0, 0x90), range(56, 71));
    // Each pixel says which register it shows, also where two registers hold the same value.
    EXPECT_EQ(screen.sourceAt(41, 0), ColourSource::Color0);
    EXPECT_EQ(screen.sourceAt(40, 0), ColourSource::Player0);
    EXPECT_EQ(screen.sourceAt(56, 0), ColourSource::Player1);
    EXPECT_EQ(screen.sourceAt(72, 0), ColourSource::Colbak);
    EXPECT_EQ(screen.sourceAt(0, 1), ColourSource::Colbak);
}

TEST(ScreenModelTest, OverlongLinesRunTheirRestAfterTheLastPixelAndAreNamedTenAtMost) {
    Picture picture = background();
    // 20 delays of 3 cycles, then a store at cycle 60: past the 57 free cycles.
    std::vector<InstructionSlot> slots(20, delay(3));
    slots.push_back(sta(kColBak));
    for (int line = 0; line < 12; ++line) program(picture, 2 * line, slots);
    program(picture, 101, std::vector<InstructionSlot>(19, delay(3)));  // 57 cycles exactly: not overlong
    const Screen screen = drawScreen(picture);
    EXPECT_EQ(pixelsOf(screen, 0, 0x10), range(0, 159));
    EXPECT_EQ(pixelsOf(screen, 1, 0x00), range(0, 159));
    EXPECT_EQ(screen.overlongLines, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}));
    const std::vector<std::string> warnings = overlongWarnings(screen);
    ASSERT_EQ(warnings.size(), 11U);
    EXPECT_EQ(warnings[0],
              "Warning: scan line 0 takes more than 57 processor cycles; the preview runs its last instructions "
              "after the line's last pixel");
    EXPECT_EQ(warnings[9].substr(0, 23), "Warning: scan line 18 t");
    EXPECT_EQ(warnings[10], "Warning: more scan lines take more than 57 processor cycles; only the first 10 are named");
}

TEST(PictureOfTest, TakesEveryPartFromItsBlockOfTheFile) {
    raster::RegisterImage registers{};
    for (std::size_t i = 0; i < registers.size(); ++i) registers[i] = static_cast<std::uint8_t>(0xA0 + i);
    pmg::PmgStream pmg{};
    for (std::size_t i = 0; i < pmg.size(); ++i) pmg[i] = static_cast<std::uint8_t>(i * 3);
    raster::InstructionTable table{};
    table[0][0] = lda(0x12);
    table[239][27] = sta(kColBak);
    std::vector<std::uint8_t> bitmap(9600);
    for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<std::uint8_t>(i * 7 + 1);

    const output::CombinedFile file = output::layOutCombinedFile({registers, pmg, table}, bitmap);
    const Picture picture = pictureOf(file);
    EXPECT_EQ(picture.registers, registers);
    EXPECT_TRUE(std::equal(picture.pmg.begin(), picture.pmg.end(), pmg.begin() + 8)) << "stream bytes 8 to 1287";
    EXPECT_EQ(picture.program, table);
    EXPECT_TRUE(std::equal(picture.bitmap.begin(), picture.bitmap.end(), bitmap.begin()));
}

}  // namespace
}  // namespace mchpack::screen
