// The page's driver: the three programs run on files in memory, and the screens drawn for the
// canvas, behind a few C functions that the page's script calls.
#include <emscripten/emscripten.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "optimise/picture_files.h"
#include "optimise/picture_run.h"
#include "output/combined_file.h"
#include "platform/directory_environment.h"
#include "raster/origins.h"
#include "report/messages.h"
#include "run/conversion.h"
#include "screen/blend.h"
#include "screen/difference.h"
#include "screen/laoo_palette.h"
#include "screen/palette.h"
#include "screen/png_image.h"
#include "screen/retouch.h"
#include "screen/screen_model.h"
#include "text/characters.h"
#include "unpack/unpack_run.h"
#include "view/image_inputs.h"
#include "view/view_run.h"
#include "web/page_environment.h"
#include "xex/xex_run.h"

namespace mchpack::web {
namespace {

// The page's one set of files and messages, and what it has drawn; the page runs one thing at a time.
// (cppcheck does not follow the members' uses through page() into the C functions below.)
struct Page {
    PageEnvironment environment;                          // cppcheck-suppress unusedStructMember
    std::array<std::optional<screen::Screen>, 2> frames;  // cppcheck-suppress unusedStructMember
    screen::Palette palette = screen::kLaooPalette;
    // The canvas's pixels, 320 x 240, as the last image made them.
    std::vector<std::uint8_t> rgba;  // cppcheck-suppress unusedStructMember
    // The last text handed to the page.
    std::string result;         // cppcheck-suppress unusedStructMember
    std::string sourceWarning;  // cppcheck-suppress unusedStructMember
    // For each frame that can be retouched: the directory of its four listings, and where the values
    // of their conversion came from.
    std::array<std::string, 2> listings;                         // cppcheck-suppress unusedStructMember
    std::array<std::optional<raster::ValueOrigins>, 2> origins;  // cppcheck-suppress unusedStructMember
    // The image the picture was made from, once chosen; stretched to the picture's pixels; and the
    // difference of the image measured last.
    std::optional<screen::SourceImage> source;         // cppcheck-suppress unusedStructMember
    std::optional<screen::StretchedSource> stretched;  // cppcheck-suppress unusedStructMember
    std::optional<screen::Difference> difference;      // cppcheck-suppress unusedStructMember
    std::vector<std::int32_t> worst;                   // cppcheck-suppress unusedStructMember
};

Page& page() {
    static Page thePage;
    return thePage;
}

// The words of `text`, one a line, as a program's arguments.
std::vector<std::string_view> argumentsOf(std::string_view text) {
    std::vector<std::string_view> arguments;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        arguments.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return arguments;
}

// An edit as the page hands it back and forth: the file's name, where, how many bytes, and the new
// bytes in hexadecimal, a line each.
std::string editText(const std::string& file, const screen::ByteEdit& edit) {
    std::string hex;
    for (const std::uint8_t byte : edit.bytes) hex += text::upperHexDigits(byte, 2);
    return file + "\n" + std::to_string(edit.at) + "\n" + std::to_string(edit.size) + "\n" + hex;
}

// The frame's traced values and listings, where the page can retouch it and (x, y) is a picture pixel.
bool retouchable(int slot, int x, int y) {
    return slot >= 0 && slot <= 1 && page().frames[static_cast<std::size_t>(slot)] &&
           page().origins[static_cast<std::size_t>(slot)] && x >= 0 && x < screen::kPictureWidth && y >= 0 &&
           y < screen::kPictureHeight;
}

std::string listingName(int slot, raster::Listing listing) {
    return page().listings[static_cast<std::size_t>(slot)] +
           (listing == raster::Listing::Raster ? "/output.png.rp" : "/output.png.rp.ini");
}

// The load that gave pixel (x, y) of frame `slot` its colour value; nullptr where the frame cannot
// be retouched or no load gave it.
const raster::Load* loadAt(int slot, int x, int y) {
    if (!retouchable(slot, x, y)) return nullptr;
    const auto index = static_cast<std::size_t>(slot);
    const raster::ValueOrigins& origins = *page().origins[index];
    const auto load = screen::loadOfPixel(*page().frames[index], origins, x, y);
    return load ? &origins.loads[static_cast<std::size_t>(*load)] : nullptr;
}

std::string_view fileText(const std::string& name) {
    const auto found = page().environment.files.find(std::string_view(name));
    if (found == page().environment.files.end()) return {};
    return {reinterpret_cast<const char*>(found->second.data()), found->second.size()};  // NOLINT: bytes as text
}

// Which image the canvas shows.
enum class Shown { FirstFrame = 0, SecondFrame = 1, BlendYuv = 2, BlendRgb = 3 };

// An image of the picture, as mchview draws it at scale 1; nothing when its frames were not drawn.
std::optional<screen::Image> imageFor(int shown) {
    auto& thePage = page();
    const auto& [first, second] = thePage.frames;
    const auto which = static_cast<Shown>(shown);
    if (which == Shown::FirstFrame && first) return screen::imageOf(*first, thePage.palette, 1);
    if (which == Shown::SecondFrame && second) return screen::imageOf(*second, thePage.palette, 1);
    if ((which == Shown::BlendYuv || which == Shown::BlendRgb) && first && second) {
        const screen::BlendMode mode = which == Shown::BlendYuv ? screen::BlendMode::Yuv : screen::BlendMode::Rgb;
        return screen::blendedImageOf(*first, *second, screen::BlendTable(thePage.palette, mode), 1);
    }
    return std::nullopt;
}

// The canvas's 320 x 240 RGBA pixels of an image of 160 colours a scan line, its rows past the
// colours' last transparent.
const std::uint8_t* canvasOf(std::size_t rows, const std::function<screen::Rgb(std::size_t)>& colourAt) {
    auto& rgba = page().rgba;
    rgba.assign(std::size_t{2} * screen::kPictureWidth * screen::kPictureHeight * 4, 0);
    for (std::size_t at = 0; at < rows * screen::kPictureWidth; ++at) {
        const screen::Rgb colour = colourAt(at);
        for (std::size_t half = 0; half < 2; ++half) {
            const std::size_t out = (at * 2 + half) * 4;
            rgba[out] = colour.red;
            rgba[out + 1] = colour.green;
            rgba[out + 2] = colour.blue;
            rgba[out + 3] = 0xFF;
        }
    }
    return rgba.data();
}

// A search that makes a picture, as mchopt makes it: each of the page's workers holds a run of its
// own, all alike, searches one band of each epoch and takes the others' bands from the rest.
struct Making {
    std::unique_ptr<optimise::PictureRun> run;
    optimise::EpochPlan plan;         // the epoch in hand
    std::vector<std::uint8_t> lines;  // the last band handed out, as bytes
};

Making& making() {
    static Making theMaking;
    return theMaking;
}

// A band's lines as bytes, the same run's copies in the page's other workers reading them: its
// register block, its lines' programs, its lines' rows of players.
static_assert(std::is_trivially_copyable_v<raster::RegisterImage> &&
              std::is_trivially_copyable_v<raster::ScanLineSlots> &&
              std::is_trivially_copyable_v<optimise::PlayerRows>);
constexpr std::size_t kLineBytes = sizeof(raster::ScanLineSlots) + sizeof(optimise::PlayerRows);

std::size_t bandBytes(const optimise::Band& band) {
    return sizeof(raster::RegisterImage) + static_cast<std::size_t>(band.last - band.first) * kLineBytes;
}

void putLines(const optimise::BandLines& lines, std::vector<std::uint8_t>& bytes) {
    const auto put = [&](const void* from, std::size_t size) {
        const auto* begin = static_cast<const std::uint8_t*>(from);
        bytes.insert(bytes.end(), begin, begin + size);
    };
    put(lines.registers.data(), sizeof(raster::RegisterImage));
    put(lines.program.data(), lines.program.size() * sizeof(raster::ScanLineSlots));
    put(lines.rows.data(), lines.rows.size() * sizeof(optimise::PlayerRows));
}

optimise::BandLines takeLines(const optimise::Band& band, const std::uint8_t* bytes) {
    const auto size = static_cast<std::size_t>(band.last - band.first);
    optimise::BandLines lines;
    lines.program.resize(size);
    lines.rows.resize(size);
    std::memcpy(lines.registers.data(), bytes, sizeof(raster::RegisterImage));
    bytes += sizeof(raster::RegisterImage);
    std::memcpy(lines.program.data(), bytes, size * sizeof(raster::ScanLineSlots));
    bytes += size * sizeof(raster::ScanLineSlots);
    std::memcpy(lines.rows.data(), bytes, size * sizeof(optimise::PlayerRows));
    return lines;
}

}  // namespace
}  // namespace mchpack::web

