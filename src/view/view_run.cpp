// mchview's run: options, the picture taken from a file or converted in a directory, and the image written.
#include "view/view_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "output/combined_file.h"
#include "platform/directory_environment.h"
#include "report/errors.h"
#include "report/messages.h"
#include "report/program_answers.h"
#include "run/conversion.h"
#include "screen/laoo_palette.h"
#include "screen/palette.h"
#include "screen/png_image.h"
#include "screen/screen_model.h"
#include "unpack/candidate_file.h"

namespace mchpack::view {

namespace {

// What the command line asks for.
struct Request {
    bool force = false;
    bool help = false;
    bool version = false;
    int scale = screen::kMinScale;
    std::optional<std::string> output;
    std::optional<std::string> palette;
    std::vector<std::string_view> operands;
    std::string problem;  // a usage error, when not empty
};

std::optional<int> scaleOf(std::string_view text) {
    int scale = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (scale < screen::kMinScale || scale > screen::kMaxScale) return std::nullopt;
    return scale;
}

class Parser {
public:
    explicit Parser(std::span<const std::string_view> arguments) : arguments_(arguments) {}

    Request parse() {
        bool optionsEnded = false;
        while (next_ < arguments_.size()) {
            const std::string_view argument = arguments_[next_++];
            if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
                request_.operands.push_back(argument);
            } else if (argument == "--") {
                optionsEnded = true;
            } else {
                option(argument);
            }
        }
        if (request_.problem.empty() && !request_.help && !request_.version && request_.operands.size() != 1) {
            problem(std::string(request_.operands.empty() ? report::kViewExpectedSource : report::kViewOneSourceOnly));
        }
        return request_;
    }

private:
    void option(std::string_view argument) {
        // "--name=value" gives the value in the same argument.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        const std::string_view name = argument.substr(0, equals);
        const std::optional<std::string_view> attached =
            equals == std::string_view::npos ? std::nullopt : std::optional(argument.substr(equals + 1));
        if (bool* flag = flagOf(name)) {
            if (attached) return problem(report::filled(report::kViewTakesNoValue, {name}));
            *flag = true;
        } else if (name == "-o" || name == "--output") {
            if (const auto value = valueOf(name, attached)) request_.output = std::string(*value);
        } else if (name == "--palette") {
            if (const auto value = valueOf(name, attached)) request_.palette = std::string(*value);
        } else if (name == "--scale") {
            if (const auto value = valueOf(name, attached)) scale(*value);
        } else {
            problem(report::filled(report::kUnknownOption, {argument}));
        }
    }

    bool* flagOf(std::string_view name) {
        if (name == "--force") return &request_.force;
        if (name == "--help") return &request_.help;
        if (name == "--version") return &request_.version;
        return nullptr;
    }

    void scale(std::string_view value) {
        if (const std::optional<int> given = scaleOf(value)) {
            request_.scale = *given;
        } else {
            problem(report::filled(report::kViewBadScale, {value}));
        }
    }

    std::optional<std::string_view> valueOf(std::string_view name, std::optional<std::string_view> attached) {
        if (attached) return attached;
        if (next_ < arguments_.size()) return arguments_[next_++];
        problem(report::filled(report::kViewNeedsValue, {name}));
        return std::nullopt;
    }

    void problem(std::string text) {
        if (request_.problem.empty()) request_.problem = std::move(text);
    }

    std::span<const std::string_view> arguments_;
    std::size_t next_ = 0;
    Request request_;
};

static_assert(kStatusDrawn == report::kStatusAnswered && kStatusTrouble == report::kStatusUsage,
              "help, version and usage errors end as the program's own statuses say");
constexpr report::ProgramTexts kTexts{report::kViewName, report::kViewHelp, report::kViewTryHelp,
                                      report::kViewOutOfMemory, MCHPACK_VERSION};

// The image's name when none is given: next to a file, with .png in place of .mch; inside a directory.
std::string defaultOutput(std::string_view source, bool directory) {
    if (directory) return platform::pathIn(source, report::kViewPreviewFile);
    if (source.ends_with(report::kCombinedSuffix)) source.remove_suffix(report::kCombinedSuffix.size());
    return std::string(source) + std::string(report::kImageSuffix);
}

// The directory's files as the converter's run inside it would see them; what it writes as
// output.mch is kept here instead.
class PreviewDirectory final : public platform::DirectoryEnvironment {
public:
    using DirectoryEnvironment::DirectoryEnvironment;

    void replaceFile(std::string_view /*name*/, std::span<const std::uint8_t> bytes) override {
        if (bytes.size() == output::kCombinedFileSize) {
            converted.emplace();
            std::copy(bytes.begin(), bytes.end(), converted->begin());
        }
    }

    std::optional<output::CombinedFile> converted;
};

class Viewer {
public:
    Viewer(const Request& request, platform::Environment& environment)
        : request_(request), environment_(environment), source_(request.operands.front()) {}

