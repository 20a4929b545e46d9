// The kernel's lines: made up to 57 cycles, run back through the model as the pictures they come
// from, and the lines that cannot be shown so named.
#include "executable/kernel.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/kernel_drawing.h"
#include "support/program_slots.h"

namespace mchpack::executable {
namespace {

using raster::InstructionSlot;

using testing::lda;
using testing::ldx;
using testing::program;
using testing::sta;
using testing::stx;
InstructionSlot nop() {
    return testing::delay(raster::kCyclesNop);
}
InstructionSlot compare() {
    return testing::delay(raster::kCyclesCmp);
}

constexpr std::uint8_t kHposP0 = 0;
constexpr std::uint8_t kSizeP0 = 8;
constexpr std::uint8_t kColPm0 = 18;
constexpr std::uint8_t kColor0 = 22;
constexpr std::uint8_t kColor1 = 23;
constexpr std::uint8_t kColBak = 26;

// A picture with something on every scan line: colours changed on many cycles, players moved,
// over a bitmap of all four values and players of stripes.
screen::Picture busyPicture() {
    screen::Picture picture;
    for (std::size_t i = 0; i < picture.bitmap.size(); ++i) picture.bitmap[i] = static_cast<std::uint8_t>(i * 37 % 251);
    for (std::size_t i = 256; i < picture.pmg.size(); ++i) picture.pmg[i] = static_cast<std::uint8_t>(i * 11 % 256);
    picture.registers[kHposP0] = 90;
    for (int y = 0; y < 240; ++y) {
        std::vector<InstructionSlot> slots{lda(static_cast<std::uint8_t>(y * 2))};
        for (int k = 0; k < y % 9; ++k) slots.push_back(k % 2 == 0 ? nop() : compare());
        slots.insert(slots.end(), {sta(kColBak), ldx(static_cast<std::uint8_t>(60 + y % 90)), stx(kHposP0),
                                   sta(kColor1), lda(static_cast<std::uint8_t>(y)), sta(kColPm0)});
        program(picture, y, slots);
    }
    return picture;
}

TEST(KernelTest, EveryLineTakesFiftySevenCyclesAndShowsThePicture) {
    const screen::Picture picture = busyPicture();
    ValueCells cells;
    const Kernel kernel = planKernel(picture, cells);
    EXPECT_TRUE(kernel.problems.empty());
    const screen::Screen model = screen::drawScreen(picture);
    const auto drawn = testing::drawnFromKernel(picture, kernel, cells);
    ASSERT_NE(drawn, nullptr) << "a line of other instructions, or not of 57 cycles";
    EXPECT_EQ(drawn->colours, model.colours);
}

TEST(KernelTest, StoresTheModelDoesNotDrawGoToHitclrInTheSameCycles) {
    EXPECT_EQ(storeAddress(kColBak), 0xD01A);
    EXPECT_EQ(storeAddress(kHposP0), 0xD000);
    EXPECT_EQ(storeAddress(25), 0xD019);  // COLOR3: only the border's missiles show it
    for (const std::uint8_t changesWhatShows : {std::uint8_t{4}, kSizeP0, std::uint8_t{13}, std::uint8_t{17},
                                                std::uint8_t{27}, std::uint8_t{29}, std::uint8_t{31}}) {
        EXPECT_EQ(storeAddress(changesWhatShows), 0xD01E) << int{changesWhatShows};
    }
}

// `slots` `times` over, then `after`.
std::vector<InstructionSlot> repeated(const std::vector<InstructionSlot>& slots, int times,
                                      const std::vector<InstructionSlot>& after = {}) {
    std::vector<InstructionSlot> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), slots.begin(), slots.end());
    all.insert(all.end(), after.begin(), after.end());
    return all;
}

std::vector<InstructionSlot> overlong() {
    std::vector<InstructionSlot> slots;
    for (std::uint8_t i = 0; i < 5; ++i) {
        slots.insert(slots.end(), {lda(static_cast<std::uint8_t>(0x24 + 2 * i)), sta(kColBak),
                                   lda(static_cast<std::uint8_t>(0x98 + 2 * i)), sta(kColor1)});
    }
    return slots;
}

