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
#include "view/command_line.h"
#include "view/picture_sources.h"

namespace mchpack::view {

namespace {

// What the command line asks for.
struct Request {
    CommandLine line;
    int scale = screen::kMinScale;
    std::optional<screen::BlendMode> blend;
    std::optional<std::string> palette;
};

std::optional<int> scaleOf(std::string_view text) {
    int scale = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (scale < screen::kMinScale || scale > screen::kMaxScale) return std::nullopt;
    return scale;
}

std::optional<screen::BlendMode> blendOf(std::string_view text) {
    if (text == report::kViewBlendYuv) return screen::BlendMode::Yuv;
    if (text == report::kViewBlendRgb) return screen::BlendMode::Rgb;
    return std::nullopt;
}

// mchview's own options: the palette, the scale and the blend; false for any other.
bool viewOption(Request& request, std::string_view name, const OptionValue& value, CommandLine& line) {
    if (name != "--palette" && name != "--scale" && name != "--blend") return false;
    const std::optional<std::string_view> given = value();
    if (!given) return true;
    if (name == "--palette") {
        request.palette = std::string(*given);
    } else if (name == "--scale") {
        const std::optional<int> scale = scaleOf(*given);
        if (!scale) line.complain(report::filled(report::kViewBadScale, {*given}));
        request.scale = scale.value_or(request.scale);
    } else {
        const std::optional<screen::BlendMode> blend = blendOf(*given);
        if (!blend) line.complain(report::filled(report::kViewBadBlend, {*given}));
        if (blend) request.blend = blend;
    }
    return true;
}

Request parse(std::span<const std::string_view> arguments) {
    Request request;
    request.line = readCommandLine(arguments, [&](std::string_view name, const OptionValue& value, CommandLine& line) {
        return viewOption(request, name, value, line);
    });
    CommandLine& line = request.line;
    if (!line.help && !line.version && line.operands.size() == 1 && request.blend) {
        line.complain(std::string(report::kViewBlendNeedsTwo));
    }
    return request;
}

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
          frames_(framesOf(request.line.operands)),
          sources_(environment, kTexts, kSourceTexts) {}

    int run() {
        if (const std::optional<int> status = sources_.checkThere(frames_)) return *status;
        const std::string out = request_.line.output
                                    ? *request_.line.output
                                    : defaultOutput(frames_.front().source, frames_.front().directory, blended());
        if (environment_.isDirectory(out)) return trouble(report::filled(report::kViewOutputIsDirectory, {out}));
        if (!request_.line.force && environment_.fileExists(out)) {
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
            environment_.putFile(out, screen::encodePng(image), request_.line.force);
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
        const Request request = parse(arguments);
        const CommandLine& line = request.line;
        const std::optional<int> answered =
            report::answerCommonRequest(environment, kTexts, line.problem, line.help, line.version);
        return answered ? *answered : Viewer(request, environment).run();
    });
}

}  // namespace mchpack::view