using mchpack::web::page;

extern "C" {

// Forgets every file, message and drawn frame, and takes the built-in palette again.
EMSCRIPTEN_KEEPALIVE void pageReset() {
    auto& thePage = page();
    thePage.environment.files.clear();
    thePage.environment.directories.clear();
    thePage.environment.messages.clear();
    thePage.frames = {};
    thePage.palette = mchpack::screen::kLaooPalette;
    thePage.source.reset();
    thePage.stretched.reset();
    thePage.difference.reset();
}

// Makes a directory in the page's files.
EMSCRIPTEN_KEEPALIVE void pageMakeDirectory(const char* name) {
    page().environment.directories.emplace(name);
}

// Makes a file of `size` bytes in the page's files, for the page to fill through pageFileData (a
// chosen file goes into the core's memory once, and nowhere else); false when memory ran out.
EMSCRIPTEN_KEEPALIVE int pageNewFile(const char* name, std::size_t size) {
    try {
        page().environment.files[name].resize(size);
        return 1;
    } catch (const std::bad_alloc&) {
        page().environment.files.erase(name);
        return 0;
    }
}

// The size of a file in the page's files; -1 when there is none.
EMSCRIPTEN_KEEPALIVE int pageFileSize(const char* name) {
    const auto& files = page().environment.files;
    const auto found = files.find(std::string_view(name));
    return found == files.end() ? -1 : static_cast<int>(found->second.size());
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* pageFileData(const char* name) {
    const auto& files = page().environment.files;
    const auto found = files.find(std::string_view(name));
    return found == files.end() ? nullptr : found->second.data();
}

// What the programs printed since the last call, standard output and standard error as one text.
EMSCRIPTEN_KEEPALIVE const char* pageTakeMessages() {
    auto& thePage = page();
    thePage.result = std::move(thePage.environment.messages);
    thePage.environment.messages.clear();
    return thePage.result.c_str();
}

// Runs a program on the page's files and gives its exit status: "mchpack" in the directory that
// `arguments` names (the converter takes no arguments), "mchunpack", "mchview" and "mchxex" with
// their arguments, one a line.
EMSCRIPTEN_KEEPALIVE int pageRun(const char* program, const char* arguments) {
    auto& environment = page().environment;
    const std::string_view name(program);
    const std::vector<std::string_view> words = mchpack::web::argumentsOf(arguments);
    if (name == "mchpack") {
        mchpack::platform::DirectoryEnvironment directory(environment, words.empty() ? "." : std::string(words[0]));
        return mchpack::run::convertInDirectory(directory);
    }
    if (name == "mchunpack") return mchpack::unpack::runUnpack(words, environment);
    if (name == "mchxex") return mchpack::xex::runXex(words, environment);
    return mchpack::view::runView(words, environment);
}

// Draws the combined picture file of that name, one that mchview draws, as frame `slot` (0 or 1);
// false when there is no such file of the right size.
EMSCRIPTEN_KEEPALIVE int pageDrawFrame(int slot, const char* name) {
    auto& thePage = page();
    const auto found = thePage.environment.files.find(std::string_view(name));
    if (found == thePage.environment.files.end() || found->second.size() != mchpack::output::kCombinedFileSize ||
        slot < 0 || slot > 1) {
        return 0;
    }
    const std::span<const std::uint8_t, mchpack::output::kCombinedFileSize> file(found->second.data(),
                                                                                 mchpack::output::kCombinedFileSize);
    thePage.frames[static_cast<std::size_t>(slot)] = mchpack::screen::drawScreen(mchpack::screen::pictureOf(file));
    return 1;
}

// Takes the colours from the palette file `name`, chosen as `chosen`: gives an empty text, or, for a
// file too short for a palette, mchview's message for it.
EMSCRIPTEN_KEEPALIVE const char* pageUsePalette(const char* name, const char* chosen) {
    auto& thePage = page();
    const auto found = thePage.environment.files.find(std::string_view(name));
    const std::size_t size = found == thePage.environment.files.end() ? 0 : found->second.size();
    const std::optional<mchpack::screen::Palette> palette =
        size == 0 ? std::nullopt : mchpack::screen::paletteFromFile(found->second);
    thePage.result.clear();
    if (palette) {
        thePage.palette = *palette;
    } else {
        thePage.result = std::string(mchpack::report::kViewName) + ": " +
                         mchpack::report::filled(mchpack::report::kViewShortPalette, {chosen, std::to_string(size)});
    }
    return thePage.result.c_str();
}

// The canvas's pixels, 320 x 240 RGBA, of a frame or of the blend of both, as mchview draws them at
// scale 1; nullptr when that frame was not drawn.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pageImage(int shown) {
    auto& thePage = page();
    const std::optional<mchpack::screen::Image> image = mchpack::web::imageFor(shown);
    if (!image) return nullptr;
    thePage.rgba.clear();
    for (std::size_t at = 0; at < image->rgb.size(); at += 3) {
        thePage.rgba.insert(thePage.rgba.end(), {image->rgb[at], image->rgb[at + 1], image->rgb[at + 2], 0xFF});
    }
    return thePage.rgba.data();
}

// Takes the image file `name`, chosen as `chosen`, as the source the picture is compared with: gives
// an empty text, or mchview's message for an image it cannot read.
EMSCRIPTEN_KEEPALIVE const char* pageUseSource(const char* name, const char* chosen) {
    auto& thePage = page();
    thePage.source.reset();
    thePage.stretched.reset();
    thePage.difference.reset();
    thePage.result.clear();
    thePage.sourceWarning.clear();
    const auto found = thePage.environment.files.find(std::string_view(name));
    try {
        if (found == thePage.environment.files.end()) throw mchpack::screen::SourceImageRefused("");
        thePage.source = mchpack::screen::decodeSourceImage(found->second);
        if (thePage.source->endsEarly) thePage.sourceWarning = mchpack::view::endsEarlyWarning(chosen, *thePage.source);
    } catch (const mchpack::screen::SourceImageRefused& refused) {
        thePage.result = std::string(mchpack::report::kViewName) + ": " +
                         mchpack::report::filled(mchpack::report::kViewCannotReadSource, {chosen, refused.reason()});
    }
    return thePage.result.c_str();
}

// The warning that mchview gives for the source taken last, as it ends early; empty where it gives none.
EMSCRIPTEN_KEEPALIVE const char* pageSourceWarning() {
    return page().sourceWarning.c_str();
}

// Stretches the source to the scan lines of the bitmap listing `bitmap` (a file of the page's), or to
// all 240 where it names none; gives the scan lines, 0 where there is no source.
EMSCRIPTEN_KEEPALIVE int pageStretchSource(const char* bitmap) {
    auto& thePage = page();
    if (!thePage.source) return 0;
    const auto found = thePage.environment.files.find(std::string_view(bitmap));
    const int lines = found == thePage.environment.files.end() ? mchpack::screen::kPictureHeight
                                                               : mchpack::screen::bitmapScanLines(found->second.size());
    // An edit changes the scan lines only where it lengthens a short bitmap listing.
    if (!thePage.stretched || thePage.stretched->height != lines) {
        thePage.stretched = mchpack::screen::stretchSource(*thePage.source, lines);
    }
    return lines;
}

// The stretched source as the canvas shows it, each value rounded to the nearest.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pageSourceImage() {
    const auto& stretched = page().stretched;
    if (!stretched) return nullptr;
    return mchpack::web::canvasOf(static_cast<std::size_t>(stretched->height), [&](std::size_t at) {
        const auto& rgb = stretched->rgb[at];
        const auto rounded = [](double value) { return static_cast<std::uint8_t>(std::lround(value)); };
        return mchpack::screen::Rgb{rounded(rgb[0]), rounded(rgb[1]), rounded(rgb[2])};
    });
}