struct LineCase {
    const char* name;                   // cppcheck-suppress unusedStructMember ; names the test case
    std::vector<InstructionSlot> line;  // cppcheck-suppress unusedStructMember ; scan line 5, the others empty
    std::vector<LineProblem> problems;  // cppcheck-suppress unusedStructMember
    std::size_t cellsTaken;             // cppcheck-suppress unusedStructMember
};

class KernelLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(KernelLineTest, LinesThatCannotBeShownAreNamedAndTheRestStayRight) {
    screen::Picture picture;
    std::fill(picture.bitmap.begin(), picture.bitmap.end(), std::uint8_t{0x1B});  // values 0, 1, 2, 3
    program(picture, 4, {lda(0x22), ldx(0x96)});
    program(picture, 5, GetParam().line);
    program(picture, 6, {lda(0x40), sta(kColor0)});  // the line after: right, also after an overlong one
    ValueCells cells;
    const Kernel kernel = planKernel(picture, cells);
    EXPECT_EQ(kernel.problems, GetParam().problems);
    std::size_t taken = 0;
    for (const std::uint8_t value : cells.contents()) taken += value != 0 ? 1 : 0;
    EXPECT_EQ(taken, GetParam().cellsTaken);
    const screen::Screen model = screen::drawScreen(picture);
    const auto drawn = testing::drawnFromKernel(picture, kernel, cells);
    ASSERT_NE(drawn, nullptr) << "a line of other instructions, or not of 57 cycles";
    for (int y = 0; y < 240; ++y) {
        if (y == 5 && !GetParam().problems.empty()) continue;
        for (int x = 0; x < 160; ++x) ASSERT_EQ(drawn->at(x, y), model.at(x, y)) << "(" << x << ", " << y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, KernelLineTest,
                         ::testing::Values(
                             // 20 loads and stores, 60 cycles, each value another: the machine shows the line only as
                             // far as 57 cycles reach, and hands the last values on.
                             LineCase{"Overlong", overlong(), {{5, LineFault::Overlong}}, 0},
                             // 14 stores, 56 cycles, each seen, and no filler or load to take one cycle more.
                             LineCase{"FiftySixOfStores",
                                      repeated({sta(kColBak), stx(kColBak)}, 6, {sta(kColor0), stx(kColor1)}),
                                      {{5, LineFault::OneShort}},
                                      0},
                             // 56 cycles that end in a load: it loads from zero page, in 3 cycles.
                             LineCase{
                                 "FiftySixEndingInALoad", repeated({lda(0x34), sta(kColBak)}, 9, {lda(0x77)}), {}, 1},
                             // A filler after the last store takes the odd cycle as a compare.
                             LineCase{"FiftySixWithAFillerAtTheEnd",
                                      repeated({stx(kColBak), sta(kColBak)}, 6, {stx(kColBak), nop(), nop()}),
                                      {},
                                      0}),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(KernelTest, WarningsNameTenLinesThenSumUp) {
    std::vector<LineProblem> problems;
    problems.reserve(12);
    for (int line = 0; line < 12; ++line) {
        problems.push_back({line * 3, line == 0   ? LineFault::Overlong
                                      : line == 1 ? LineFault::OneShort
                                                  : LineFault::LeftOtherwise});
    }
    const std::vector<std::string> warnings = kernelWarnings(problems, "first frame (a.mch): ");
    ASSERT_EQ(warnings.size(), 11U);
    EXPECT_EQ(warnings[0],
              "Warning: first frame (a.mch): scan line 0 takes more than 57 processor cycles; on the machine it shows "
              "only as near to the preview as 57 cycles allow");
    EXPECT_EQ(warnings[1],
              "Warning: first frame (a.mch): scan line 3 takes 56 processor cycles, and no filler makes up the 57th; "
              "on the machine it differs from the preview");
    EXPECT_EQ(warnings[9],
              "Warning: first frame (a.mch): scan line 27 starts from registers that a line above left otherwise than "
              "the preview; on the machine it differs from the preview");
    EXPECT_EQ(warnings[10],
              "Warning: first frame (a.mch): 2 more scan lines differ from the preview on the machine; only the first "
              "10 are named");
    EXPECT_TRUE(kernelWarnings({}).empty());
}

}  // namespace
}  // namespace mchpack::executable
