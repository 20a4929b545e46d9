// mchxex's run: options, the picture's frames read or converted, and the executable written.
#include "xex/xex_run.h"

#include <optional>
#include <string>
#include <vector>

#include "executable/executable_file.h"
#include "report/errors.h"
#include "report/messages.h"
#include "report/program_answers.h"
#include "view/command_line.h"
#include "view/picture_sources.h"

namespace mchpack::xex {

namespace {

// Maker::run and runXex hand on statuses from the report and view code as they get them, without
// translating. That is right only while the numbers agree, so a change to one of them stops the
// build here.
static_assert(kStatusWritten == report::kStatusAnswered && kStatusTrouble == report::kStatusUsage &&
                  kStatusWritten == view::kStatusTaken && kStatusNoExecutable == view::kStatusNoPicture &&
                  kStatusTrouble == view::kStatusSourceTrouble,
              "help, version, usage errors and sources end as the programs' own statuses say");
constexpr report::ProgramTexts kTexts{report::kXexName, report::kXexHelp, report::kXexTryHelp, report::kXexOutOfMemory,
                                      MCHPACK_VERSION};
constexpr view::SourceTexts kSourceTexts{report::kXexRefusedAdvice, report::kXexNotWritten,
                                         report::kXexConversionStopped, report::kXexFrameNotWritten};

// The executable's name when none is given: next to a file, with .xex in place of .mch; inside a
// directory. That of two frames is named after the first, so that it cannot be taken for its own.
std::string defaultOutput(std::string_view source, bool directory, bool two) {
    // The suffix depends on the number of frames alone, so it applies in the directory case and
    // the file case alike.
    const std::string_view suffix = two ? report::kXexTwoFrameSuffix : report::kXexSuffix;
    if (directory) return platform::pathIn(source, std::string(report::kXexOutputName) + std::string(suffix));
    // Only an exact ending is cut. pic.mch gives pic.xex for one frame, while a name with another
    // ending keeps it and gets the suffix added: pic.png becomes pic.png.xex.
    if (source.ends_with(report::kCombinedSuffix)) source.remove_suffix(report::kCombinedSuffix.size());
    return std::string(source) + std::string(suffix);
}

// Carries one request from its operands to the written file. It keeps references to the request
// and the environment, so both must outlive it.
class Maker {
public:
    Maker(const view::CommandLine& request, platform::Environment& environment)
        : request_(request),
          environment_(environment),
          frames_(view::framesOf(request.operands)),
          sources_(environment, kTexts, kSourceTexts) {}

    // What can be refused cheaply is refused first, before any frame is read or converted. The
    // output is written last, so a failure in an earlier step leaves an existing file at that path
    // untouched.
    int run() {
        // A value here means the run has ended with that status; an empty optional means go on.
        // readAll below is used the same way.
        if (const std::optional<int> status = sources_.checkThere(frames_)) return *status;
        const std::string out =
            request_.output ? *request_.output
                            : defaultOutput(frames_.front().source, frames_.front().directory, frames_.size() == 2);
        // This is tested apart from --force, which therefore does not get past a directory.
        if (environment_.isDirectory(out))
            return sources_.trouble(report::filled(report::kXexOutputIsDirectory, {out}));
        if (!request_.force && environment_.fileExists(out)) {
            return sources_.trouble(report::filled(report::kXexOutputExists, {out}));
        }
        if (const std::optional<int> status = sources_.readAll(frames_)) return *status;
        std::vector<output::CombinedFile> files;
        // The pointer is followed without a check, so this loop must stay after readAll. It also
        // fixes the order of the files as that of frames_, which warn relies on.
        for (const view::Frame& frame : frames_) files.push_back(*frame.file);
        executable::Executable made;
        try {
            // A picture that is too big ends with a status of its own, kStatusNoExecutable, and
            // not through sources_.trouble like the output errors.
            made = executable::makeExecutable(files);
        } catch (const executable::DoesNotFit& fault) {
            environment_.printErrorLine(kTexts.says(report::filled(
                report::kXexDoesNotFit, {fault.part(), std::to_string(fault.needed()), std::to_string(fault.free())})));
            return kStatusNoExecutable;
        }
        // Warnings come before the write, so they are shown even when the write fails. They do not
        // alter the status.
        warn(made);
        try {
            // Without --force the file is only ever put where nothing stands, also where someone made
            // one after the look above.
            environment_.putFile(out, made.bytes, request_.force);
        } catch (const report::FileFailure& failure) {
            if (failure.cause() == report::FailureCause::Exists) {
                return sources_.trouble(report::filled(report::kXexOutputInTheWay, {out}));
            }
            return sources_.trouble(report::filled(report::kXexCannotWrite,
                                                   {out, report::failureText(failure), report::writeAdvice(failure)}));
        }
        const std::string size = std::to_string(made.bytes.size());
        environment_.printLine(frames_.size() == 1 ? report::filled(report::kXexWrote, {frames_[0].source, out, size})
                                                   : report::filled(report::kXexWroteFrames,
                                                                    {frames_[0].source, frames_[1].source, out, size}));
        return kStatusWritten;
    }

private:
    void warn(const executable::Executable& made) {
        // The index pairs each frame with its kernel, so made.kernels needs at least as many
        // entries as frames_, in the same order.
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const view::Frame& frame = frames_[i];
            // With a single frame there is no doubt which one is meant, so the place stays empty.
            const std::string where = frames_.size() == 2
                                          ? report::filled(report::kViewFrameOfWarning, {frame.name, frame.source})
                                          : std::string();
            for (const std::string& warning : executable::kernelWarnings(made.kernels[i].problems, where)) {
                environment_.printErrorLine(warning);
            }
        }
    }

    const view::CommandLine& request_;
    platform::Environment& environment_;
    std::vector<view::Frame> frames_;
    view::SourceReader sources_;
};

}  // namespace

int runXex(std::span<const std::string_view> arguments, platform::Environment& environment) {
    return report::runProgram(environment, kTexts, [&] {
        // mchxex has no options of its own.
        const view::CommandLine request = view::readCommandLine(
            arguments, [](std::string_view, const view::OptionValue&, view::CommandLine&) { return false; });
        // Help, version and command line problems are settled before a Maker exists, so its
        // constructor never sees the operands of such a request.
        const std::optional<int> answered =
            report::answerCommonRequest(environment, kTexts, request.problem, request.help, request.version);
        return answered ? *answered : Maker(request, environment).run();
    });
}

}  // namespace mchpack::xex
