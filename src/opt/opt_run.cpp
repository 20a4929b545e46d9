// mchopt's run: options, the image and the error table, the search on threads in epochs, the
// checkpoints, and the figures said as mchview --source says them.
#include "opt/opt_run.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "optimise/dither.h"
#include "optimise/error_table.h"
#include "optimise/picture_files.h"
#include "optimise/search.h"
#include "report/errors.h"
#include "report/messages.h"
#include "report/program_answers.h"
#include "screen/blend.h"
#include "screen/difference.h"
#include "screen/laoo_palette.h"
#include "screen/png_image.h"
#include "view/command_line.h"
#include "view/image_inputs.h"
#include "view/picture_sources.h"

namespace mchpack::opt {

namespace {

using Clock = std::chrono::steady_clock;

// Each thread searches its band for so many line evaluations an epoch (about half a second); then
// the bands are cut afresh, so that every line is, in turn, far from a band's ends.
constexpr std::uint64_t kEpochEvaluations = 600000;
// A band is at least this many scan lines.
constexpr unsigned kMostThreads = 30;
constexpr double kDefaultSeconds = 60;
constexpr double kDefaultCheckpoint = 10;
// How often the progress line is drawn again, and the deadline looked at.
constexpr auto kLookEvery = std::chrono::milliseconds(100);
constexpr auto kProgressEvery = std::chrono::milliseconds(500);

enum class Dither { None, Diffusion, Ordered };

struct Request {
    view::CommandLine line;
    bool resume = false;
    double seconds = kDefaultSeconds;
    double checkpoint = kDefaultCheckpoint;
    unsigned threads = 0;  // 0: one a core
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> evaluations;
    std::optional<std::string> palette;
    int frames = 1;
    Dither dither = Dither::None;
};

std::optional<double> secondsOf(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0) || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<std::uint64_t> wholeOf(std::string_view text) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one branch an option, as the help lists them
bool optOption(Request& request, std::string_view name, const view::OptionValue& value, view::CommandLine& line) {
    if (name == "--resume") {
        request.resume = true;
        return true;
    }
    if (name != "--seconds" && name != "--checkpoint" && name != "--threads" && name != "--seed" &&
        name != "--evaluations" && name != "--palette" && name != "--frames" && name != "--dither") {
        return false;
    }
    const std::optional<std::string_view> given = value();
    if (!given) return true;
    const auto bad = [&](std::string_view what) {
        line.complain(report::filled(report::kOptBadNumber, {name, what, *given}));
    };
    if (name == "--palette") {
        request.palette = std::string(*given);
    } else if (name == "--frames") {
        if (*given == "1" || *given == "2") {
            request.frames = *given == "1" ? 1 : 2;
        } else {
            line.complain(report::filled(report::kOptBadFrames, {*given}));
        }
    } else if (name == "--dither") {
        if (*given == "none" || *given == "diffusion" || *given == "ordered") {
            request.dither = *given == "none"        ? Dither::None
                             : *given == "diffusion" ? Dither::Diffusion
                                                     : Dither::Ordered;
        } else {
            line.complain(report::filled(report::kOptBadDither, {*given}));
        }
    } else if (name == "--seconds" || name == "--checkpoint") {
        const std::optional<double> seconds = secondsOf(*given);
        if (seconds) {
            (name == "--seconds" ? request.seconds : request.checkpoint) = *seconds;
        } else {
            bad(report::kOptSecondsAre);
        }
    } else if (name == "--threads") {
        const std::optional<std::uint64_t> threads = wholeOf(*given);
        if (threads && *threads >= 1 && *threads <= kMostThreads) {
            request.threads = static_cast<unsigned>(*threads);
        } else {
            bad(report::kOptThreadsAre);
        }
    } else if (name == "--seed") {
        const std::optional<std::uint64_t> seed = wholeOf(*given);
        if (seed) {
            request.seed = *seed;
        } else {
            bad(report::kOptSeedIs);
        }
    } else {
        const std::optional<std::uint64_t> evaluations = wholeOf(*given);
        if (evaluations && *evaluations > 0) {
            request.evaluations = evaluations;
        } else {
            bad(report::kOptEvaluationsAre);
        }
    }
    return true;
}

constexpr view::OperandRule kImageOperand{1, report::kOptExpectedImage, report::kOptOneImageOnly};

Request parse(std::span<const std::string_view> arguments) {
    Request request;
    request.line = view::readCommandLine(
        arguments,
        [&](std::string_view name, const view::OptionValue& value, view::CommandLine& line) {
            return optOption(request, name, value, line);
        },
        kImageOperand);
    if (request.resume && request.line.force) request.line.complain(std::string(report::kOptResumeOrForce));
    if (request.frames == 2 && request.dither == Dither::Diffusion) {
        request.line.complain(std::string(report::kOptDiffusionIsOneFrame));
    }
    return request;
}

constexpr report::ProgramTexts kTexts{report::kOptName, report::kOptHelp, report::kOptTryHelp, report::kOptOutOfMemory,
                                      MCHPACK_VERSION};
constexpr view::SourceTexts kSourceTexts{report::kViewRefusedAdvice, report::kOptResumeStopped,
                                         report::kOptResumeStopped, report::kViewFrameNotDrawn};

// The directory for an image: its name without the extension, or with "-picture" where it has none.
std::string defaultDirectory(std::string_view image) {
    const std::size_t slash = image.find_last_of("/\\");
    const std::size_t dot = image.rfind('.');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    if (dot != std::string_view::npos && dot > nameStart) return std::string(image.substr(0, dot));
    return std::string(image) + std::string(report::kOptDirectorySuffix);
}

std::string threadsText(unsigned threads) {
    return threads == 1 ? std::string(report::kOptOneThread)
                        : report::filled(report::kOptThreads, {std::to_string(threads)});
}

std::string secondsText(double seconds) {
    return std::to_string(static_cast<long long>(std::lround(seconds)));
}

std::string ratioText(double figure, double floor) {
    const long long thousandths = std::llround(floor > 0 ? figure / floor * 1000 : 1000);
    std::string digits = std::to_string(thousandths % 1000);
    return std::to_string(thousandths / 1000) + "." + std::string(3 - digits.size(), '0') + digits;
}

// The four files' names, in the order they are written.
constexpr std::array<std::string_view, 4> kFileNames{report::kRasterListing, report::kInitListing, report::kPmgListing,
                                                     report::kBitmapFile};

// One frame in the search: where it goes, and what it is now.
struct Frame {
    std::string directory;
    optimise::Candidate candidate;
    screen::Picture picture;  // the candidate's picture, its bitmap chosen as last searched
};

class Optimiser {
public:
    Optimiser(const Request& request, platform::Environment& environment)
        : request_(request),
          environment_(environment),
          image_(request.line.operands.front()),
          directory_(request.line.output ? *request.line.output : defaultDirectory(image_)),
          cuts_(request.seed) {
        if (request_.frames == 1) {
            frames_.push_back({directory_, {}, {}});
        } else {
            for (const char* name : {"1", "2"}) frames_.push_back({platform::pathIn(directory_, name), {}, {}});
        }
    }

