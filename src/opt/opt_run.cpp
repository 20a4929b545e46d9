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

#include "optimise/picture_files.h"
#include "optimise/picture_run.h"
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

// A band is at least eight scan lines.
constexpr unsigned kMostThreads = 30;
// Used as they stand when --seconds or --checkpoint is absent or its value is refused. Both are in
// seconds, like the values the options take.
constexpr double kDefaultSeconds = 60;
constexpr double kDefaultCheckpoint = 10;
// How often the progress line is drawn again, and the deadline looked at.
constexpr auto kLookEvery = std::chrono::milliseconds(100);
// A floor under the time between two progress lines. showProgress() is called after each epoch,
// however short, and drops the calls that come sooner.
constexpr auto kProgressEvery = std::chrono::milliseconds(500);

using optimise::Dither;

// What the arguments ask for. Each default here is what the run uses when its option is not given.
// An empty evaluations means that the run is ended by time; a set one means that the count ends it
// and the clock does not.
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

// Takes the text only if the whole of it is a number: for "1.5s" from_chars stops at the s, end
// falls short of the text's end and the answer is empty. Writing !(seconds > 0) rather than
// seconds <= 0 also turns away NaN, and isfinite turns away "inf".
std::optional<double> secondsOf(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0) || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return seconds;
}

// Takes decimal digits only. from_chars reads no minus sign into an unsigned type and reports a
// number past 64 bits as an error, so "-1" and overlong numbers give nothing rather than a wrapped
// value.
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
    // A name that is not mchopt's own is given back before value() is called, so its value is left
    // untouched for the caller. An option added below must be added here too, or its branch is not
    // reached.
    if (name != "--seconds" && name != "--checkpoint" && name != "--threads" && name != "--seed" &&
        name != "--evaluations" && name != "--palette" && name != "--frames" && name != "--dither") {
        return false;
    }
    // Called once, and only for a name known to take a value. Without a value the option still
    // counts as recognised, and the request keeps its default.
    const std::optional<std::string_view> given = value();
    if (!given) return true;
    // Complains with the option, what its value may be and what was given. The request's field is
    // left as it was, and parsing goes on to the next argument.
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
        // The conditional picks which of the two fields is assigned, so both options share one
        // check.
        if (seconds) {
            (name == "--seconds" ? request.seconds : request.checkpoint) = *seconds;
        } else {
            bad(report::kOptSecondsAre);
        }
    } else if (name == "--threads") {
        const std::optional<std::uint64_t> threads = wholeOf(*given);
        // A 0 is refused here, although Request uses 0 inside for one thread a core: that is asked
        // for by leaving the option out. The cast cannot lose anything, as the number is at most
        // kMostThreads.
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
        // A count of 0 is refused, so a set count always leaves something to search for.
        if (evaluations && *evaluations > 0) {
            request.evaluations = evaluations;
        } else {
            bad(report::kOptEvaluationsAre);
        }
    }
    return true;
}

// One operand, the image, with the text for none and the text for more than one. Optimiser reads
// operands.front() relying on this rule.
constexpr view::OperandRule kImageOperand{1, report::kOptExpectedImage, report::kOptOneImageOnly};

