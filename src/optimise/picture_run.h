// A whole search for a picture near an image, as mchopt and the page make it: the error table, the
// start, and the epochs in which bands of scan lines are searched at once, of one frame or of two in
// turn. It does no I/O and keeps no time: its driver says when a slice of the run ends by time, and
// runs the bands of each epoch where it likes (on threads that share the state, or in workers that
// each hold a copy of the run and hand each other their band's lines).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "optimise/error_table.h"
#include "optimise/search.h"
#include "screen/blend.h"
#include "screen/difference.h"
#include "screen/palette.h"
#include "screen/screen_model.h"

namespace mchpack::optimise {

enum class Dither { None, Diffusion, Ordered };

struct RunSettings {
    int frames = 1;  // 1, or 2 blended
    Dither dither = Dither::None;
    std::uint64_t seed = 1;
    unsigned bands = 1;  // the bands an epoch is cut into: one a thread or worker
    // The run's evaluations, where it is of a count of them: then it is cut into slices of a
    // twentieth each, and its climbs follow the count, so that it is made alike every time.
    std::optional<std::uint64_t> evaluations;
    // The evaluations of a band an epoch (about half a second on a core), after which the bands
    // are cut afresh, so that every line is, in turn, far from a band's ends.
    std::uint64_t epochEvaluations = 600000;
};

// One band of an epoch: scan lines [first, last), and its generator's seed.
struct Band {
    int first = 0;
    int last = 0;
    std::uint64_t seed = 0;
};

// What an epoch does: each band searched for `evaluations` evaluations, climbing by `slack`.
struct EpochPlan {
    std::vector<Band> bands;
    std::uint64_t evaluations = 0;
    std::uint32_t slack = 0;
};

// A band's part of the candidate after its search: its lines' programs and rows (and, for the
// first band, the register block), as a worker that searched it hands it to the others.
struct BandLines {
    raster::RegisterImage registers{};
    std::vector<raster::ScanLineSlots> program;
    std::vector<PlayerRows> rows;
};

class PictureRun {
public:
    // A run from the greedy start, or from the pictures gone on from (one a frame); its table is
    // filled first (needsTable).
    PictureRun(const screen::StretchedSource& source, const screen::Palette& palette, const RunSettings& settings,
               std::span<const screen::Picture> resumed = {});
    PictureRun(const PictureRun&) = delete;
    PictureRun& operator=(const PictureRun&) = delete;
    PictureRun(PictureRun&&) = delete;
    PictureRun& operator=(PictureRun&&) = delete;
    ~PictureRun();

    // Whether a table is to be filled before the next epoch: at the start, and with two frames at
    // each turn, the table of the frame's blends with the other's picture as it stands. Its rows
    // are cut into one part a band: fillPart(k) fills part k (the parts may be filled at once, on
    // threads) and gives its pixels' least differences; a copy of the run may take a part that
    // another filled as bytes (partBytes, takePart); tableFilled then takes every part's sum, in
    // the parts' order, so that the floor is the same sum however they were filled.
    bool needsTable() const { return tableDue_; }
    double fillPart(unsigned k);
    std::span<const std::uint8_t> partBytes(unsigned k) const;
    std::size_t partSize(unsigned k) const;
    void takePart(unsigned k, std::span<const std::uint8_t> bytes);
    void tableFilled(std::span<const double> sums);

    // The floor: each pixel's least difference from a palette colour, on average.
    double floor() const { return floor_; }
    std::uint64_t evaluations() const { return evaluations_; }
    // Whether the run of a count of evaluations has made them all.
    bool counted() const { return settings_.evaluations && evaluations_ >= *settings_.evaluations; }
    // A run of a count gone on with: `more` evaluations after those made.
    void extend(std::uint64_t more) {
        if (settings_.evaluations) settings_.evaluations = evaluations_ + more;
    }

    // The next epoch, a slice begun first where none is open: `slack` is how far its bands may
    // climb (slackFor gives it for a run of a count, or of a time as the driver measures it).
    EpochPlan planEpoch(std::uint32_t slack);
    // The slack of the next epoch: none in the first, then as slackAt has it, of the evaluations
    // where they are counted, else of `done` of `whole` (time, say).
    std::uint32_t slackFor(std::uint64_t done, std::uint64_t whole) const;
    // Searches band k of the plan in this run's state until its evaluations are made or `stop` is
    // set; gives the evaluations made. The bands of a plan may be searched at once, on threads.
    std::uint64_t searchBand(const EpochPlan& plan, unsigned k, const std::atomic<bool>& stop);
    // Band k's lines as they stand, for another copy of the run; and such lines taken in.
    BandLines linesOf(const EpochPlan& plan, unsigned k) const;
    void adopt(const EpochPlan& plan, std::span<const BandLines> bands);
    // The epoch ended after `made` evaluations in all; `sliceOver` where the driver ends the slice
    // (its time up, or the run over). True where a slice ended: the pictures are then as its best.
    bool endEpoch(std::uint64_t made, bool sliceOver);

    // The pictures as the last slice left them (one a frame), and the best of the slice in hand.
    const std::vector<screen::Picture>& pictures() const { return pictures_; }
    std::vector<screen::Picture> bestPictures() const;
    // The mean difference of the slice's best, in the measure of the table in hand (one frame: the
    // picture's figure, its bitmap as the table chooses it).
    double bestMean() const;
    // mchview's measure of pictures made by this run, as it draws them from their files.
    screen::Difference measure(std::span<const screen::Picture> pictures) const;

private:
    int partFirst(unsigned k) const;
    void dueTurnTable();
    void beginSlice();
    void endSlice();
    screen::Picture pictureOf(const Candidate& candidate) const;

    RunSettings settings_;
    screen::Palette palette_;
    screen::StretchedSource stretched_;  // the image as the measure takes it
    screen::StretchedSource aimed_;      // what the search aims at: the same, or with the threshold pattern
    std::unique_ptr<ErrorTable> table_;
    std::unique_ptr<screen::BlendTable> blends_;  // for two frames
    std::vector<Candidate> candidates_;
    std::vector<screen::Picture> pictures_;
    std::vector<screen::Picture> resumed_;          // until the first table is filled
    std::unique_ptr<screen::Screen> other_;         // with two frames: the other frame, while its table is filled
    mutable std::vector<std::uint8_t> partBuffer_;  // the part handed out last
    bool tableDue_ = true;
    bool started_ = false;  // the first table filled, the start made
    Random cuts_;
    double floor_ = 0;
    std::uint64_t evaluations_ = 0;
    // The slice in hand: the frame searched, its state, its best and the evaluations left to it.
    std::size_t frame_ = 0;
    std::unique_ptr<SearchState> state_;
    Candidate best_;
    std::uint64_t bestTotal_ = 0;
    bool sliceOpen_ = false;
    std::uint64_t sliceLeft_ = 0;
};

}  // namespace mchpack::optimise