    int run() {
        for (const Frame& frame : frames_) {
            if (const std::optional<int> status = checkDirectory(frame.directory)) return *status;
        }
        int status = kStatusDone;
        const auto say = [&](const std::string& text) { return trouble(text); };
        if (request_.palette) {
            const std::optional<screen::Palette> given =
                view::readPaletteFile(environment_, *request_.palette, status, say);
            if (!given) return status;
            palette_ = *given;
        }
        const std::optional<screen::SourceImage> image = view::readSourceImage(environment_, image_, status, say);
        if (!image) return status;
        if (request_.resume) {
            for (Frame& frame : frames_) {
                const std::optional<screen::Picture> picture = resumed(frame.directory);
                if (!picture) return kStatusTrouble;
                frame.picture = *picture;
                frame.candidate = optimise::candidateOf(*picture);
            }
        }
        for (const Frame& frame : frames_) {
            try {
                environment_.makeDirectories(frame.directory);
            } catch (const report::FileFailure& failure) {
                return trouble(
                    report::filled(report::kOptCannotMakeDirectory, {frame.directory, report::failureText(failure)}));
            }
        }
        began_ = Clock::now();
        stretched_ = screen::stretchSource(*image, screen::kPictureHeight);
        aimed_ = request_.dither == Dither::Ordered ? optimise::withOrderedPattern(stretched_) : stretched_;
        floor_ = optimise::floorOf(fillTable([&](int first, int last, optimise::ErrorTable& table) {
            return optimise::fillErrorRows(aimed_, palette_, first, last, table);
        }));
        if (!request_.resume) {
            const optimise::Candidate start = optimise::greedyStart(*table_);
            for (Frame& frame : frames_) {
                frame.candidate = start;
                frame.picture = optimise::pictureOf(*table_, start);
            }
        }
        return frames_.size() == 1 ? searchOne() : searchTwo();
    }

private:
    int trouble(const std::string& text) {
        if (environment_.outputIsTerminal()) environment_.showProgress("");
        environment_.printErrorLine(kTexts.says(text));
        return kStatusTrouble;
    }

