// The search for a picture near an image: a candidate (the register block, every scan line's
// program and the players' rows; the bitmap follows from them), its evaluation line by line, and
// Late Acceptance Hill Climbing (Burke and Bykov) over one band of scan lines at a time, so that
// several bands can be searched at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "optimise/error_table.h"
#include "optimise/line_evaluation.h"
#include "raster/interpreter.h"
#include "screen/screen_model.h"

namespace mchpack::optimise {

inline constexpr int kLines = screen::kPictureHeight;

// What the search chooses.
struct Candidate {
    raster::RegisterImage registers{};  // the register block: the chip at the frame's start
    raster::InstructionTable program{};
    std::array<PlayerRows, kLines> rows{};  // each scan line's row byte of players 0-3
};

// The most cycles a line of the search takes: the executable makes every line up to 57 with
// fillers of 2 and 3 cycles, which no line of 56 leaves room for.
inline constexpr int kMostCycles = 54;

// Whether a line keeps to what the machine shows as the model draws it: at most kMostCycles cycles;
// player positions of at least 48, so that every copy starts inside the picture, none in the border
// where the machine and the model part, stored before the line's pixels (by cycle 12, where the
// machine, which takes a position 4 pixels later than a colour, still takes it before pixel 0) or,
// to show a player again further right, where its copy before is over or not yet begun and the new
// one begins well after the store; COLPM2, which the machine shows a pixel late under the register
// block's priority, not stored while the line's pixels are drawn (cycles 14-47). `machine` is the
// line's entry.
bool keepsToTheMachine(const raster::ScanLineSlots& slots, const MachineState& machine);

// A first candidate: each line's four best colours for the whole line, set before its pixels
// where they change, players out of the way.
Candidate greedyStart(const ErrorTable& table);

// The four colours that leave the least error over the whole picture, in the register block, and
// no program: what a picture of one set of colours can show (a baseline of the bench).
Candidate pictureColoursStart(const ErrorTable& table);

// The picture that a candidate makes: its bitmap chosen pixel by pixel, the fixed registers set as
// the converter sets them.
screen::Picture pictureOf(const ErrorTable& table, const Candidate& candidate);

// The candidate of a picture (read back from its files).
Candidate candidateOf(const screen::Picture& picture);

// A candidate with each line's entry machine and error.
class SearchState {
public:
    SearchState(const ErrorTable& table, const Candidate& candidate);

    const Candidate& candidate() const { return candidate_; }
    const ErrorTable& table() const { return *table_; }
    // The sum of every line's error, in the table's units.
    std::uint64_t total() const;
    std::uint32_t lineError(int y) const { return lineErrors_[static_cast<std::size_t>(y)]; }
    // The full evaluation from the frame's start, as a check of the kept figures.
    std::uint64_t evaluateAll() const;

private:
    friend class BandSearch;
    const ErrorTable* table_;
    Candidate candidate_;
    std::array<MachineState, kLines + 1> entries_{};  // each line's entry; the last, what the frame leaves
    std::array<std::uint32_t, kLines> lineErrors_{};
    std::array<bool, kLines> keeps_{};             // whether the line keeps to the machine
    std::array<std::uint8_t, kPixels> nearest_{};  // each pixel's nearest colour value
};

// A small, fast generator (xoshiro256**, Blackman and Vigna), the same sequence everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed);
    std::uint64_t next();
    // A whole number from 0 to bound - 1.
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>((next() >> 32U) * bound >> 32U); }

private:
    std::array<std::uint64_t, 4> state_{};
};

// The search over scan lines [first, last) of a state: each move changes one line (its program or
// its players' rows; the first band also the register block), the lines after it are evaluated
// again while the machine it hands on differs, and a move that would change what the band hands
// to the line after it is refused, so that bands searched at once never meet. Its late acceptance
// starts from the band's cost raised by `slack` millionths of it, so that it may first climb out
// of where the band has settled.
// The slack of the bands searched when `done` of a run's `whole` is done (in evaluations, or in
// time where the run is of a time): a tenth of a band's cost at the start, falling with the square
// of what is left, to none at the end.
std::uint32_t slackAt(std::uint64_t done, std::uint64_t whole);

class BandSearch {
public:
    BandSearch(SearchState& state, int first, int last, std::uint64_t seed, std::uint32_t slack = 0);

    // Makes moves until `evaluations` more lines have been evaluated, or `stop` is set.
    void run(std::uint64_t evaluations, const std::atomic<bool>& stop);
    std::uint64_t evaluations() const { return evaluations_; }

private:
    bool propose(int y);
    bool proposeRegisterBlock();
    // The nearest colour of a pixel of line y at or right of pixel `from`.
    std::uint8_t colourFor(int y, int from = 0);
    bool tryLine(int y, bool registerBlock);

    SearchState& state_;
    int first_;
    int last_;
    Random random_;
    std::uint64_t cost_ = 0;
    std::vector<std::uint64_t> history_;  // the costs that a late acceptance looks back to
    std::uint64_t step_ = 0;
    std::uint64_t evaluations_ = 0;
    // What the lines re-evaluated by the move in hand would become.
    std::array<MachineState, kLines + 1> trialEntries_{};
    std::array<std::uint32_t, kLines> trialErrors_{};
    std::array<bool, kLines> trialKeeps_{};
};

}  // namespace mchpack::optimise
