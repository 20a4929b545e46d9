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

#include "optimise/error_table.h"
#include "optimise/picture_files.h"
#include "optimise/search.h"
#include "report/errors.h"
#include "report/messages.h"
#include "report/program_answers.h"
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

struct Request {
    view::CommandLine line;
    bool resume = false;
    double seconds = kDefaultSeconds;
    double checkpoint = kDefaultCheckpoint;
    unsigned threads = 0;  // 0: one a core
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> evaluations;
    std::optional<std::string> palette;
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
        name != "--evaluations" && name != "--palette") {
        return false;
    }
    const std::optional<std::string_view> given = value();
    if (!given) return true;
    const auto bad = [&](std::string_view what) {
        line.complain(report::filled(report::kOptBadNumber, {name, what, *given}));
    };
    if (name == "--palette") {
        request.palette = std::string(*given);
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

std::string listOf(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) text += i + 1 == names.size() ? report::kListAnd : report::kListComma;
        text += names[i];
    }
    return text;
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

class Optimiser {
public:
    Optimiser(const Request& request, platform::Environment& environment)
        : request_(request),
          environment_(environment),
          image_(request.line.operands.front()),
          directory_(request.line.output ? *request.line.output : defaultDirectory(image_)) {}

    int run() {
        if (const std::optional<int> status = checkDirectory()) return *status;
        screen::Palette palette = screen::kLaooPalette;
        int status = kStatusDone;
        const auto say = [&](const std::string& text) { return trouble(text); };
        if (request_.palette) {
            const std::optional<screen::Palette> given =
                view::readPaletteFile(environment_, *request_.palette, status, say);
            if (!given) return status;
            palette = *given;
        }
        const std::optional<screen::SourceImage> image = view::readSourceImage(environment_, image_, status, say);
        if (!image) return status;
        std::optional<optimise::Candidate> start;
        if (request_.resume) {
            start = resumed();
            if (!start) return kStatusTrouble;
        }
        try {
            environment_.makeDirectories(directory_);
        } catch (const report::FileFailure& failure) {
            return trouble(report::filled(report::kOptCannotMakeDirectory, {directory_, report::failureText(failure)}));
        }
        began_ = Clock::now();
        const screen::StretchedSource stretched = screen::stretchSource(*image, screen::kPictureHeight);
        const auto table = std::make_unique<optimise::ErrorTable>();
        floor_ = optimise::floorOf(fillTable(stretched, palette, *table));
        if (!start) start = optimise::greedyStart(*table);
        return search(*table, *start, [&](const optimise::Candidate& candidate) {
            return measure(*table, stretched, palette, candidate);
        });
    }

private:
    int trouble(const std::string& text) {
        environment_.printErrorLine(kTexts.says(text));
        return kStatusTrouble;
    }