    unsigned threads() const {
        if (request_.threads != 0) return request_.threads;
        return std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads);
    }

    // The status of a directory that cannot be taken: one that holds a picture's files, unless
    // asked to replace them or go on from them; for --resume, one that lacks any of them.
    std::optional<int> checkDirectory(const std::string& directory) {
        std::vector<std::string_view> there;
        std::vector<std::string_view> missing;
        for (const std::string_view name : kFileNames) {
            if (environment_.fileExists(platform::pathIn(directory, name))) {
                there.push_back(name);
            } else {
                missing.push_back(name);
            }
        }
        if (request_.resume && !missing.empty()) {
            return trouble(report::filled(report::kOptNothingToResume, {directory, report::listOf(missing)}));
        }
        if (!request_.resume && !request_.line.force && !there.empty()) {
            return trouble(report::filled(report::kOptDirectoryHolds, {directory, report::listOf(there)}));
        }
        return std::nullopt;
    }

    // The picture in the directory, converted as mchpack converts it there.
    std::optional<screen::Picture> resumed(const std::string& directory) {
        std::vector<view::Frame> frames = view::framesOf(std::vector<std::string_view>{directory});
        frames.front().directory = true;
        view::SourceReader reader(environment_, kTexts, kSourceTexts);
        if (reader.readAll(frames)) return std::nullopt;
        return screen::pictureOf(*frames.front().file);
    }

    // The table made afresh, its rows shared out among the threads; the sum of the pixels' least
    // differences, added in thread order, the same sum every run.
    template <typename Fill>
    double fillTable(const Fill& fill) {
        if (!table_) table_ = std::make_unique<optimise::ErrorTable>();
        const unsigned count = threads();
        std::vector<double> sums(count);
        std::vector<std::thread> workers;
        workers.reserve(count);
        const auto rowsOf = [&](unsigned k) {
            return static_cast<int>(k) * screen::kPictureHeight / static_cast<int>(count);
        };
        for (unsigned k = 1; k < count; ++k) {
            workers.emplace_back([&, k] { sums[k] = fill(rowsOf(k), rowsOf(k + 1), *table_); });
        }
        sums[0] = fill(0, rowsOf(1), *table_);
        for (std::thread& worker : workers) worker.join();
        double sum = 0;
        for (const double part : sums) sum += part;
        return sum;
    }

    // The frame's picture from its candidate: the bitmap chosen by the table in hand, or by error
    // diffusion.
    screen::Picture pictureOf(const optimise::Candidate& candidate) const {
        screen::Picture picture = optimise::pictureOf(*table_, candidate);
        if (request_.dither == Dither::Diffusion) {
            optimise::diffuseBitmap(stretched_, palette_, *table_, candidate, picture);
        }
        return picture;
    }

