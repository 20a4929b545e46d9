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
#include "report/errors.h"
#include "report/messages.h"
#include "report/program_answers.h"
#include "screen/blend.h"
#include "screen/laoo_palette.h"
#include "screen/palette.h"
#include "screen/png_image.h"
#include "screen/screen_model.h"
#include "view/picture_sources.h"

namespace mchpack::view {

namespace {

// What the command line asks for.
struct Request {
    bool force = false;
    bool help = false;
    bool version = false;
    int scale = screen::kMinScale;
    std::optional<screen::BlendMode> blend;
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
        if (request_.problem.empty() && !request_.help && !request_.version) {
            if (request_.operands.empty()) problem(std::string(report::kViewExpectedSource));
            if (request_.operands.size() > 2) problem(std::string(report::kViewOneSourceOnly));
            if (request_.operands.size() == 1 && request_.blend) problem(std::string(report::kViewBlendNeedsTwo));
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
        } else if (name == "--blend") {
            if (const auto value = valueOf(name, attached)) blend(*value);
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

    void blend(std::string_view value) {
        if (value == report::kViewBlendYuv) {
            request_.blend = screen::BlendMode::Yuv;
        } else if (value == report::kViewBlendRgb) {
            request_.blend = screen::BlendMode::Rgb;
        } else {
            problem(report::filled(report::kViewBadBlend, {value}));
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

static_assert(kStatusDrawn == report::kStatusAnswered && kStatusTrouble == report::kStatusUsage &&
                  kStatusDrawn == kStatusTaken && kStatusNotDrawable == kStatusNoPicture &&
                  kStatusTrouble == kStatusSourceTrouble,
              "help, version and usage errors end as the program's own statuses say");
constexpr report::ProgramTexts kTexts{report::kViewName, report::kViewHelp, report::kViewTryHelp,
                                      report::kViewOutOfMemory, MCHPACK_VERSION};

// The image's name when none is given: next to a file, with .png in place of .mch; inside a
// directory. The blend of two frames is named after the first, so that it cannot be taken for
// either frame's own image.
std::string defaultOutput(std::string_view source, bool directory, bool blended) {
    const std::string_view suffix = blended ? report::kBlendImageSuffix : report::kImageSuffix;
    if (directory) return platform::pathIn(source, std::string(report::kViewPreviewName) + std::string(suffix));
    if (source.ends_with(report::kCombinedSuffix)) source.remove_suffix(report::kCombinedSuffix.size());
    return std::string(source) + std::string(suffix);
}

constexpr SourceTexts kSourceTexts{report::kViewRefusedAdvice, report::kViewNotDrawn, report::kViewConversionStopped,
                                   report::kViewFrameNotDrawn};

class Viewer {
public:
    Viewer(const Request& request, platform::Environment& environment)
        : request_(request),
          environment_(environment),
          frames_(framesOf(request.operands)),
          sources_(environment, kTexts, kSourceTexts) {}

    int run() {
        if (const std::optional<int> status = sources_.checkThere(frames_)) return *status;
        const std::string out = request_.output
                                    ? *request_.output
                                    : defaultOutput(frames_.front().source, frames_.front().directory, blended());
        if (environment_.isDirectory(out)) return trouble(report::filled(report::kViewOutputIsDirectory, {out}));
        if (!request_.force && environment_.fileExists(out)) {
            return trouble(report::filled(report::kViewOutputExists, {out}));
        }
        screen::Palette palette = screen::kLaooPalette;
        if (request_.palette) {
            const int status = readPalette(*request_.palette, palette);
            if (status != kStatusDrawn) return status;
        }
        if (const std::optional<int> status = sources_.readAll(frames_)) return *status;
        const screen::Image image = imageOf(palette);
        try {
            // Without --force the image is only ever put where nothing stands, also where someone
            // made a file after the look above.
            environment_.putFile(out, screen::encodePng(image), request_.force);
        } catch (const report::FileFailure& failure) {
            if (failure.cause() == report::FailureCause::Exists) {
                return trouble(report::filled(report::kViewOutputInTheWay, {out}));
            }
            return trouble(report::filled(report::kViewCannotWrite, {out, report::failureText(failure)}));
        }
        environment_.printLine(drewLine(out, image));
        return kStatusDrawn;
    }

private:
    bool blended() const { return frames_.size() == 2; }
    screen::BlendMode blendMode() const { return request_.blend.value_or(screen::BlendMode::Yuv); }

    // Each frame's screen drawn, its warnings said, and the image of the one or the blend of the two.
    screen::Image imageOf(const screen::Palette& palette) {
        std::vector<screen::Screen> screens;
        for (const Frame& frame : frames_) {
            screens.push_back(screen::drawScreen(screen::pictureOf(*frame.file)));
            const std::string where =
                blended() ? report::filled(report::kViewFrameOfWarning, {frame.name, frame.source}) : std::string();
            for (const std::string& warning : screen::overlongWarnings(screens.back(), where)) {
                environment_.printErrorLine(warning);
            }
        }
        if (!blended()) return screen::imageOf(screens[0], palette, request_.scale);
        return screen::blendedImageOf(screens[0], screens[1], screen::BlendTable(palette, blendMode()), request_.scale);
    }

    std::string drewLine(const std::string& out, const screen::Image& image) const {
        const std::string width = std::to_string(image.width);
        const std::string height = std::to_string(image.height);
        if (!blended()) return report::filled(report::kViewDrew, {frames_[0].source, out, width, height});
        const std::string_view mode =
            blendMode() == screen::BlendMode::Yuv ? report::kViewBlendYuv : report::kViewBlendRgb;
        return report::filled(report::kViewDrewBlend, {mode, frames_[0].source, frames_[1].source, out, width, height});
    }

    int trouble(const std::string& text) { return sources_.trouble(text); }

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

    const Request& request_;
    platform::Environment& environment_;
    std::vector<Frame> frames_;
    SourceReader sources_;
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