    unsigned threads() const {
        if (request_.threads != 0) return request_.threads;
        return std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads);
    }

    // The status of a directory that cannot be taken: one that holds a picture's files, unless
    // asked to replace them or go on from them; for --resume, one that lacks any of them.
    std::optional<int> checkDirectory() {
        std::vector<std::string_view> there;
        std::vector<std::string_view> missing;
        for (const std::string_view name : kFileNames) {
            if (environment_.fileExists(platform::pathIn(directory_, name))) {
                there.push_back(name);
            } else {
                missing.push_back(name);
            }
        }
        if (request_.resume && !missing.empty()) {
            return trouble(report::filled(report::kOptNothingToResume, {directory_, listOf(missing)}));
        }
        if (!request_.resume && !request_.line.force && !there.empty()) {
            return trouble(report::filled(report::kOptDirectoryHolds, {directory_, listOf(there)}));
        }
        return std::nullopt;
    }

    // The picture in the directory, converted as mchpack converts it there.
    std::optional<optimise::Candidate> resumed() {
        std::vector<view::Frame> frames = view::framesOf(std::vector<std::string_view>{directory_});
        frames.front().directory = true;
        view::SourceReader reader(environment_, kTexts, kSourceTexts);
        if (reader.readAll(frames)) return std::nullopt;
        return optimise::candidateOf(screen::pictureOf(*frames.front().file));
    }

    // The table's rows shared out among the threads; the sum of the pixels' least differences.
    double fillTable(const screen::StretchedSource& stretched, const screen::Palette& palette,
                     optimise::ErrorTable& table) const {
        const unsigned count = threads();
        std::vector<double> sums(count);
        std::vector<std::thread> workers;
        const auto rowsOf = [&](unsigned k) {
            return static_cast<int>(k) * screen::kPictureHeight / static_cast<int>(count);
        };
        for (unsigned k = 1; k < count; ++k) {
            workers.emplace_back(
                [&, k] { sums[k] = optimise::fillErrorRows(stretched, palette, rowsOf(k), rowsOf(k + 1), table); });
        }
        sums[0] = optimise::fillErrorRows(stretched, palette, 0, rowsOf(1), table);
        for (std::thread& worker : workers) worker.join();
        double sum = 0;
        for (const double part : sums) sum += part;  // in thread order, the same sum every run
        return sum;
    }

    // mchview's measure of the candidate's picture, as it draws it from the files.
    static screen::Difference measure(const optimise::ErrorTable& table, const screen::StretchedSource& stretched,
                                      const screen::Palette& palette, const optimise::Candidate& candidate) {
        const screen::Screen drawn = screen::drawScreen(optimise::pictureOf(table, candidate));
        return screen::measureDifference(stretched, screen::pictureColours(screen::imageOf(drawn, palette, 1)));
    }

    // Writes the candidate's four files into the directory as one set. False, having said why,
    // where they cannot be written.
    bool write(const optimise::ErrorTable& table, const optimise::Candidate& candidate) {
        const output::Listings listings = optimise::listingsOf(optimise::pictureOf(table, candidate), image_);
        const auto bytesOf = [](const std::string& text) {
            return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        };
        const std::array<platform::NamedFile, 4> files{{{kFileNames[0], bytesOf(listings.raster)},
                                                        {kFileNames[1], bytesOf(listings.init)},
                                                        {kFileNames[2], bytesOf(listings.pmg)},
                                                        {kFileNames[3], bytesOf(listings.bitmap)}}};
        try {
            environment_.replaceFileSet(directory_, files);
        } catch (const report::FileFailure& failure) {
            environment_.showProgress("");
            trouble(report::filled(report::kOptCannotWrite, {directory_, report::failureText(failure)}));
            return false;
        }
        return true;
    }

    double elapsed() const { return std::chrono::duration<double>(Clock::now() - began_).count(); }

    // The epochs, the checkpoints and the end, in the order they come.
    template <typename Measure>
    // NOLINTNEXTLINE(readability-function-cognitive-complexity,readability-function-size)
    int search(const optimise::ErrorTable& table, const optimise::Candidate& start, const Measure& measureOf) {
        std::atomic<bool>& stop = stopRequested();
        optimise::SearchState state(table, start);
        optimise::Candidate best = start;
        std::uint64_t bestTotal = state.total();
        const double startMean = request_.resume ? measureOf(start).mean : 0;
        const unsigned count = threads();
        const int bandSize = screen::kPictureHeight / static_cast<int>(count);
        optimise::Random cuts(request_.seed);
        std::uint64_t evaluations = 0;
        auto lastCheckpoint = Clock::now();
        auto lastProgress = Clock::now();
        const auto deadline =
            began_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(request_.seconds));
        const bool terminal = environment_.outputIsTerminal();
        bool stopped = false;
        while (!stopped) {
            std::uint64_t epoch = kEpochEvaluations;
            if (request_.evaluations)
                epoch = std::min(epoch, (*request_.evaluations - evaluations + count - 1) / count);
            // The bands' ends move by up to half a band each epoch.
            const int shift = static_cast<int>(cuts.below(static_cast<std::uint32_t>(bandSize))) - bandSize / 2;
            std::vector<std::unique_ptr<optimise::BandSearch>> bands;
            for (unsigned k = 0; k < count; ++k) {
                const int first = k == 0 ? 0 : static_cast<int>(k) * bandSize + shift;
                const int last = k + 1 == count ? screen::kPictureHeight : static_cast<int>(k + 1) * bandSize + shift;
                bands.push_back(std::make_unique<optimise::BandSearch>(state, first, last, cuts.next()));
            }
            if (count == 1) {
                bands[0]->run(epoch, stop);
            } else {
                std::atomic<unsigned> finished{0};
                std::vector<std::thread> workers;
                workers.reserve(bands.size());
                for (const auto& band : bands) {
                    workers.emplace_back([&, searcher = band.get()] {
                        searcher->run(epoch, stop);
                        finished.fetch_add(1);
                    });
                }
                while (finished.load() < count) {
                    std::this_thread::sleep_for(kLookEvery / 10);
                    if (Clock::now() >= deadline) stop.store(true);
                }
                for (std::thread& worker : workers) worker.join();
            }
            for (const auto& band : bands) evaluations += band->evaluations();
            if (state.total() < bestTotal) {
                bestTotal = state.total();
                best = state.candidate();
            }
            const auto now = Clock::now();
            const bool spent = request_.evaluations ? evaluations >= *request_.evaluations : now >= deadline;
            stopped = stop.load() || spent;
            if (terminal && now - lastProgress >= kProgressEvery) {
                lastProgress = now;
                const double mean = static_cast<double>(bestTotal) / optimise::kErrorUnits / optimise::kPixels;
                environment_.showProgress(report::filled(
                    report::kOptProgress, {secondsText(elapsed()), screen::figureText(mean), ratioText(mean, floor_),
                                           std::to_string(static_cast<std::uint64_t>(static_cast<double>(evaluations) /
                                                                                     std::max(elapsed(), 1e-3)))}));
            }
            if (!stopped && now - lastCheckpoint >= std::chrono::duration<double>(request_.checkpoint)) {
                lastCheckpoint = now;
                if (!write(table, best)) return kStatusTrouble;
            }
        }
        if (terminal) environment_.showProgress("");
        const screen::Difference difference = measureOf(best);
        const bool interrupted =
            stop.load() && !(request_.evaluations && evaluations >= *request_.evaluations) && Clock::now() < deadline;
        if (request_.resume && difference.mean >= startMean) {
            environment_.printLine(report::filled(report::kOptNotBettered,
                                                  {directory_, secondsText(elapsed()), std::to_string(evaluations)}));
            printFigures(measureOf(start));
            return kStatusDone;
        }
        if (!write(table, best)) return kStatusTrouble;
        const std::string done =
            interrupted ? report::filled(report::kOptStopped, {secondsText(elapsed()), directory_,
                                                               std::to_string(evaluations), threadsText(count)})
                        : report::filled(report::kOptMade, {image_, directory_, secondsText(elapsed()),
                                                            std::to_string(evaluations), threadsText(count)});
        environment_.printLine(done);
        printFigures(difference);
        return kStatusDone;
    }

    void printFigures(const screen::Difference& difference) {
        for (const std::string& line : screen::differenceLines(difference, image_)) environment_.printLine(line);
        environment_.printLine(
            report::filled(report::kOptFloor, {screen::figureText(floor_), ratioText(difference.mean, floor_)}));
        environment_.printLine(report::filled(report::kOptNext, {directory_, image_, directory_}));
    }

    const Request& request_;
    platform::Environment& environment_;
    std::string image_;
    std::string directory_;
    Clock::time_point began_ = Clock::now();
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
