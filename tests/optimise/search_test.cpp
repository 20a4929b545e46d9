// The search: its kept figures against a full evaluation after many moves, the lines it makes
// against what the machine shows, its files read back by the converter, and its determinism.
#include "optimise/search.h"

#include <gtest/gtest.h>

#include <random>

#include "optimise/picture_files.h"
#include "run/conversion.h"
#include "support/memory_environment.h"
#include "support/program_slots.h"

namespace mchpack::optimise {
namespace {

using testing::lda;
using testing::ldx;
using testing::sta;
using testing::stx;

// A table with some order in it, as a picture's: entries grow with the distance of a colour value
// from a value that drifts along each line, and noise.
ErrorTable driftingTable() {
    ErrorTable table;
    std::mt19937 random(5);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases every run
    for (int y = 0; y < screen::kPictureHeight; ++y) {
        for (int x = 0; x < screen::kPictureWidth; ++x) {
            const int centre = (x / 3 + y / 2) % kColours;
            const std::size_t pixel = static_cast<std::size_t>(y) * screen::kPictureWidth + static_cast<std::size_t>(x);
            for (int k = 0; k < kColours; ++k) {
                table.at(k, pixel) =
                    static_cast<std::uint16_t>(std::abs(k - centre) * 40 + static_cast<int>(random() % 60));
            }
        }
    }
    return table;
}

TEST(Search, KeptFiguresEqualAFullEvaluationAfterManyMoves) {
    const ErrorTable table = driftingTable();
    SearchState state(table, greedyStart(table));
    const std::uint64_t start = state.total();
    EXPECT_EQ(start, state.evaluateAll());
    const std::atomic<bool> stop{false};
    // The whole picture as one band, then four bands in turn, as threads take them.
    BandSearch whole(state, 0, kLines, 1);
    whole.run(60000, stop);
    EXPECT_EQ(state.total(), state.evaluateAll());
    for (int band = 0; band < 4; ++band) {
        BandSearch part(state, band * 60, band * 60 + 60, 10 + static_cast<std::uint64_t>(band));
        part.run(20000, stop);
        EXPECT_EQ(state.total(), state.evaluateAll()) << "band " << band;
    }
    EXPECT_LT(state.total(), start);
    MachineState machine = frameStart(state.candidate().registers);
    for (int y = 0; y < kLines; ++y) {
        const auto line = static_cast<std::size_t>(y);
        ASSERT_TRUE(keepsToTheMachine(state.candidate().program[line], machine)) << "line " << y;
        static_cast<void>(
            evaluateLine(table, y, state.candidate().program[line], state.candidate().rows[line], machine));
    }
}

TEST(Search, ABandHandsOnWhatItWasHanded) {
    const ErrorTable table = driftingTable();
    SearchState state(table, greedyStart(table));
    const std::atomic<bool> stop{false};
    const std::vector<std::uint32_t> before = [&] {
        std::vector<std::uint32_t> errors;
        errors.reserve(kLines);
        for (int y = 0; y < kLines; ++y) errors.push_back(state.lineError(y));
        return errors;
    }();
    BandSearch band(state, 100, 140, 3);
    band.run(30000, stop);
    for (int y = 0; y < kLines; ++y) {
        if (y < 100 || y >= 140) {
            EXPECT_EQ(state.lineError(y), before[static_cast<std::size_t>(y)]) << "line " << y;
        }
    }
    EXPECT_EQ(state.total(), state.evaluateAll());
}

TEST(Search, TheSameSeedMakesTheSameCandidate) {
    const ErrorTable table = driftingTable();
    const std::atomic<bool> stop{false};
    std::vector<Candidate> made;
    for (int run = 0; run < 2; ++run) {
        SearchState state(table, greedyStart(table));
        BandSearch search(state, 0, kLines, 42);
        search.run(30000, stop);
        made.push_back(state.candidate());
    }
    EXPECT_EQ(made[0].program, made[1].program);
    EXPECT_EQ(made[0].rows, made[1].rows);
    EXPECT_EQ(made[0].registers, made[1].registers);
}

TEST(Search, LinesThatKeepToTheMachine) {
    struct Case {
        const char* what;
        std::vector<raster::InstructionSlot> slots;
        bool keeps;
    };
    const std::uint8_t colpm2 = raster::kColPm0 + 2;
    const std::vector<Case> cases{
        {"colours anywhere", {lda(0x24), sta(raster::kColBak), ldx(0x0E), stx(raster::kColor0)}, true},
        {"a position before the pixels", {lda(100), sta(0), sta(1)}, true},  // stores on cycles 2 and 6
        {"a position on cycle 12", {lda(1), lda(1), lda(1), lda(1), lda(1), lda(100), sta(2)}, true},
        {"a position on cycle 14, well before its copy",
         {lda(1), lda(1), lda(1), lda(1), lda(1), lda(1), lda(100), sta(2)},
         true},
        // Player 0 from pixel 52 (100 - 48) to 83: shown again from pixel 150, stored on cycle 38
        // (acting from pixel 131), or cutting the copy short, stored on cycle 24 (from pixel 75)
        {"a player again, right of its copy",
         {lda(100), sta(0), lda(198), lda(1), lda(1), lda(1), lda(1), lda(1), lda(1), lda(1), lda(1), lda(1), lda(1),
          lda(1), lda(1), lda(1), lda(1), lda(198), sta(0)},
         true},
        {"a player moved during its copy",
         {lda(100), sta(0), lda(1), lda(1), lda(1), lda(1), lda(1), lda(1), lda(1), lda(1), lda(198), sta(0)},
         false},
        {"a position left of the picture", {lda(47), sta(3)}, false},
        {"COLPM2 before the pixels", {lda(0x24), sta(colpm2)}, true},
        {"COLPM2 during them",
         {lda(0x24), sta(raster::kColBak), sta(raster::kColBak), sta(raster::kColBak), sta(colpm2)},
         false},
        {"54 cycles", std::vector<raster::InstructionSlot>(27, lda(1)), true},
        {"56 cycles", std::vector<raster::InstructionSlot>(14, sta(raster::kColBak)), false},
    };
    for (const Case& c : cases) {
        raster::ScanLineSlots slots{};
        std::copy(c.slots.begin(), c.slots.end(), slots.begin());
        EXPECT_EQ(keepsToTheMachine(slots, MachineState{}), c.keeps) << c.what;
    }
}

// The listings that a searched picture makes convert, with no word from the converter, into the
// combined picture file of that picture; its evaluation is the search's figure.
TEST(Search, ItsListingsConvertBackToThePictureItEvaluated) {
    const ErrorTable table = driftingTable();
    SearchState state(table, greedyStart(table));
    const std::atomic<bool> stop{false};
    BandSearch search(state, 0, kLines, 7);
    search.run(30000, stop);
    const screen::Picture picture = pictureOf(table, state.candidate());
    const output::Listings listings = listingsOf(picture, "photo.jpg");
    EXPECT_TRUE(listings.raster.find("\r\nlineEF\r\n") != std::string::npos);

    testing::MemoryEnvironment environment;
    environment.files["output.png.rp"] = listings.raster;
    environment.files["output.png.rp.ini"] = listings.init;
    environment.files["output.png.pmg"] = listings.pmg;
    environment.files["output.png.mic"] = listings.bitmap;
    EXPECT_EQ(run::convertInDirectory(environment), 0);
    EXPECT_EQ(environment.out, "");
    EXPECT_EQ(environment.err, "");
    const std::string& converted = environment.files["output.mch"];
    const output::CombinedFile expected = combinedFileOf(picture);
    ASSERT_EQ(converted, std::string(expected.begin(), expected.end()));

    const SearchState again(table, candidateOf(screen::pictureOf(expected)));
    EXPECT_EQ(again.total(), state.total());
    EXPECT_EQ(pictureOf(table, again.candidate()).bitmap, picture.bitmap);
}

}  // namespace
}  // namespace mchpack::optimise