// Measures image `shown` against the source: false where there is no source or no such image. The
// functions below give what was measured.
EMSCRIPTEN_KEEPALIVE int pageMeasure(int shown) {
    auto& thePage = page();
    const std::optional<mchpack::screen::Image> image = mchpack::web::imageFor(shown);
    if (!image || !thePage.stretched) return 0;
    thePage.difference =
        mchpack::screen::measureDifference(*thePage.stretched, mchpack::screen::pictureColours(*image));
    const std::vector<int> worst =
        mchpack::screen::linesThatDifferMost(*thePage.difference, mchpack::screen::kNamedLines);
    thePage.worst.assign(worst.begin(), worst.end());
    return 1;
}

// The difference at each pixel measured, 160 a scan line; then each scan line's mean.
EMSCRIPTEN_KEEPALIVE const double* pageDifferencePixels() {
    return page().difference->pixels.data();
}
EMSCRIPTEN_KEEPALIVE const double* pageLineMeans() {
    return page().difference->lineMeans.data();
}
// The scan lines that differ most, largest first: as many as pageWorstCount says.
EMSCRIPTEN_KEEPALIVE const std::int32_t* pageWorstLines() {
    return page().worst.data();
}
EMSCRIPTEN_KEEPALIVE int pageWorstCount() {
    return static_cast<int>(page().worst.size());
}

