// The conversion run: pass order, listing reading, missing files and the end of a run.
#include "run/conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "output/combined_file.h"
#include "report/messages.h"
#include "text/characters.h"

namespace mchpack::run {

namespace {

// Where a failed file operation arose, as the report names it.
report::Place placeOf(report::FileOperation operation) {
    switch (operation) {
        case report::FileOperation::Open:
            return report::Place::OpenFile;
        case report::FileOperation::Read:
            return report::Place::ReadFile;
        case report::FileOperation::Close:
            return report::Place::CloseFile;
        case report::FileOperation::Create:
            return report::Place::CreateOutput;
        case report::FileOperation::Write:
            return report::Place::WriteOutput;
        case report::FileOperation::Replace:
            return report::Place::ReplaceOutput;
        case report::FileOperation::MakeDirectory:
            return report::Place::MakeDirectory;
        case report::FileOperation::WriteStdout:
            break;
    }
    return report::Place::WriteStdout;
}

// A failed file operation as the converter reports it: an input/output error at the operation's place.
report::UnhandledError unhandledFrom(const report::FileFailure& failure) {
    return {report::kInOutErrorKind, report::failureText(failure), placeOf(failure.operation())};
}

// Runs one step of the run; an unhandled error that passes through it names the step as a frame.
// A failed file operation becomes such an error here, where it leaves the step that met it.
template <typename Step>
void inStep(report::Place place, Step step) {
    try {
        step();
    } catch (const report::FileFailure& failure) {
        throw unhandledFrom(failure).withFrame(place);
    } catch (report::UnhandledError& error) {
        error.addFrame(place);
        throw;
    }
}

// Hands every line of the listing, read through `buffer`, to `handler`; reports the listing as
// missing when it does not exist.
template <typename Handler>
void readListing(platform::Environment& environment, std::string_view name, std::span<char> buffer,
                 const Handler& handler) {
    text::ListingSplitter splitter;
    if (!environment.readFile(name, buffer, [&](std::string_view bytes) { return splitter.feed(bytes, handler); }))
        reportMissingFile(name);
    splitter.finish(handler);
}

// A place code is reported as this many upper-case hexadecimal digits.
constexpr int kPlaceDigits = 8;

std::string hexPlace(report::Place place) {
    return text::upperHexDigits(static_cast<std::uint32_t>(place), kPlaceDigits);
}

}  // namespace

void reportMissingFile(std::string_view name) {
    std::string message(report::kCannotOpenFile);
    message.append(name).append(report::kCannotOpenFileEnd);
    throw report::HandledStop({std::string(), std::move(message)});
}

void writeCombinedFile(ConversionState& state, platform::Environment& environment) {
    // The used bytes of the bitmap are kept; the rest are read up to the limit and change nothing.
    std::size_t read = 0;
    const bool there = environment.readFile(report::kBitmapFile, state.reads, [&](std::string_view bytes) {
        const std::size_t wanted = std::min(bytes.size(), output::kBitmapReadLimit - read);
        if (read < state.bitmap.size()) {
            const std::size_t kept = std::min(wanted, state.bitmap.size() - read);
            std::memcpy(state.bitmap.data() + read, bytes.data(), kept);
        }
        read += wanted;
        return read < output::kBitmapReadLimit;
    });
    if (!there) reportMissingFile(report::kBitmapFile);
    // Only the bytes that the file held are laid out; the layout reads the rest as 0.
    const std::span<const std::uint8_t> held = std::span(state.bitmap).first(std::min(read, state.bitmap.size()));
    const output::PictureTables tables{state.raster.registers, state.pmg, state.raster.table};
    output::layOutCombinedFile(tables, held, state.file);
    environment.replaceFile(report::kOutputFile, state.file);
}

void runConversion(ConversionState& state, platform::Environment& environment) {
    raster::RasterState& raster = state.raster;
    // One read buffer serves every file of the run; its size is chosen where it is declared.
    const std::span<char> buffer(state.reads);
    const raster::RasterListingLines interpret{raster, environment};

    raster.listing = {-1, 0};
    raster.labelNumbering = raster::LabelNumbering::Open;
    raster.recordsSlots = true;
    inStep(report::Place::RasterPass, [&] { readListing(environment, report::kRasterListing, buffer, interpret); });
    raster::trimTrailingDelays(raster.table);

    // The table now holds what reaches the file. The initial-register listing counts from scan
    // line 0 without a label; its slots would never reach the file, so it records none and the
    // table stays as it is: only its effects on A, X, Y and the registers count.
    raster.listing = {0, 0};
    raster.labelNumbering = raster::LabelNumbering::Open;  // each listing numbers its labels its own way
    raster.recordsSlots = false;
    inStep(report::Place::InitPass, [&] { readListing(environment, report::kInitListing, buffer, interpret); });
    raster::applyFixedOverrides(raster.registers);

    raster.listing.slotCounter = 0;
    inStep(report::Place::PmgPass, [&] {
        readListing(environment, report::kPmgListing, buffer,
                    [&](std::string_view line) { pmg::decodePmgLine(line, raster.listing, state.pmg); });
    });
    inStep(report::Place::CombinedFile, [&] { writeCombinedFile(state, environment); });
}

std::vector<std::string> unhandledErrorReport(const report::UnhandledError& error) {
    std::vector<std::string> lines;
    lines.push_back(std::string(report::kUnhandledAt) + hexPlace(error.frames().front()) + ":");
    lines.push_back(error.kind() + ": " + error.message());
    for (report::Place frame : error.frames()) lines.push_back(std::string(report::kFramePrefix) + hexPlace(frame));
    lines.emplace_back();
    return lines;
}

namespace {

// One line of a report, made in place: a report of running out of memory may take none.
class FixedLine {
public:
    FixedLine& operator<<(std::string_view text) {
        const std::size_t taken = std::min(text.size(), bytes_.size() - size_);
        std::copy_n(text.begin(), taken, bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
        size_ += taken;
        return *this;
    }
    FixedLine& operator<<(report::Place place) {
        for (int shift = 4 * (kPlaceDigits - 1); shift >= 0; shift -= 4) {
            const char digit = text::upperHexDigit(static_cast<std::uint32_t>(place) >> shift);
            *this << std::string_view(&digit, 1);
        }
        return *this;
    }
    std::string_view view() const { return {bytes_.data(), size_}; }

private:
    std::array<char, 64> bytes_{};
    std::size_t size_ = 0;
};

// The report of running out of memory, as unhandledErrorReport makes it for the error that
// arose there, without taking any memory to make it.
int reportOutOfMemory(platform::Environment& environment) {
    try {
        environment.printErrorLine((FixedLine() << report::kUnhandledAt << report::Place::OutOfMemory << ":").view());
        environment.printErrorLine((FixedLine() << report::kOutOfMemoryKind << ": " << report::kOutOfMemory).view());
        environment.printErrorLine((FixedLine() << report::kFramePrefix << report::Place::OutOfMemory).view());
        environment.printErrorLine((FixedLine() << report::kFramePrefix << report::Place::Run).view());
        environment.printErrorLine("");
    } catch (...) {  // NOLINT(bugprone-empty-catch): not even standard error is left to say it on
    }
    return report::kStatusUnhandled;
}

int reportUnhandled(platform::Environment& environment, report::UnhandledError& error) {
    try {
        error.addFrame(report::Place::Run);
        for (const std::string& line : unhandledErrorReport(error)) environment.printErrorLine(line);
    } catch (const std::bad_alloc&) {
        return reportOutOfMemory(environment);
    }
    return report::kStatusUnhandled;
}

// The run, and the printing of what stops it; running out of memory anywhere in them is an
// unhandled error of its own kind.
Ending convertOrStop(platform::Environment& environment) {
    try {
        try {
            // Made without zeroing what the run writes before it reads: zeroed, a real-size conversion
            // takes 841 K instructions instead of 791 K, over the 800 K that a conversion may take, and
            // 1.7 % more time (median of five same-run comparisons of 1000 rounds), under the 2 % that
            // would keep it for its own sake: it stays for that guard. Spelled out, as not every
            // standard library offers make_unique_for_overwrite yet.
            const std::unique_ptr<ConversionState> state(new ConversionState);  // NOLINT(modernize-make-unique)
            // The run writes nearly every page of its state. Provided in one call rather than each by
            // a fault of its own, they make a real-size conversion 2.0 % faster (median of eight
            // same-run comparisons of 1000 alternating rounds, from 1.5 to 2.8 %), with 33 page faults
            // in the whole process instead of 43. Without them, one bench run put a conversion at 1.04
            // times the time of the baseline build that the bench compares it with.
            environment.prepareMemory(std::as_writable_bytes(std::span(state.get(), 1)));
            runConversion(*state, environment);
        } catch (const report::HandledStop& stop) {
            inStep(report::Place::MessageOutput, [&] {
                for (const std::string& line : stop.lines()) environment.printLine(line);
            });
            return Ending::Stopped;
        }
    } catch (const std::bad_alloc&) {
        throw report::UnhandledError(report::kOutOfMemoryKind, std::string(report::kOutOfMemory),
                                     report::Place::OutOfMemory);
    }
    return Ending::Written;
}

}  // namespace

RunEnding convertPicture(platform::Environment& environment) {
    try {
        return {convertOrStop(environment), report::kStatusDone};
    } catch (report::UnhandledError& error) {
        return {Ending::Failed, reportUnhandled(environment, error)};
    } catch (const std::bad_alloc&) {
        // Memory ran out even for the error that says so.
        return {Ending::Failed, reportOutOfMemory(environment)};
    }
}

}  // namespace mchpack::run