    int run() {
        const bool directory = environment_.isDirectory(source_);
        if (!directory && !environment_.fileExists(source_)) {
            return trouble(report::filled(report::kCannotRead, {source_, report::kViewNoSuchSource}));
        }
        const std::string out = request_.output ? *request_.output : defaultOutput(source_, directory);
        if (environment_.isDirectory(out)) return trouble(report::filled(report::kViewOutputIsDirectory, {out}));
        if (!request_.force && environment_.fileExists(out)) {
            return trouble(report::filled(report::kViewOutputExists, {out}));
        }
        screen::Palette palette = screen::kLaooPalette;
        if (request_.palette) {
            const int status = readPalette(*request_.palette, palette);
            if (status != kStatusDrawn) return status;
        }
        std::optional<output::CombinedFile> file;
        const int status = directory ? convert(file) : read(file);
        if (status != kStatusDrawn) return status;

        const screen::Screen screen = screen::drawScreen(screen::pictureOf(*file));
        for (const std::string& warning : screen::overlongWarnings(screen)) environment_.printErrorLine(warning);
        const screen::Image image = screen::imageOf(screen, palette, request_.scale);
        try {
            environment_.replaceFile(out, screen::encodePng(image));
        } catch (const report::FileFailure& failure) {
            return trouble(report::filled(report::kViewCannotWrite, {out, report::failureText(failure)}));
        }
        environment_.printLine(report::filled(
            report::kViewDrew, {source_, out, std::to_string(image.width), std::to_string(image.height)}));
        return kStatusDrawn;
    }

private:
    int trouble(const std::string& text) {
        environment_.printErrorLine(kTexts.says(text));
        return kStatusTrouble;
    }

    int readPalette(const std::string& name, screen::Palette& palette) {
        std::vector<std::uint8_t> bytes;
        bool there = false;
        try {
            std::array<char, screen::kPaletteFileBytes> buffer{};
            there = environment_.readFile(name, buffer, [&](std::string_view chunk) {
                const std::size_t kept = std::min(chunk.size(), screen::kPaletteFileBytes - bytes.size());
                bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(kept));
                return bytes.size() < screen::kPaletteFileBytes;
            });
        } catch (const report::FileFailure& failure) {
            return trouble(report::filled(report::kViewCannotReadPalette, {name, report::failureText(failure)}));
        }
        if (!there) return trouble(report::filled(report::kViewNoSuchPalette, {name}));
        const std::optional<screen::Palette> given = screen::paletteFromFile(bytes);
        if (!given) {
            return trouble(report::filled(report::kViewShortPalette, {name, std::to_string(bytes.size())}));
        }
        palette = *given;
        return kStatusDrawn;
    }

    // The file as it stands, when mchunpack would accept it.
    int read(std::optional<output::CombinedFile>& file) {
        std::optional<unpack::CandidateFile> candidate;
        try {
            candidate = unpack::readCandidateFile(environment_, source_);
        } catch (const report::FileFailure& failure) {
            return trouble(report::filled(report::kCannotReadBecause, {source_, report::failureText(failure)}));
        }
        // It was there when the run began; gone now, it is no more there than at the start.
        if (!candidate) return trouble(report::filled(report::kCannotRead, {source_, report::kViewNoSuchSource}));
        if (!candidate->departures.empty()) {
            environment_.printErrorLine(kTexts.says(report::filled(report::kUnpackRefused, {source_})));
            for (const std::string& line : output::describeDepartures(candidate->departures)) {
                environment_.printErrorLine(line);
            }
            environment_.printErrorLine(report::kViewRefusedAdvice);
            environment_.printErrorLine(report::kViewNotDrawn);
            return kStatusNotDrawable;
        }
        file.emplace();
        std::copy_n(candidate->bytes.begin(), file->size(), file->begin());
        return kStatusDrawn;
    }

    // The converter's run in the directory, in memory, with its messages and statuses.
    int convert(std::optional<output::CombinedFile>& file) {
        PreviewDirectory directory(environment_, source_);
        const run::RunEnding ending = run::convertPicture(directory);
        if (ending.ending == run::Ending::Failed) return ending.status;
        if (ending.ending == run::Ending::Stopped || !directory.converted) {
            environment_.printErrorLine(kTexts.says(report::filled(report::kViewConversionStopped, {source_})));
            return kStatusNotDrawable;
        }
        file = directory.converted;
        return kStatusDrawn;
    }

    const Request& request_;
    platform::Environment& environment_;
    std::string source_;
};

}  // namespace

int runView(std::span<const std::string_view> arguments, platform::Environment& environment) {
    return report::runProgram(environment, kTexts, [&] {
        const Request request = Parser(arguments).parse();
        const std::optional<int> answered =
            report::answerCommonRequest(environment, kTexts, request.problem, request.help, request.version);
        return answered ? *answered : Viewer(request, environment).run();
    });
}

}  // namespace mchpack::view