// The lines that mchview prints of the difference from the source `chosen`, then the mean and the
// largest as they print them, a line each.
EMSCRIPTEN_KEEPALIVE const char* pageDifferenceText(const char* chosen) {
    auto& thePage = page();
    const mchpack::screen::Difference& difference = *thePage.difference;
    const auto lines = mchpack::screen::differenceLines(difference, chosen);
    thePage.result = lines[0] + "\n" + lines[1] + "\n" + mchpack::screen::figureText(difference.mean) + "\n" +
                     mchpack::screen::figureText(difference.largest);
    return thePage.result.c_str();
}

// The map of the difference measured, as the canvas shows it: mchview's map at scale 1.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pageDifferenceMap() {
    const mchpack::screen::Difference& difference = *page().difference;
    return mchpack::web::canvasOf(static_cast<std::size_t>(difference.height),
                                  [&](std::size_t at) { return mchpack::screen::mapColourOf(difference.pixels[at]); });
}

// Writes the map of the difference measured last into the page's files as `name`, the PNG that
// mchview --source writes at scale 1; false where nothing was measured.
EMSCRIPTEN_KEEPALIVE int pageMapFile(const char* name) {
    auto& thePage = page();
    if (!thePage.difference) return 0;
    thePage.environment.files[name] =
        mchpack::screen::encodePng(mchpack::screen::differenceMap(*thePage.difference, 1));
    return 1;
}

