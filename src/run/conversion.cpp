// The conversion run: pass order, listing reading, missing files and the end of a run.
#include "run/conversion.h"

#include <new>
#include <string>
#include <vector>

#include "output/combined_file.h"
#include "run/messages.h"

namespace mchpack::run {

namespace {

// Runs one step of the run; an unhandled error that passes through it names the step as a frame.
template <typename Step>
void inStep(Place place, Step step) {
    try {
        step();
    } catch (UnhandledError& error) {
        error.addFrame(place);
        throw;
    }
}

// The eight upper-case hexadecimal digits of a place code.
std::string hexPlace(Place place) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    auto code = static_cast<std::uint32_t>(place);
    std::string digits(8, '0');
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, code >>= 4) *digit = kDigits[code & 0xF];
    return digits;
}

}  // namespace

void reportMissingFile(std::string_view name) {
    std::string message(kCannotOpenFile);
    message.append(name).append(kCannotOpenFileEnd);
    throw HandledStop({std::string(), std::move(message)});
}

void readListing(Environment& environment, std::string_view name, const LineHandler& handler) {
    if (!environment.fileExists(name)) reportMissingFile(name);
    ListingSplitter splitter;
    environment.readFile(name, [&](std::string_view bytes) { return splitter.feed(bytes, handler); });
    splitter.finish(handler);
}

void writeCombinedFile(const ConversionState& state, Environment& environment) {
    if (!environment.fileExists(kBitmapFile)) reportMissingFile(kBitmapFile);
    std::vector<std::uint8_t> bitmap;
    environment.readFile(kBitmapFile, [&](std::string_view bytes) {
        const std::size_t wanted = std::min(bytes.size(), output::kBitmapReadLimit - bitmap.size());
        bitmap.insert(bitmap.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(wanted));
        return bitmap.size() < output::kBitmapReadLimit;
    });
    const output::CombinedFile file =
        output::layOutCombinedFile({state.raster.registers, state.pmg, state.snapshot}, bitmap);
    environment.replaceFile(kOutputFile, file);
}

void runConversion(ConversionState& state, Environment& environment) {
    raster::RasterState& raster = state.raster;
    const LineHandler interpret = [&](std::string_view line) {
        raster::interpretRasterLine(line, raster, environment);
    };

    raster.listing = {-1, 0};
    raster.labelNumbering = raster::LabelNumbering::Open;
    raster.lostSlots.enabled = true;
    inStep(Place::RasterPass, [&] { readListing(environment, kRasterListing, interpret); });
    raster::trimTrailingDelays(raster.table);
    state.snapshot = raster.table;

    // The initial-register listing counts from scan line 0 without a label; its slots land in the
    // live table only, which nothing reads any more, so they are not worth a warning.
    raster.listing = {0, 0};
    raster.labelNumbering = raster::LabelNumbering::Open;  // each listing numbers its labels its own way
    raster.lostSlots.enabled = false;
    inStep(Place::InitPass, [&] { readListing(environment, kInitListing, interpret); });
    raster::applyFixedOverrides(raster.registers);

    raster.listing.slotCounter = 0;
    inStep(Place::PmgPass, [&] {
        readListing(environment, kPmgListing,
                    [&](std::string_view line) { pmg::decodePmgLine(line, raster.listing, state.pmg); });
    });
    inStep(Place::CombinedFile, [&] { writeCombinedFile(state, environment); });
}

std::vector<std::string> unhandledErrorReport(const UnhandledError& error) {
    std::vector<std::string> lines;
    lines.push_back(std::string(kUnhandledAt) + hexPlace(error.frames().front()) + ":");
    lines.push_back(error.kind() + ": " + error.message());
    for (Place frame : error.frames()) lines.push_back(std::string(kFramePrefix) + hexPlace(frame));
    lines.emplace_back();
    return lines;
}

namespace {

int reportUnhandled(Environment& environment, UnhandledError& error) {
    error.addFrame(Place::Run);
    for (const std::string& line : unhandledErrorReport(error)) environment.printErrorLine(line);
    return kStatusUnhandled;
}

}  // namespace

int convertInDirectory(Environment& environment) {
    try {
        try {
            auto state = std::make_unique<ConversionState>();
            runConversion(*state, environment);
        } catch (const HandledStop& stop) {
            inStep(Place::MessageOutput, [&] {
                for (const std::string& line : stop.lines()) environment.printLine(line);
            });
        } catch (const std::bad_alloc&) {
            throw UnhandledError(kOutOfMemoryKind, std::string(kOutOfMemory), Place::OutOfMemory);
        }
    } catch (UnhandledError& error) {
        return reportUnhandled(environment, error);
    }
    return kStatusDone;
}

}  // namespace mchpack::run