    // mchview's measure of the frames' pictures, as it draws them from their files: of one, or of
    // the blend of two.
    screen::Difference measure() const {
        std::vector<screen::Screen> screens;
        for (const Frame& frame : frames_) screens.push_back(screen::drawScreen(frame.picture));
        const screen::Image image =
            screens.size() == 1 ? screen::imageOf(screens[0], palette_, 1)
                                : screen::blendedImageOf(screens[0], screens[1],
                                                         screen::BlendTable(palette_, screen::BlendMode::Yuv), 1);
        return screen::measureDifference(stretched_, screen::pictureColours(image));
    }

    // Writes each frame's four files into its directory as one set. False, having said why, where
    // they cannot be written.
    bool write() {
        for (const Frame& frame : frames_) {
            const output::Listings listings = optimise::listingsOf(frame.picture, image_);
            const auto bytesOf = [](const std::string& text) {
                return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            };
            const std::array<platform::NamedFile, 4> files{{{kFileNames[0], bytesOf(listings.raster)},
                                                            {kFileNames[1], bytesOf(listings.init)},
                                                            {kFileNames[2], bytesOf(listings.pmg)},
                                                            {kFileNames[3], bytesOf(listings.bitmap)}}};
            try {
                environment_.replaceFileSet(frame.directory, files);
            } catch (const report::FileFailure& failure) {
                trouble(report::filled(
                    report::kOptCannotWrite,
                    {frame.directory, report::failureText(failure),
                     report::writeAdvice(failure, true) + (report::writeAdvice(failure).empty() ? "N" : "n")}));
                return false;
            }
        }
        return true;
    }

    double elapsed() const { return std::chrono::duration<double>(Clock::now() - began_).count(); }

    Clock::time_point deadline() const {
        return began_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(request_.seconds));
    }

    // How far the bands may climb this epoch: not at all in the first, which goes down from where
    // the run starts; then by evaluations where they are counted, so that the same run is made
    // alike every time, else by time.
    std::uint32_t slack() const {
        if (evaluations_ == 0) return 0;
        if (request_.evaluations) return optimise::slackAt(evaluations_, *request_.evaluations);
        constexpr double kMilliseconds = 1000;
        return optimise::slackAt(static_cast<std::uint64_t>(elapsed() * kMilliseconds),
                                 static_cast<std::uint64_t>(request_.seconds * kMilliseconds));
    }

    // Whether the search is over: stopped, its evaluations made, or (without a count of them) its
    // time spent.
    bool over() const {
        if (stopRequested().load()) return true;
        if (request_.evaluations) return evaluations_ >= *request_.evaluations;
        return Clock::now() >= deadline();
    }

    // Epochs on `state` until `until`, `budget` more evaluations or the end, the best candidate
    // kept: each thread a band of lines, the bands cut afresh each epoch (their ends move by up to
    // half a band), so that every line is in turn far from a band's ends.
    void searchFor(optimise::SearchState& state, Clock::time_point until, std::uint64_t budget,
                   optimise::Candidate& best, std::uint64_t& bestTotal) {
        const unsigned count = threads();
        const int bandSize = screen::kPictureHeight / static_cast<int>(count);
        std::uint64_t made = 0;
        while (made < budget && !over() && (request_.evaluations || Clock::now() < until)) {
            const std::uint64_t left = budget - made;
            const std::uint64_t epoch = std::min(kEpochEvaluations, left / count + (left % count != 0 ? 1 : 0));
            const int shift = static_cast<int>(cuts_.below(static_cast<std::uint32_t>(bandSize))) - bandSize / 2;
            std::vector<std::unique_ptr<optimise::BandSearch>> bands;
            const std::uint32_t climb = slack();
            for (unsigned k = 0; k < count; ++k) {
                const int first = k == 0 ? 0 : static_cast<int>(k) * bandSize + shift;
                const int last = k + 1 == count ? screen::kPictureHeight : static_cast<int>(k + 1) * bandSize + shift;
                bands.push_back(std::make_unique<optimise::BandSearch>(state, first, last, cuts_.next(), climb));
            }
            runEpoch(bands, epoch, until);
            std::uint64_t epochMade = 0;
            for (const auto& band : bands) epochMade += band->evaluations();
            made += epochMade;
            evaluations_ += epochMade;
            if (state.total() < bestTotal) {
                bestTotal = state.total();
                best = state.candidate();
            }
            showProgress(bestTotal);
        }
    }