// The map's colours for differences 0, 0.1, ... 20, three bytes each, for its legend.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pageMapLegend() {
    auto& rgba = page().rgba;
    rgba.clear();
    constexpr int kSteps = 200;
    for (int step = 0; step <= kSteps; ++step) {
        const mchpack::screen::Rgb colour = mchpack::screen::mapColourOf(mchpack::screen::kMapTop * step / kSteps);
        rgba.insert(rgba.end(), {colour.red, colour.green, colour.blue});
    }
    return rgba.data();
}

// The colour value whose colour in the palette is nearest to the source's at pixel (x, y); -1 where
// there is no source there.
EMSCRIPTEN_KEEPALIVE int pageNearest(int x, int y) {
    const auto& thePage = page();
    if (!thePage.stretched || x < 0 || x >= mchpack::screen::kPictureWidth || y < 0 || y >= thePage.stretched->height) {
        return -1;
    }
    const std::size_t at = static_cast<std::size_t>(y) * mchpack::screen::kPictureWidth + static_cast<std::size_t>(x);
    return mchpack::screen::nearestValue(thePage.palette, thePage.stretched->lab[at]);
}

// What the screen model says of a picture pixel of frame `slot`: its colour value in the low byte,
// and where the colour came from (0 COLBAK, 1-3 COLOR0-COLOR2, 4-7 players 0-3) in the next; -1 for
// no such pixel.
EMSCRIPTEN_KEEPALIVE int pagePixel(int slot, int x, int y) {
    const auto& frames = page().frames;
    if (slot < 0 || slot > 1 || !frames[static_cast<std::size_t>(slot)] || x < 0 ||
        x >= mchpack::screen::kPictureWidth || y < 0 || y >= mchpack::screen::kPictureHeight) {
        return -1;
    }
    const mchpack::screen::Screen& screen = *frames[static_cast<std::size_t>(slot)];
    return screen.at(x, y) | (static_cast<int>(screen.sourceAt(x, y)) << 8);
}

// The palette's 256 colours, three bytes each.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pagePalette() {
    auto& thePage = page();
    thePage.rgba.clear();
    for (const auto& colour : thePage.palette)
        thePage.rgba.insert(thePage.rgba.end(), {colour.red, colour.green, colour.blue});
    return thePage.rgba.data();
}

// Makes frame `slot` one that can be retouched: the listings in `directory`, which its drawn frame
// was converted from, are traced. False where they do not convert.
EMSCRIPTEN_KEEPALIVE int pageTrace(int slot, const char* directory) {
    using mchpack::web::fileText;
    auto& thePage = page();
    if (slot < 0 || slot > 1) return 0;
    const auto index = static_cast<std::size_t>(slot);
    thePage.listings[index] = directory;
    thePage.origins[index].reset();
    try {
        thePage.origins[index] = mchpack::raster::traceValueOrigins(
            fileText(mchpack::web::listingName(slot, mchpack::raster::Listing::Raster)),
            fileText(mchpack::web::listingName(slot, mchpack::raster::Listing::Init)));
        return 1;
    } catch (...) {  // NOLINT(bugprone-empty-catch): listings that stop the conversion are not retouched
        return 0;
    }
}