// Turns the arguments into a Request without touching any file. What is wrong with them is kept in
// request.line for runOpt() to answer.
Request parse(std::span<const std::string_view> arguments) {
    Request request;
    // The reader hands optOption() its own CommandLine to complain to. A complaint made to
    // request.line during the reading would be lost, as the result is assigned over it when the
    // reading ends.
    request.line = view::readCommandLine(
        arguments,
        [&](std::string_view name, const view::OptionValue& value, view::CommandLine& line) {
            return optOption(request, name, value, line);
        },
        kImageOperand);
    // Options that exclude each other are compared only once all have been read, so their order on
    // the command line does not matter.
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
    // The dot counts only inside the last part of the path and not as its first character.
    // "art/pic.png" gives "art/pic"; in "a.b/pic" the dot comes before the name, and in "art/.png"
    // it begins the name, so both get the suffix instead.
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

// Rounded to the nearest second: 59.6 is said as "60".
std::string secondsText(double seconds) {
    return std::to_string(static_cast<long long>(std::lround(seconds)));
}

// The four files' names, in the order they are written.
constexpr std::array<std::string_view, 4> kFileNames{report::kRasterListing, report::kInitListing, report::kPmgListing,
                                                     report::kBitmapFile};

// One run from checked directories to printed figures. run() prepares everything and creates run_;
// search(), write(), slack() and finish() use run_ without a check, so they may be called only
// after that. The object's methods run on one thread, and the workers they start are joined before
// the method that started them returns.
class Optimiser {
public:
    // Members are initialised in the order they are declared, and each of image_, directory_ and
    // directories_ is made from the one before, so their declarations must keep that order. With
    // --frames 2 and the directory "out", the frames go to "1" and "2" inside it.
    Optimiser(const Request& request, platform::Environment& environment)
        : request_(request),
          environment_(environment),
          image_(request.line.operands.front()),
          directory_(request.line.output ? *request.line.output : defaultDirectory(image_)),
          directories_(request.frames == 1 ? std::vector<std::string>{directory_}
                                           : std::vector<std::string>{platform::pathIn(directory_, "1"),
                                                                      platform::pathIn(directory_, "2")}) {}

    // Everything that can refuse the run, from the directories' contents to the palette, the image
    // and the pictures to resume, comes before makeDirectories(), so a refused run leaves no new
    // directory behind.
    int run() {
        for (const std::string& directory : directories_) {
            if (const std::optional<int> status = checkDirectory(directory)) return *status;
        }
        // The readers set status when they fail, which is why it is returned wherever one of them
        // gives nothing.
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
        // Stays empty without --resume. Otherwise it holds one picture a frame, in the order of
        // directories_.
        std::vector<screen::Picture> resumedPictures;
        if (request_.resume) {
            for (const std::string& directory : directories_) {
                const std::optional<screen::Picture> picture = resumed(directory);
                if (!picture) return kStatusTrouble;
                resumedPictures.push_back(*picture);
            }
        }
        for (const std::string& directory : directories_) {
            try {
                environment_.makeDirectories(directory);
            } catch (const report::FileFailure& failure) {
                return trouble(
                    report::filled(report::kOptCannotMakeDirectory, {directory, report::failureText(failure)}));
            }
        }
        // The time allowed starts here, after the inputs are read, so stretching the image and
        // filling the tables are paid for out of --seconds.
        began_ = Clock::now();
        const optimise::RunSettings settings{request_.frames, request_.dither, request_.seed, threads(),
                                             request_.evaluations};
        run_ = std::make_unique<optimise::PictureRun>(screen::stretchSource(*image, screen::kPictureHeight), palette_,
                                                      settings, resumedPictures);
        fillTables();
        return search();
    }

private:
    // Wipes the progress line first, so that the error does not land in the middle of it. It gives
    // the status back so that a caller can report and return in one statement.
    int trouble(const std::string& text) {
        if (environment_.outputIsTerminal()) environment_.showProgress("");
        environment_.printErrorLine(kTexts.says(text));
        return kStatusTrouble;
    }

    unsigned threads() const {
        if (request_.threads != 0) return request_.threads;
        // hardware_concurrency() may give 0 where the number is not known, which becomes 1; a
        // machine with 64 cores gets 30.
        return std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads);
    }

    // The status of a directory that cannot be taken: one that holds a picture's files, unless
    // asked to replace them or go on from them; for --resume, one that lacks any of them.
    std::optional<int> checkDirectory(const std::string& directory) {
        // Both lists are filled before anything is judged, so the message can name all the files
        // concerned and not just the first.
        std::vector<std::string_view> there;
        std::vector<std::string_view> missing;
        for (const std::string_view name : kFileNames) {
            if (environment_.fileExists(platform::pathIn(directory, name))) {
                there.push_back(name);
            } else {
                missing.push_back(name);
            }
        }
        // Resuming needs all four files, while a fresh run is refused if even one is there. With
        // --force neither test applies, as parse() does not let it go with --resume.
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
        // The directory is read as a one-frame list through the same reader that takes a picture's
        // sources, and is marked as a directory before the reading.
        std::vector<view::Frame> frames = view::framesOf(std::vector<std::string_view>{directory});
        frames.front().directory = true;
        view::SourceReader reader(environment_, kTexts, kSourceTexts);
        // A result from readAll() means that the reading stopped. Only the empty picture goes
        // back, and run() answers it with kStatusTrouble.
        if (reader.readAll(frames)) return std::nullopt;
        return screen::pictureOf(*frames.front().file);
    }

    // Writes each frame's four files into its directory as one set. False, having said why, where
    // they cannot be written.
    bool write() {
        // Picture f belongs to directories_[f]. The directories are replaced one after the other
        // and the first failure ends the loop, so the files are one set within a directory but not
        // across the two.
        for (std::size_t f = 0; f < directories_.size(); ++f) {
            const output::Listings listings = optimise::listingsOf(run_->pictures()[f], image_);
            // The span only points into the listing's text. listings must therefore outlive the
            // call to replaceFileSet().
            const auto bytesOf = [](const std::string& text) {
                return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            };
            const std::array<platform::NamedFile, 4> files{{{kFileNames[0], bytesOf(listings.raster)},
                                                            {kFileNames[1], bytesOf(listings.init)},
                                                            {kFileNames[2], bytesOf(listings.pmg)},
                                                            {kFileNames[3], bytesOf(listings.bitmap)}}};
            try {
                environment_.replaceFileSet(directories_[f], files);
            } catch (const report::FileFailure& failure) {
                // The last argument ends in a letter that begins the next word of the message: a
                // capital where there is no advice before it, a small one where there is.
                trouble(report::filled(
                    report::kOptCannotWrite,
                    {directories_[f], report::failureText(failure),
                     report::writeAdvice(failure, true) + (report::writeAdvice(failure).empty() ? "N" : "n")}));
                return false;
            }
        }
        return true;
    }

    double elapsed() const { return std::chrono::duration<double>(Clock::now() - began_).count(); }

    // Counted from began_, so it is meaningful only after run() has set that. over() and
    // runEpoch() both use it, which keeps them agreed on when time is up.
    Clock::time_point deadline() const {
        return began_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(request_.seconds));
    }

    // The tables the run needs before its next epoch, their parts filled on threads of their own
    // (the first on this one).
    void fillTables() {
        // A loop, since run_ may ask for another table once one is done. tableFilled() has to be
        // reached on every pass, as it is what moves run_ on.
        while (run_->needsTable()) {
            const unsigned count = threads();
            // One slot a part. Each thread writes only its own, so no lock is needed, and the
            // slots are read only after the joins.
            std::vector<double> sums(count);
            std::vector<std::thread> workers;
            workers.reserve(count);
            // k is captured by value because the loop goes on changing it while the threads start.
            // Starting at 1 leaves part 0 to this thread, so count threads work in all, and with a
            // count of 1 none is started.
            for (unsigned k = 1; k < count; ++k) workers.emplace_back([&, k] { sums[k] = run_->fillPart(k); });
            sums[0] = run_->fillPart(0);
            for (std::thread& worker : workers) worker.join();
            run_->tableFilled(sums);
        }
    }

    // How far the bands may climb this epoch: by evaluations where they are counted, so that the
    // same run is made alike every time, else by time.
    std::uint32_t slack() const {
        constexpr double kMilliseconds = 1000;
        // Both times go in as whole milliseconds: 1.5 seconds into a run of 60 gives 1500 and
        // 60000.
        return run_->slackFor(static_cast<std::uint64_t>(elapsed() * kMilliseconds),
                              static_cast<std::uint64_t>(request_.seconds * kMilliseconds));
    }

    // Whether the search is over: stopped, its evaluations made, or (without a count of them) its
    // time spent.
    bool over() const {
        // The stop flag is looked at first, so a signal ends a counted run as well as a timed one.
        if (stopRequested().load()) return true;
        // Returns here whatever the clock says: with --evaluations, --seconds does not end the
        // run.
        if (request_.evaluations) return run_->counted();
        return Clock::now() >= deadline();
    }

    // Epochs until the run is over, a checkpoint written as slices end: with one frame a slice is
    // the checkpoint's time; with two, a turn of one frame, a twentieth of the run (at least a
    // second), the files written at the first turn's end after each checkpoint's time. With a count
    // of evaluations the slices are the run's own, a twentieth of them each.
    int search() {
        // Measured before the first epoch can change the pictures. finish() compares the result
        // with it; without --resume it is empty and there is nothing to compare.
        const std::optional<screen::Difference> start =
            request_.resume ? std::optional(run_->measure(run_->pictures())) : std::nullopt;
        // With two frames, a run of 60 seconds has turns of 3 seconds, and one of 10 seconds has
        // turns of 1, since its twentieth would be only half a second.
        constexpr double kTurns = 20;
        const double sliceSeconds =
            request_.frames == 1 ? request_.checkpoint : std::max(1.0, request_.seconds / kTurns);
        const auto sliceTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sliceSeconds));
        const auto checkpointTime =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(request_.checkpoint));
        auto until = Clock::now() + sliceTime;
        auto lastCheckpoint = Clock::now();
        while (!over()) {
            // Ending an epoch can leave run_ in need of a new table, and the tables must be
            // complete before the next epoch is planned.
            fillTables();
            const optimise::EpochPlan plan = run_->planEpoch(slack());
            const std::uint64_t made = runEpoch(plan, until);
            // Stays false in a counted run, so that no slice there ends by the clock and the same
            // seed can give the same run.
            const bool timeUp = !request_.evaluations && Clock::now() >= until;
            // A true answer marks the end of a slice. The next one is timed from now and not from
            // the old limit, so time that an epoch ran over is not taken from it.
            if (run_->endEpoch(made, timeUp || over())) {
                until = Clock::now() + sliceTime;
                const bool due = request_.frames == 1 || Clock::now() - lastCheckpoint >= checkpointTime;
                // Nothing is written when the run is over, as finish() writes the last pictures
                // itself. A checkpoint that cannot be written ends the run at once.
                if (!over() && due) {
                    lastCheckpoint = Clock::now();
                    if (!write()) return kStatusTrouble;
                }
            }
            showProgress(run_->bestMean());
        }
        return finish(start);
    }

    // One epoch: each band on a thread of its own (one band on this one), until each has made its
    // evaluations or the time is up; gives the evaluations made.
    std::uint64_t runEpoch(const optimise::EpochPlan& plan, Clock::time_point until) {
        // A lone band is searched on this thread, which then cannot watch the clock. It is handed
        // the stop flag itself, so a signal still reaches it, and search() looks at the time after
        // it returns.
        if (plan.bands.size() == 1) return run_->searchBand(plan, 0, stopRequested());
        // Shared by the bands in place of the global flag, because they must also stop when a
        // slice or the run's time ends, which is no request to stop the program.
        std::atomic<bool> epochOver{false};
        std::atomic<std::size_t> finished{0};
        std::vector<std::uint64_t> made(plan.bands.size());
        std::vector<std::thread> workers;
        workers.reserve(plan.bands.size());
        for (unsigned k = 0; k < plan.bands.size(); ++k) {
            workers.emplace_back([&, k] {
                // The count is stored before finished is raised, and each band has a slot of its
                // own in made.
                made[k] = run_->searchBand(plan, k, epochOver);
                finished.fetch_add(1);
            });
        }
        // This thread does no searching and only watches. It ends the epoch by raising epochOver,
        // and leaves when each band has reported, whether it was stopped or finished by itself.
        while (finished.load() < plan.bands.size()) {
            // A look every 10 milliseconds, which bounds how late the bands hear of a stop.
            std::this_thread::sleep_for(kLookEvery / 10);
            // The earlier of the slice's end and the run's end counts, and neither does in a
            // counted run.
            const bool late = !request_.evaluations && Clock::now() >= std::min(until, deadline());
            if (late || stopRequested().load()) epochOver.store(true);
        }
        for (std::thread& worker : workers) worker.join();
        std::uint64_t sum = 0;
        for (const std::uint64_t part : made) sum += part;
        return sum;
    }

    void showProgress(double mean) {
        const auto now = Clock::now();
        // Output that is not a terminal gets no progress lines. As lastProgress_ starts at
        // construction, the first one is held back too.
        if (!environment_.outputIsTerminal() || now - lastProgress_ < kProgressEvery) return;
        lastProgress_ = now;
        // The time is taken as at least a millisecond, so that the rate is never divided by zero.
        const auto rate =
            static_cast<std::uint64_t>(static_cast<double>(run_->evaluations()) / std::max(elapsed(), 1e-3));
        environment_.showProgress(
            report::filled(report::kOptProgress, {secondsText(elapsed()), screen::figureText(mean),
                                                  screen::ratioText(mean, run_->floor()), std::to_string(rate)}));
    }

    // Ends a search that ran out or was stopped: measures the pictures, writes them if they are
    // worth it, and prints the figures.
    int finish(const std::optional<screen::Difference>& start) {
        if (environment_.outputIsTerminal()) environment_.showProgress("");
        const screen::Difference difference = run_->measure(run_->pictures());
        // The frames' directories as the next commands take them, and as a line names them.
        const std::string where = directories_.size() == 1 ? directory_ : directories_[0] + " " + directories_[1];
        const std::string named =
            directories_.size() == 1 ? directory_ : directories_[0] + std::string(report::kListAnd) + directories_[1];
        // Applies only to a resumed run. An equal mean counts as not bettered; then nothing is
        // written here, and the figures printed are those measured at the start.
        if (start && difference.mean >= start->mean) {
            environment_.printLine(report::filled(
                report::kOptNotBettered, {named, secondsText(elapsed()), std::to_string(run_->evaluations())}));
            printFigures(*start, where);
            return kStatusDone;
        }
        // Written before anything is said, so the line that names the directory is printed only
        // once its files are there.
        if (!write()) return kStatusTrouble;
        // Being stopped changes the wording only; the status is kStatusDone either way.
        const bool interrupted = stopRequested().load();
        const std::string threadsUsed = threadsText(threads());
        environment_.printLine(
            interrupted ? report::filled(report::kOptStopped, {secondsText(elapsed()), named,
                                                               std::to_string(run_->evaluations()), threadsUsed})
                        : report::filled(report::kOptMade, {image_, named, secondsText(elapsed()),
                                                            std::to_string(run_->evaluations()), threadsUsed}));
        printFigures(difference, where);
        return kStatusDone;
    }

    void printFigures(const screen::Difference& difference, const std::string& where) {
        for (const std::string& line : screen::differenceLines(difference, image_)) environment_.printLine(line);
        // The floor is said for one frame only.
        if (directories_.size() == 1) {
            environment_.printLine(
                report::filled(report::kOptFloor,
                               {screen::figureText(run_->floor()), screen::ratioText(difference.mean, run_->floor())}));
        }
        environment_.printLine(report::filled(report::kOptNext, {where, image_, where}));
    }

    // Kept by reference, so the request must outlive the Optimiser; in runOpt() it does, as it is
    // a local declared before it.
    const Request& request_;
    platform::Environment& environment_;
    std::string image_;
    std::string directory_;
    std::vector<std::string> directories_;  // one a frame
    // Stays in use unless run() reads another one for --palette.
    screen::Palette palette_ = screen::kLaooPalette;
    std::unique_ptr<optimise::PictureRun> run_;
    // A first value only: run() sets it again when the inputs have been read.
    Clock::time_point began_ = Clock::now();
    Clock::time_point lastProgress_ = Clock::now();
};

}  // namespace

// The one flag that the signal handler sets and the search reads. std::atomic's constructor is
// constexpr, so the static needs no set-up at run time, even if the first call comes from the
// handler.
std::atomic<bool>& stopRequested() {
    static std::atomic<bool> requested{false};
    return requested;
}

int runOpt(std::span<const std::string_view> arguments, platform::Environment& environment) {
    // The work is passed as a function, so parsing and the whole run happen inside runProgram().
    return report::runProgram(environment, kTexts, [&] {
        const Request request = parse(arguments);
        const view::CommandLine& line = request.line;
        // A problem with the arguments, --help and --version are answered here, before an
        // Optimiser exists and before any file is looked at.
        const std::optional<int> answered =
            report::answerCommonRequest(environment, kTexts, line.problem, line.help, line.version);
        return answered ? *answered : Optimiser(request, environment).run();
    });
}

}  // namespace mchpack::opt