    // One epoch: each band on a thread of its own (one band on this one), until each has made
    // `epoch` evaluations or the time is up.
    void runEpoch(const std::vector<std::unique_ptr<optimise::BandSearch>>& bands, std::uint64_t epoch,
                  Clock::time_point until) {
        if (bands.size() == 1) {
            bands[0]->run(epoch, stopRequested());
            return;
        }
        std::atomic<bool> epochOver{false};
        std::atomic<std::size_t> finished{0};
        std::vector<std::thread> workers;
        workers.reserve(bands.size());
        for (const auto& band : bands) {
            workers.emplace_back([&, searcher = band.get()] {
                searcher->run(epoch, epochOver);
                finished.fetch_add(1);
            });
        }
        while (finished.load() < bands.size()) {
            std::this_thread::sleep_for(kLookEvery / 10);
            const bool late = !request_.evaluations && Clock::now() >= std::min(until, deadline());
            if (late || stopRequested().load()) epochOver.store(true);
        }
        for (std::thread& worker : workers) worker.join();
    }

    void showProgress(std::uint64_t total) {
        const auto now = Clock::now();
        if (!environment_.outputIsTerminal() || now - lastProgress_ < kProgressEvery) return;
        lastProgress_ = now;
        const double mean = static_cast<double>(total) / optimise::kErrorUnits / optimise::kPixels;
        const auto rate = static_cast<std::uint64_t>(static_cast<double>(evaluations_) / std::max(elapsed(), 1e-3));
        environment_.showProgress(report::filled(
            report::kOptProgress,
            {secondsText(elapsed()), screen::figureText(mean), ratioText(mean, floor_), std::to_string(rate)}));
    }

    // The time and evaluations until the next checkpoint: the checkpoint's time, or (with a count of
    // evaluations, which the same run must make alike every time) a twentieth of them.
    std::uint64_t sliceBudget() const {
        if (!request_.evaluations) return UINT64_MAX;
        constexpr std::uint64_t kSlices = 20;
        const std::uint64_t left = *request_.evaluations - std::min(evaluations_, *request_.evaluations);
        return std::max<std::uint64_t>(std::min(left, *request_.evaluations / kSlices), 1);
    }