// What each bitmap value would show at each pixel of frame `slot`, four values a pixel, row by row;
// then, a byte a pixel, the register that shows for the value 0 (as pagePixel names registers).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pageChoices(int slot) {
    auto& thePage = page();
    if (slot < 0 || slot > 1 || !thePage.frames[static_cast<std::size_t>(slot)]) return nullptr;
    const mchpack::screen::Screen& screen = *thePage.frames[static_cast<std::size_t>(slot)];
    thePage.rgba.clear();
    for (const auto& choices : screen.choices) thePage.rgba.insert(thePage.rgba.end(), choices.begin(), choices.end());
    for (const auto source : screen.backgrounds) thePage.rgba.push_back(static_cast<std::uint8_t>(source));
    return thePage.rgba.data();
}

// Where the colour value of pixel (x, y) of frame `slot` came from: the listing's name, the line
// number, the line and how many other stores took the same load's value, a line each; an empty text
// where no load gave it.
EMSCRIPTEN_KEEPALIVE const char* pageOrigin(int slot, int x, int y) {
    auto& thePage = page();
    thePage.result.clear();
    const mchpack::raster::Load* load = mchpack::web::loadAt(slot, x, y);
    if (load == nullptr) return thePage.result.c_str();
    const mchpack::raster::Load& found = *load;
    const std::string_view listing = mchpack::web::fileText(mchpack::web::listingName(slot, found.listing));
    thePage.result = std::string(found.listing == mchpack::raster::Listing::Raster ? ".rp" : ".rp.ini") + "\n" +
                     std::to_string(mchpack::raster::lineNumberAt(listing, found.operandAt)) + "\n" +
                     std::string(mchpack::raster::lineAt(listing, found.operandAt)) + "\n" +
                     std::to_string(found.stores == 0 ? 0 : found.stores - 1);
    return thePage.result.c_str();
}

// The edit that sets the colour value of pixel (x, y) of frame `slot` to `value`, by the load that
// gave it, as pageApplyEdit takes it; an empty text where no load gave it.
EMSCRIPTEN_KEEPALIVE const char* pageColourEdit(int slot, int x, int y, int value) {
    auto& thePage = page();
    thePage.result.clear();
    const mchpack::raster::Load* load = mchpack::web::loadAt(slot, x, y);
    if (load == nullptr) return thePage.result.c_str();
    thePage.result = mchpack::web::editText(mchpack::web::listingName(slot, load->listing),
                                            mchpack::screen::colourEdit(*load, static_cast<std::uint8_t>(value)));
    return thePage.result.c_str();
}

// The edit that sets pixel (x, y) of frame `slot` to bitmap value `bits`, as pageApplyEdit takes it.
EMSCRIPTEN_KEEPALIVE const char* pagePixelEdit(int slot, int x, int y, int bits) {
    auto& thePage = page();
    thePage.result.clear();
    if (!mchpack::web::retouchable(slot, x, y)) return thePage.result.c_str();
    const std::string name = thePage.listings[static_cast<std::size_t>(slot)] + "/output.png.mic";
    const auto& bitmap = thePage.environment.files[name];
    thePage.result =
        mchpack::web::editText(name, mchpack::screen::pixelEdit(bitmap, x, y, static_cast<unsigned>(bits)));
    return thePage.result.c_str();
}

// Makes an edit in the page's files, as the functions above give it, and gives the edit that undoes
// it in the same form; an empty text for an edit that does not fit its file.
EMSCRIPTEN_KEEPALIVE const char* pageApplyEdit(const char* edit) {
    auto& thePage = page();
    thePage.result.clear();
    std::vector<std::string_view> lines = mchpack::web::argumentsOf(edit);
    if (lines.size() != 4) return thePage.result.c_str();
    const std::string name(lines[0]);
    const auto number = [](std::string_view digits) {
        std::size_t value = 0;
        for (const char digit : digits) value = value * 10 + static_cast<std::size_t>(digit - '0');
        return value;
    };
    const std::size_t at = number(lines[1]);
    const std::size_t size = number(lines[2]);
    const std::string_view hex = lines[3];
    const auto found = thePage.environment.files.find(std::string_view(name));
    if (found == thePage.environment.files.end() || hex.size() % 2 != 0) return thePage.result.c_str();
    mchpack::screen::ByteEdit change{at, size, {}};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int byte = mchpack::text::hexByte(hex[i], hex[i + 1]);
        if (byte < 0) return thePage.result.c_str();
        change.bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    try {
        thePage.result = mchpack::web::editText(name, mchpack::screen::applyEdit(found->second, change));
    } catch (const std::out_of_range&) {  // NOLINT(bugprone-empty-catch): the empty text says it
    }
    return thePage.result.c_str();
}

