#include "optimise/picture_run.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "optimise/dither.h"

namespace mchpack::optimise {

namespace {

// A run of a count of evaluations is cut into so many slices: a checkpoint after each, and for
// two frames a turn of one frame each.
constexpr std::uint64_t kSlices = 20;
// A part of the table is a run of rows of every colour: kColours spans of a row's pixels.
constexpr std::size_t kRowEntries = screen::kPictureWidth;

}  // namespace

PictureRun::PictureRun(const screen::StretchedSource& source, const screen::Palette& palette,
                       const RunSettings& settings, std::span<const screen::Picture> resumed)
    : settings_(settings),
      palette_(palette),
      stretched_(source),
      aimed_(settings.dither == Dither::Ordered ? withOrderedPattern(source) : source),
      table_(std::make_unique<ErrorTable>()),
      resumed_(resumed.begin(), resumed.end()),
      cuts_(settings.seed) {
    settings_.bands = std::max(settings_.bands, 1U);
    settings_.epochEvaluations = std::max<std::uint64_t>(settings_.epochEvaluations, 1);
    if (settings_.frames == 2) blends_ = std::make_unique<screen::BlendTable>(palette_, screen::BlendMode::Yuv);
}

PictureRun::~PictureRun() = default;

int PictureRun::partFirst(unsigned k) const {
    return static_cast<int>(k) * screen::kPictureHeight / static_cast<int>(settings_.bands);
}

// The first table is each pixel's difference from each colour; a turn's, with two frames, is of
// the blends of each colour with the other frame's choices there.
double PictureRun::fillPart(unsigned k) {
    const int first = partFirst(k);
    const int last = partFirst(k + 1);
    if (!started_) return fillErrorRows(aimed_, palette_, first, last, *table_);
    return fillBlendChoiceRows(aimed_, *blends_, other_->choices, frame_ == 0, first, last, *table_);
}

std::span<const std::uint8_t> PictureRun::partBytes(unsigned k) const {
    // The part of one colour: its rows side by side; the colours' parts lie kPixels apart, and go
    // one after another into a buffer of the run's own.
    auto& bytes = partBuffer_;
    bytes.clear();
    const auto first = static_cast<std::size_t>(partFirst(k));
    const auto rows = static_cast<std::size_t>(partFirst(k + 1)) - first;
    for (int colour = 0; colour < kColours; ++colour) {
        const auto* from = reinterpret_cast<const std::uint8_t*>(table_->row(colour, static_cast<int>(first)));
        bytes.insert(bytes.end(), from, from + rows * kRowEntries * sizeof(std::uint16_t));
    }
    return bytes;
}

std::size_t PictureRun::partSize(unsigned k) const {
    const auto rows = static_cast<std::size_t>(partFirst(k + 1) - partFirst(k));
    return rows * kRowEntries * sizeof(std::uint16_t) * kColours;
}

void PictureRun::takePart(unsigned k, std::span<const std::uint8_t> bytes) {
    const auto first = static_cast<std::size_t>(partFirst(k));
    const std::size_t size = partSize(k) / kColours;
    if (bytes.size() != partSize(k)) return;
    for (int colour = 0; colour < kColours; ++colour) {
        std::memcpy(&table_->at(colour, first * kRowEntries), bytes.data() + static_cast<std::size_t>(colour) * size,
                    size);
    }
}

void PictureRun::tableFilled(std::span<const double> sums) {
    tableDue_ = false;
    other_.reset();
    if (started_) return;
    started_ = true;
    double sum = 0;
    for (const double part : sums) sum += part;
    floor_ = floorOf(sum);
    const auto frames = static_cast<std::size_t>(settings_.frames);
    if (resumed_.size() == frames) {
        pictures_ = std::move(resumed_);
        for (const screen::Picture& picture : pictures_) candidates_.push_back(candidateOf(picture));
    } else {
        const Candidate start = greedyStart(*table_);
        candidates_.assign(frames, start);
        pictures_.assign(frames, optimise::pictureOf(*table_, start));
    }
    resumed_.clear();
    best_ = candidates_.front();
    // With two frames, the first turn's table is the first frame's blends.
    if (settings_.frames == 2) dueTurnTable();
}

void PictureRun::dueTurnTable() {
    other_ = std::make_unique<screen::Screen>(screen::drawScreen(pictures_[1 - frame_]));
    tableDue_ = true;
}

// A slice begins: with one frame the search goes on in the state it has; with two, in the table
// of the frame whose turn it is, filled before, so that what lowers its sum lowers the blend's figure.
void PictureRun::beginSlice() {
    if (settings_.frames == 2) state_.reset();
    if (!state_) {
        state_ = std::make_unique<SearchState>(*table_, candidates_[frame_]);
        best_ = candidates_[frame_];
        bestTotal_ = state_->total();
    }
    if (settings_.evaluations) {
        const std::uint64_t whole = *settings_.evaluations;
        const std::uint64_t left = whole - std::min(evaluations_, whole);
        sliceLeft_ = std::max<std::uint64_t>(std::min(left, whole / kSlices), 1);
    } else {
        sliceLeft_ = UINT64_MAX;
    }
    sliceOpen_ = true;
}

void PictureRun::endSlice() {
    sliceOpen_ = false;
    candidates_[frame_] = best_;
    if (settings_.frames == 1) {
        pictures_[0] = pictureOf(best_);
        return;
    }
    // The other frame's bitmap chosen again against this one's colours: the pair shows what the
    // table counted.
    pictures_[frame_] = optimise::pictureOf(*table_, best_);
    const auto mine = std::make_unique<screen::Screen>(screen::drawScreen(pictures_[frame_]));
    const std::size_t other = 1 - frame_;
    const auto others = std::make_unique<screen::Screen>(screen::drawScreen(pictures_[other]));
    chooseOtherBitmap(aimed_, *blends_, mine->colours, others->choices, frame_ == 1, pictures_[other]);
    frame_ = other;
    dueTurnTable();
}

// A frame's picture from its candidate: the bitmap chosen by the table in hand, or by error
// diffusion.
screen::Picture PictureRun::pictureOf(const Candidate& candidate) const {
    screen::Picture picture = optimise::pictureOf(*table_, candidate);
    if (settings_.dither == Dither::Diffusion) diffuseBitmap(stretched_, palette_, *table_, candidate, picture);
    return picture;
}

std::uint32_t PictureRun::slackFor(std::uint64_t done, std::uint64_t whole) const {
    if (evaluations_ == 0) return 0;
    if (settings_.evaluations) return slackAt(evaluations_, *settings_.evaluations);
    return slackAt(done, whole);
}

EpochPlan PictureRun::planEpoch(std::uint32_t slack) {
    if (!sliceOpen_) beginSlice();
    const unsigned count = settings_.bands;
    const int bandSize = screen::kPictureHeight / static_cast<int>(count);
    EpochPlan plan;
    plan.evaluations = std::min(settings_.epochEvaluations, sliceLeft_ / count + (sliceLeft_ % count != 0 ? 1 : 0));
    plan.slack = slack;
    // The bands' ends move by up to half a band each epoch.
    const int shift = static_cast<int>(cuts_.below(static_cast<std::uint32_t>(bandSize))) - bandSize / 2;
    for (unsigned k = 0; k < count; ++k) {
        const int first = k == 0 ? 0 : static_cast<int>(k) * bandSize + shift;
        const int last = k + 1 == count ? screen::kPictureHeight : static_cast<int>(k + 1) * bandSize + shift;
        plan.bands.push_back({first, last, cuts_.next()});
    }
    return plan;
}

std::uint64_t PictureRun::searchBand(const EpochPlan& plan, unsigned k, const std::atomic<bool>& stop) {
    const Band& band = plan.bands[k];
    BandSearch search(*state_, band.first, band.last, band.seed, plan.slack);
    search.run(plan.evaluations, stop);
    return search.evaluations();
}

BandLines PictureRun::linesOf(const EpochPlan& plan, unsigned k) const {
    const Band& band = plan.bands[k];
    const Candidate& candidate = state_->candidate();
    BandLines lines;
    lines.registers = candidate.registers;
    const auto first = static_cast<std::ptrdiff_t>(band.first);
    const auto last = static_cast<std::ptrdiff_t>(band.last);
    lines.program.assign(candidate.program.begin() + first, candidate.program.begin() + last);
    lines.rows.assign(candidate.rows.begin() + first, candidate.rows.begin() + last);
    return lines;
}

// Each band's lines in their place and the first band's register block: as the run's state would
// be had the bands been searched in it. The state is evaluated afresh from them, which gives what
// the bands' own evaluations gave, as no band changed what it handed to the next.
void PictureRun::adopt(const EpochPlan& plan, std::span<const BandLines> bands) {
    Candidate merged = state_->candidate();
    for (std::size_t k = 0; k < bands.size() && k < plan.bands.size(); ++k) {
        const Band& band = plan.bands[k];
        const BandLines& lines = bands[k];
        if (band.first == 0) merged.registers = lines.registers;
        const auto size = static_cast<std::size_t>(band.last - band.first);
        if (lines.program.size() != size || lines.rows.size() != size) continue;
        std::copy(lines.program.begin(), lines.program.end(), merged.program.begin() + band.first);
        std::copy(lines.rows.begin(), lines.rows.end(), merged.rows.begin() + band.first);
    }
    state_ = std::make_unique<SearchState>(*table_, merged);
}

bool PictureRun::endEpoch(std::uint64_t made, bool sliceOver) {
    evaluations_ += made;
    sliceLeft_ -= std::min(made, sliceLeft_);
    if (state_->total() < bestTotal_) {
        bestTotal_ = state_->total();
        best_ = state_->candidate();
    }
    if (sliceLeft_ > 0 && !sliceOver && !counted()) return false;
    endSlice();
    return true;
}

std::vector<screen::Picture> PictureRun::bestPictures() const {
    if (!sliceOpen_ || settings_.frames == 2) return pictures_;
    return {pictureOf(best_)};
}

double PictureRun::bestMean() const {
    return static_cast<double>(bestTotal_) / kErrorUnits / kPixels;
}

screen::Difference PictureRun::measure(std::span<const screen::Picture> pictures) const {
    std::vector<screen::Screen> screens;
    for (const screen::Picture& picture : pictures) screens.push_back(screen::drawScreen(picture));
    const screen::Image image =
        screens.size() == 1
            ? screen::imageOf(screens[0], palette_, 1)
            : screen::blendedImageOf(screens[0], screens[1], screen::BlendTable(palette_, screen::BlendMode::Yuv), 1);
    return screen::measureDifference(stretched_, screen::pictureColours(image));
}

}  // namespace mchpack::optimise
