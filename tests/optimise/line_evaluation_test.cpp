// The search's evaluation of a scan line against the screen model's own drawing: on random
// pictures (stores of every register on every cycle, players moved during a line, lines over
// their cycles), every line's error and every pixel's bitmap value are those the model's choices give.
#include "optimise/line_evaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "screen/screen_model.h"

namespace mchpack::optimise {
namespace {

// A random table: ties between choices are rare, and every entry counts.
ErrorTable randomTable(std::mt19937& random) {
    ErrorTable table;
    for (std::uint16_t& entry : table.entries) entry = static_cast<std::uint16_t>(random() % 5000);
    return table;
}

screen::Picture randomPicture(std::mt19937& random) {
    screen::Picture picture;
    // Positions, colours and A, X, Y from all over; the drawn registers most of the time.
    constexpr std::array<std::uint8_t, 13> kTargets{0, 1, 2, 3, 18, 19, 20, 21, 22, 23, 24, 26, 8};
    for (std::uint8_t& value : picture.registers) value = static_cast<std::uint8_t>(random());
    for (std::uint8_t& byte : picture.pmg) byte = random() % 3 == 0 ? 0 : static_cast<std::uint8_t>(random());
    for (raster::ScanLineSlots& line : picture.program) {
        const std::size_t count = random() % (line.size() + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned kind = random() % 10;
            const auto processor = static_cast<std::uint8_t>(random() % 3);
            if (kind < 4) {
                line[i] = {static_cast<std::uint8_t>(raster::kCodeLda + processor),
                           static_cast<std::uint8_t>(random())};
            } else if (kind < 9) {
                line[i] = {static_cast<std::uint8_t>(raster::kCodeSta + processor),
                           kTargets[random() % kTargets.size()]};
            } else {
                line[i] = {raster::kCodeDelay, static_cast<std::uint8_t>(2 + random() % 2)};
            }
        }
    }
    return picture;
}

TEST(LineEvaluation, GivesTheModelsChoicesOnRandomPictures) {
    std::mt19937 random(11);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases every run
    const ErrorTable table = randomTable(random);
    for (int round = 0; round < 40; ++round) {
        const screen::Picture picture = randomPicture(random);
        const screen::Screen screen = screen::drawScreen(picture);
        MachineState machine = frameStart(picture.registers);
        for (int y = 0; y < screen::kPictureHeight; ++y) {
            const auto line = static_cast<std::size_t>(y);
            PlayerRows rows{};
            for (std::size_t n = 0; n < rows.size(); ++n) rows[n] = picture.pmg[screen::kPlayerPage * (n + 1) + line];
            // Evaluated as the search evaluates it, and again with the bitmap chosen.
            std::array<std::uint8_t, screen::kPictureWidth> bitmap{};
            MachineState again = machine;
            const std::uint32_t error = evaluateLine(table, y, picture.program[line], rows, machine);
            EXPECT_EQ(evaluateLine(table, y, picture.program[line], rows, again, bitmap.data()), error);
            ASSERT_EQ(again, machine);

            std::uint32_t expected = 0;
            for (int x = 0; x < screen::kPictureWidth; ++x) {
                const auto& choices = screen.choices[screen::Screen::indexOf(x, y)];
                std::array<std::uint16_t, 4> entries{};
                for (std::size_t k = 0; k < 4; ++k) entries[k] = table.row(choices[k] >> 1U, y)[x];
                const auto* const best = std::min_element(entries.begin(), entries.end());
                expected += *best;
                ASSERT_EQ(bitmap[static_cast<std::size_t>(x)], best - entries.begin())
                    << "round " << round << ", pixel " << x << " of line " << y;
            }
            ASSERT_EQ(error, expected) << "round " << round << ", line " << y;
        }
    }
}

TEST(LineEvaluation, MachinesDrawAlikeByTheDrawnRegistersAndAXY) {
    MachineState first{};
    MachineState second{};
    second[raster::kSizeP0] = 3;  // not drawn from
    second[raster::kVDelay] = 1;
    EXPECT_TRUE(drawsAlike(first, second));
    for (const std::uint8_t entry : {0, 3, 18, 22, 24, 26, 29, 31}) {
        MachineState other = first;
        other[entry] = 1;
        EXPECT_FALSE(drawsAlike(first, other)) << int{entry};
    }
}

}  // namespace
}  // namespace mchpack::optimise