// Begins a search for a picture of the source taken last (pageUseSource), in the palette taken last:
// `frames` 1 or 2, `dither` 0 none, 1 diffusion, 2 ordered, the run's seed, its bands (one a worker of
// the page), and its count of evaluations (0: none, a run until stopped). Gives 1, or 0 without a source.
EMSCRIPTEN_KEEPALIVE int pageMakeBegin(int frames, int dither, double seed, int bands, double evaluations) {
    auto& thePage = page();
    auto& theMaking = mchpack::web::making();
    theMaking.run.reset();
    if (!thePage.source) return 0;
    mchpack::optimise::RunSettings settings;
    settings.frames = frames == 2 ? 2 : 1;
    settings.dither = dither == 1   ? mchpack::optimise::Dither::Diffusion
                      : dither == 2 ? mchpack::optimise::Dither::Ordered
                                    : mchpack::optimise::Dither::None;
    settings.seed = static_cast<std::uint64_t>(seed);
    settings.bands = static_cast<unsigned>(std::clamp(bands, 1, 30));
    if (evaluations > 0) {
        settings.evaluations = static_cast<std::uint64_t>(evaluations);
    } else {
        // A run until stopped shows its picture after each epoch: at least twice a second. A band's
        // 200,000 evaluations took 0.5 s in Chromium (400,000 a second; mchopt's 600,000, 1.5 s);
        // epochs of 150,000 were shown every 0.48 s, the longest wait 0.59 s, on 15 workers.
        constexpr std::uint64_t kShownEpoch = 120000;
        settings.epochEvaluations = kShownEpoch;
    }
    theMaking.run = std::make_unique<mchpack::optimise::PictureRun>(
        mchpack::screen::stretchSource(*thePage.source, mchpack::screen::kPictureHeight), thePage.palette, settings);
    return 1;
}

// Whether a table is to be filled before the next epoch; then this worker fills its part `part`,
// gives its sum, and hands out its bytes (pageMakeLines) for the others.
EMSCRIPTEN_KEEPALIVE int pageMakeNeedsTable() {
    return mchpack::web::making().run->needsTable() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE double pageMakeFillPart(int part) {
    auto& theMaking = mchpack::web::making();
    const auto k = static_cast<unsigned>(part);
    const double sum = theMaking.run->fillPart(k);
    const std::span<const std::uint8_t> bytes = theMaking.run->partBytes(k);
    theMaking.lines.assign(bytes.begin(), bytes.end());
    return sum;
}

// Takes every part of the table: `sums`, the parts' sums in their order, `count` of them, and
// `bytes`, the parts one after another.
EMSCRIPTEN_KEEPALIVE void pageMakeTakeTable(const double* sums, int count, const std::uint8_t* bytes, int size) {
    auto& run = *mchpack::web::making().run;
    std::size_t at = 0;
    const std::span<const std::uint8_t> all(bytes, static_cast<std::size_t>(size));
    for (int k = 0; k < count; ++k) {
        const std::size_t part = run.partSize(static_cast<unsigned>(k));
        if (at + part > all.size()) break;
        run.takePart(static_cast<unsigned>(k), all.subspan(at, part));
        at += part;
    }
    run.tableFilled(std::span<const double>(sums, static_cast<std::size_t>(count)));
}

// The floor, as mchopt prints it.
EMSCRIPTEN_KEEPALIVE const char* pageMakeFloor() {  // once the first table is filled
    page().result = mchpack::screen::figureText(mchpack::web::making().run->floor());
    return page().result.c_str();
}

// Plans the next epoch and searches band `band` of it; gives the evaluations made. A band past the
// plan's is the page's viewer's, which searches nothing and follows the others.
EMSCRIPTEN_KEEPALIVE double pageMakeSearch(int band) {
    auto& theMaking = mchpack::web::making();
    theMaking.plan = theMaking.run->planEpoch(theMaking.run->slackFor(0, 0));
    theMaking.lines.clear();
    const auto k = static_cast<unsigned>(band);
    if (k >= theMaking.plan.bands.size()) return 0;
    const std::atomic<bool> never{false};
    const std::uint64_t made = theMaking.run->searchBand(theMaking.plan, k, never);
    mchpack::web::putLines(theMaking.run->linesOf(theMaking.plan, k), theMaking.lines);
    return static_cast<double>(made);
}

// The band searched last, as bytes for the other workers.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pageMakeLines() {
    return mchpack::web::making().lines.data();
}
EMSCRIPTEN_KEEPALIVE int pageMakeLinesSize() {
    return static_cast<int>(mchpack::web::making().lines.size());
}

