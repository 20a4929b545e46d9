// mchview's run: options, the picture taken from a file or converted in a directory, and the image written.
#include "view/view_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "output/combined_file.h"
#include "report/errors.h"
#include "report/messages.h"
#include "report/program_answers.h"
#include "screen/blend.h"
#include "screen/difference.h"
#include "screen/laoo_palette.h"
#include "screen/palette.h"
#include "screen/png_image.h"
#include "screen/screen_model.h"
#include "view/command_line.h"
#include "view/image_inputs.h"
#include "view/picture_sources.h"

namespace mchpack::view {

namespace {

// What the command line asks for.
struct Request {
    CommandLine line;
    int scale = screen::kMinScale;
    // Empty until --blend is given, so that parse() can tell an explicit choice from the default,
    // which blendMode() fills in.
    std::optional<screen::BlendMode> blend;
    std::optional<std::string> palette;
    std::optional<std::string> source;      // the image the picture was made from, to compare it with
    std::optional<std::string> difference;  // where the map of the differences goes
};

// The whole text must be one number within the limits. "3x" is refused because parsing stops
// before the end, and an empty text or a number too large for an int because from_chars reports an
// error.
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

// mchview's own options: the palette, the scale, the blend, the source and its map; false for any
// other.
bool viewOption(Request& request, std::string_view name, const OptionValue& value, CommandLine& line) {
    // The three options that take a name share one path through a pointer to their field; null
    // means --scale, --blend or an option not handled here.
    std::optional<std::string>* named = name == "--palette"      ? &request.palette
                                        : name == "--source"     ? &request.source
                                        : name == "--difference" ? &request.difference
                                                                 : nullptr;
    // Other names are turned down before value() is called, so no value is asked for on behalf of
    // an option that belongs elsewhere.
    if (named == nullptr && name != "--scale" && name != "--blend") return false;
    const std::optional<std::string_view> given = value();
    // The option was recognised even though it has no value, so the answer is still true and the
    // field keeps what it held.
    if (!given) return true;
    if (named != nullptr) {
        *named = std::string(*given);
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

// Options may come in any order, so the rules that join two of them wait until the whole line is
// read. The callback must complain to the `line` it is handed, because request.line is assigned
// only once readCommandLine returns.
Request parse(std::span<const std::string_view> arguments) {
    Request request;
    request.line = readCommandLine(arguments, [&](std::string_view name, const OptionValue& value, CommandLine& line) {
        return viewOption(request, name, value, line);
    });
    CommandLine& line = request.line;
    if (!line.help && !line.version && line.operands.size() == 1 && request.blend) {
        line.complain(std::string(report::kViewBlendNeedsTwo));
    }
    // --source without --difference is allowed, since run() then derives the map's name from the
    // image's.
    if (!line.help && !line.version && request.difference && !request.source) {
        line.complain(std::string(report::kViewDifferenceNeedsSource));
    }
    return request;
}

// run() returns the statuses of SourceReader as they are, without translating them, so the sets of
// constants must agree; a change to one alone stops the build.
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
    // Only the local view is shortened. "a.mch" gives "a.png", while "a.dat" lacks the suffix and
    // gives "a.dat.png"; for two frames the blend's suffix takes the place of .png.
    if (source.ends_with(report::kCombinedSuffix)) source.remove_suffix(report::kCombinedSuffix.size());
    return std::string(source) + std::string(suffix);
}

// The map of the differences is named after the image: .difference.png in place of its .png, or
// added.
std::string defaultMapOutput(std::string_view image) {
    // "a.png" becomes "a.difference.png", and "a.img" becomes "a.img.difference.png".
    if (image.ends_with(report::kImageSuffix)) image.remove_suffix(report::kImageSuffix.size());
    return std::string(image) + std::string(report::kDifferenceImageSuffix);
}

// SourceReader keeps references to this and to kTexts, so both must outlive it, as constants at
// namespace scope do.
constexpr SourceTexts kSourceTexts{report::kViewRefusedAdvice, report::kViewNotDrawn, report::kViewConversionStopped,
                                   report::kViewFrameNotDrawn};

// Carries one request through to its images. frames_ starts as bare names, sources_ fills in
// whether each is a directory and then its picture, and run() draws from that. The request is held
// by reference, so it must outlive the Viewer, and it needs at least one operand for
// frames_.front().
class Viewer {
public:
    Viewer(const Request& request, platform::Environment& environment)
        : request_(request),
          environment_(environment),
          frames_(framesOf(request.line.operands)),
          sources_(environment, kTexts, kSourceTexts) {}

    // Checks the names before the costly reading and converting, and writes only at the end, so a
    // refusal up to then leaves no image behind. The status of a failed step is returned as it is.
    int run() {
        // Must come first: it also sets each frame's `directory`, which defaultOutput() and
        // readAll() rely on.
        if (const std::optional<int> status = sources_.checkThere(frames_)) return *status;
        const std::string out = request_.line.output
                                    ? *request_.line.output
                                    : defaultOutput(frames_.front().source, frames_.front().directory, blended());
        std::vector<std::string> outputs{out};
        if (request_.source) {
            outputs.push_back(request_.difference ? *request_.difference : defaultMapOutput(out));
            // With one name for both, the map would replace the image under --force, and without
            // it the image just written would stand in the map's way.
            if (outputs[1] == out) return trouble(report::filled(report::kViewMapIsImage, {out}));
        }
        for (const std::string& name : outputs) {
            if (environment_.isDirectory(name)) return trouble(report::filled(report::kViewOutputIsDirectory, {name}));
            if (!request_.line.force && environment_.fileExists(name)) {
                return trouble(report::filled(report::kViewOutputExists, {name}));
            }
        }
        screen::Palette palette = screen::kLaooPalette;
        if (request_.palette) {
            const int status = readPalette(*request_.palette, palette);
            if (status != kStatusDrawn) return status;
        }
        std::optional<screen::SourceImage> source;
        if (request_.source) {
            // Read before the frames, so that an unreadable source ends the run before any
            // conversion and before an image is written.
            const int status = readSource(*request_.source, source);
            if (status != kStatusDrawn) return status;
        }
        // Fills in each frame's `file`, which imageOf() dereferences, so drawing cannot come
        // earlier.
        if (const std::optional<int> status = sources_.readAll(frames_)) return *status;
        const screen::Image image = imageOf(palette);
        // The image is written and announced before the map is made, so a failure to write the map
        // ends in a trouble status with the image already in place.
        if (const std::optional<int> status = put(out, screen::encodePng(image))) return *status;
        environment_.printLine(drewLine(out, image));
        if (!source) return kStatusDrawn;

        // The source is fitted to the scan lines of the first frame: 240 for a combined file, or
        // 4000 / 40 = 100 for a directory whose bitmap listing has 4000 bytes. Measuring against
        // `image` means that two frames are compared as their blend.
        const screen::StretchedSource stretched = screen::stretchSource(*source, frames_.front().scanLines);
        const screen::Difference difference = screen::measureDifference(stretched, screen::pictureColours(image));
        const screen::Image map = screen::differenceMap(difference, request_.scale);
        if (const std::optional<int> status = put(outputs[1], screen::encodePng(map))) return *status;
        environment_.printLine(
            report::filled(report::kViewMapped, {outputs[1], std::to_string(map.width), std::to_string(map.height)}));
        for (const std::string& line : screen::differenceLines(difference, *request_.source)) {
            environment_.printLine(line);
        }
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
            // The warnings name the frame only when there are two; for a single one this text is
            // empty.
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

    // Puts an image file in place; the status of a failure, which has said why.
    std::optional<int> put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        try {
            // Without --force a file is only ever put where nothing stands, also where someone
            // made one after the look before.
            environment_.putFile(name, bytes, request_.line.force);
        } catch (const report::FileFailure& failure) {
            // Exists gets a message of its own because run() had found the name free; other causes
            // are given with their text and advice on writing.
            if (failure.cause() == report::FailureCause::Exists) {
                return trouble(report::filled(report::kViewOutputInTheWay, {name}));
            }
            return trouble(report::filled(report::kViewCannotWrite,
                                          {name, report::failureText(failure), report::writeAdvice(failure)}));
        }
        return std::nullopt;
    }

    // The source image, read and decoded.
    int readSource(const std::string& name, std::optional<screen::SourceImage>& source) {
        // Starts as success because readSourceImage() sets the status only on failure; a source
        // that ends early is warned about and still counts as success.
        int status = kStatusDrawn;
        source = readSourceImage(environment_, name, status, [&](const std::string& text) { return trouble(text); });
        return status;
    }

    int readPalette(const std::string& name, screen::Palette& palette) {
        int status = kStatusDrawn;
        const std::optional<screen::Palette> given =
            readPaletteFile(environment_, name, status, [&](const std::string& text) { return trouble(text); });
        // Without a palette from the file, the caller's colours stay as they were and the status
        // tells of the failure.
        if (given) palette = *given;
        return status;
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
        // Problems, help and version are settled first, and a Viewer is built only when that gives
        // no status. `request` lives until run() returns, as the Viewer's reference to it needs.
        const std::optional<int> answered =
            report::answerCommonRequest(environment, kTexts, line.problem, line.help, line.version);
        return answered ? *answered : Viewer(request, environment).run();
    });
}

}  // namespace mchpack::view