    int searchOne() {
        Frame& frame = frames_.front();
        optimise::SearchState state(*table_, frame.candidate);
        optimise::Candidate best = frame.candidate;
        std::uint64_t bestTotal = state.total();
        const std::optional<screen::Difference> start = startFigures();
        while (!over()) {
            const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(request_.checkpoint));
            searchFor(state, until, sliceBudget(), best, bestTotal);
            frame.picture = pictureOf(best);
            if (!over() && !write()) return kStatusTrouble;
        }
        frame.candidate = best;
        return finish(start);
    }

    // Two frames, each searched in turn against the other's picture as it stands: the table of one
    // is the difference of the blend of each of its colours with the other frame's colour at each
    // pixel, so that what lowers its sum lowers the blend's figure.
    int searchTwo() {
        const std::optional<screen::Difference> start = startFigures();
        const screen::BlendTable blends(palette_, screen::BlendMode::Yuv);
        constexpr double kTurns = 20;
        const double turn = std::max(1.0, request_.seconds / kTurns);
        auto lastCheckpoint = Clock::now();
        for (std::size_t f = 0; !over(); f = 1 - f) {
            const auto other = std::make_unique<screen::Screen>(screen::drawScreen(frames_[1 - f].picture));
            static_cast<void>(fillTable([&](int first, int last, optimise::ErrorTable& table) {
                return optimise::fillBlendChoiceRows(aimed_, blends, other->choices, f == 0, first, last, table);
            }));
            Frame& frame = frames_[f];
            optimise::SearchState state(*table_, frame.candidate);
            std::uint64_t bestTotal = state.total();
            const auto until =
                Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(turn));
            searchFor(state, until, sliceBudget(), frame.candidate, bestTotal);
            frame.picture = optimise::pictureOf(*table_, frame.candidate);
            // The other frame's bitmap chosen again against this one's colours: the pair shows what
            // the table counted.
            const auto mine = std::make_unique<screen::Screen>(screen::drawScreen(frame.picture));
            optimise::chooseOtherBitmap(aimed_, blends, mine->colours, other->choices, f == 1, frames_[1 - f].picture);
            if (!over() && Clock::now() - lastCheckpoint >= std::chrono::duration<double>(request_.checkpoint)) {
                lastCheckpoint = Clock::now();
                if (!write()) return kStatusTrouble;
            }
        }
        return finish(start);
    }

    // The figures of the picture gone on from, which the run must better.
    std::optional<screen::Difference> startFigures() const {
        if (!request_.resume) return std::nullopt;
        return measure();
    }

    int finish(const std::optional<screen::Difference>& start) {
        if (environment_.outputIsTerminal()) environment_.showProgress("");
        const screen::Difference difference = measure();
        // The frames' directories as the next commands take them, and as a line names them.
        const std::string where = frames_.size() == 1 ? directory_ : frames_[0].directory + " " + frames_[1].directory;
        const std::string named = frames_.size() == 1
                                      ? directory_
                                      : frames_[0].directory + std::string(report::kListAnd) + frames_[1].directory;
        if (start && difference.mean >= start->mean) {
            environment_.printLine(
                report::filled(report::kOptNotBettered, {named, secondsText(elapsed()), std::to_string(evaluations_)}));
            printFigures(*start, where);
            return kStatusDone;
        }
        if (!write()) return kStatusTrouble;
        const bool interrupted = stopRequested().load();
        const std::string threadsUsed = threadsText(threads());
        environment_.printLine(interrupted
                                   ? report::filled(report::kOptStopped, {secondsText(elapsed()), named,
                                                                          std::to_string(evaluations_), threadsUsed})
                                   : report::filled(report::kOptMade, {image_, named, secondsText(elapsed()),
                                                                       std::to_string(evaluations_), threadsUsed}));
        printFigures(difference, where);
        return kStatusDone;
    }

    void printFigures(const screen::Difference& difference, const std::string& where) {
        for (const std::string& line : screen::differenceLines(difference, image_)) environment_.printLine(line);
        if (frames_.size() == 1) {
            environment_.printLine(
                report::filled(report::kOptFloor, {screen::figureText(floor_), ratioText(difference.mean, floor_)}));
        }
        environment_.printLine(report::filled(report::kOptNext, {where, image_, where}));
    }

    const Request& request_;
    platform::Environment& environment_;
    std::string image_;
    std::string directory_;
    std::vector<Frame> frames_;
    screen::Palette palette_ = screen::kLaooPalette;
    screen::StretchedSource stretched_;  // the image as the measure takes it
    screen::StretchedSource aimed_;      // what the search aims at: the same, or with the threshold pattern
    std::unique_ptr<optimise::ErrorTable> table_;
    optimise::Random cuts_;
    std::uint64_t evaluations_ = 0;
    Clock::time_point began_ = Clock::now();
    Clock::time_point lastProgress_ = Clock::now();
    double floor_ = 0;
};

}  // namespace

std::atomic<bool>& stopRequested() {
    static std::atomic<bool> requested{false};
    return requested;
}

int runOpt(std::span<const std::string_view> arguments, platform::Environment& environment) {
    return report::runProgram(environment, kTexts, [&] {
        const Request request = parse(arguments);
        const view::CommandLine& line = request.line;
        const std::optional<int> answered =
            report::answerCommonRequest(environment, kTexts, line.problem, line.help, line.version);
        return answered ? *answered : Optimiser(request, environment).run();
    });
}

}  // namespace mchpack::opt