// Takes every band of the epoch (`bytes`, the bands' bytes one after another in their order), made in
// `made` evaluations in all, and ends the epoch, the slice too where `sliceOver`. Gives 1 where a
// slice ended, 2 more where the run's evaluations are all made; -1 where the bytes are not the plan's.
EMSCRIPTEN_KEEPALIVE int pageMakeAdopt(const std::uint8_t* bytes, int size, double made, int sliceOver) {
    auto& theMaking = mchpack::web::making();
    std::vector<mchpack::optimise::BandLines> bands;
    std::size_t at = 0;
    for (const mchpack::optimise::Band& band : theMaking.plan.bands) {
        if (at + mchpack::web::bandBytes(band) > static_cast<std::size_t>(size)) return -1;
        bands.push_back(mchpack::web::takeLines(band, bytes + at));
        at += mchpack::web::bandBytes(band);
    }
    theMaking.run->adopt(theMaking.plan, bands);
    const bool ended = theMaking.run->endEpoch(static_cast<std::uint64_t>(made), sliceOver != 0);
    return (ended ? 1 : 0) + (theMaking.run->counted() ? 2 : 0);
}

// The search's best so far: its mean in the search's measure, drawn (as pageImage draws, the blend
// of two frames in yuv), measured as mchview measures it, and written as listings into `directory`
// (or its 1 and 2), where the page's files are.
EMSCRIPTEN_KEEPALIVE double pageMakeMean() {
    return mchpack::web::making().run->bestMean();
}
EMSCRIPTEN_KEEPALIVE double pageMakeEvaluations() {
    return static_cast<double>(mchpack::web::making().run->evaluations());
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pageMakeImage() {
    auto& thePage = page();
    const std::vector<mchpack::screen::Picture> pictures = mchpack::web::making().run->bestPictures();
    thePage.frames = {};
    for (std::size_t f = 0; f < pictures.size() && f < 2; ++f)
        thePage.frames[f] = mchpack::screen::drawScreen(pictures[f]);
    return pageImage(pictures.size() == 2 ? 2 : 0);
}
// The figure of the best so far as mchview prints it, and its ratio to the floor: "7.16 1.113".
EMSCRIPTEN_KEEPALIVE const char* pageMakeMeasure() {
    auto& thePage = page();
    const auto& run = *mchpack::web::making().run;
    const double mean = run.measure(run.bestPictures()).mean;
    thePage.result = mchpack::screen::figureText(mean) + " " + mchpack::screen::ratioText(mean, run.floor());
    return thePage.result.c_str();
}
EMSCRIPTEN_KEEPALIVE int pageMakeWrite(const char* directory, const char* source) {
    auto& thePage = page();
    const std::vector<mchpack::screen::Picture> pictures = mchpack::web::making().run->bestPictures();
    for (std::size_t f = 0; f < pictures.size(); ++f) {
        const std::string frame =
            pictures.size() == 1 ? std::string(directory) : std::string(directory) + "/" + std::to_string(f + 1);
        const mchpack::output::Listings listings = mchpack::optimise::listingsOf(pictures[f], source);
        const std::array<std::pair<std::string_view, const std::string*>, 4> files{{
            {mchpack::report::kRasterListing, &listings.raster},
            {mchpack::report::kInitListing, &listings.init},
            {mchpack::report::kPmgListing, &listings.pmg},
            {mchpack::report::kBitmapFile, &listings.bitmap},
        }};
        thePage.environment.directories.emplace(frame);
        for (const auto& [name, text] : files) {
            thePage.environment.files[frame + "/" + std::string(name)].assign(text->begin(), text->end());
        }
    }
    return static_cast<int>(pictures.size());
}

// Gives a run of a count, gone on with, `more` evaluations to make.
EMSCRIPTEN_KEEPALIVE void pageMakeExtend(double more) {
    auto& theMaking = mchpack::web::making();
    if (more > 0 && theMaking.run) theMaking.run->extend(static_cast<std::uint64_t>(more));
}

}  // extern "C"
