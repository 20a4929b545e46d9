// The pictures that mchview and mchxex take, read or converted with the messages both give.
#include "view/picture_sources.h"

#include <algorithm>

#include "platform/directory_environment.h"
#include "report/errors.h"
#include "report/messages.h"
#include "run/conversion.h"
#include "screen/difference.h"
#include "unpack/candidate_file.h"

namespace mchpack::view {

namespace {

// The directory's files as the converter's run inside it would see them; what it writes as
// output.mch is kept here instead.
class PreviewDirectory final : public platform::DirectoryEnvironment {
public:
    using DirectoryEnvironment::DirectoryEnvironment;

    void createFile(std::string_view name, std::span<const std::uint8_t> bytes) override { replaceFile(name, bytes); }
    void replaceFile(std::string_view /*name*/, std::span<const std::uint8_t> bytes) override {
        if (bytes.size() == output::kCombinedFileSize) {
            converted.emplace();
            std::copy(bytes.begin(), bytes.end(), converted->begin());
        }
    }

    std::optional<output::CombinedFile> converted;
};

}  // namespace

std::vector<Frame> framesOf(std::span<const std::string_view> operands) {
    std::vector<Frame> frames;
    const bool two = operands.size() == 2;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        const std::string_view name = !two     ? std::string_view()
                                      : i == 0 ? report::kViewFirstFrame
                                               : report::kViewSecondFrame;
        frames.push_back({std::string(operands[i]), false, std::string(name), std::nullopt});
    }
    return frames;
}

std::optional<int> SourceReader::checkThere(std::vector<Frame>& frames) {
    for (Frame& frame : frames) {
        frame.directory = environment_.isDirectory(frame.source);
        if (!frame.directory && !environment_.fileExists(frame.source)) {
            return notTaken(frame,
                            trouble(report::filled(report::kCannotRead, {frame.source, report::kViewNoSuchSource})));
        }
    }
    return std::nullopt;
}

std::optional<int> SourceReader::readAll(std::vector<Frame>& frames) {
    for (Frame& frame : frames) {
        const int status = frame.directory ? convert(frame) : read(frame);
        if (status != kStatusTaken) return notTaken(frame, status);
    }
    return std::nullopt;
}

int SourceReader::trouble(const std::string& text) {
    environment_.printErrorLine(program_.says(text));
    return kStatusSourceTrouble;
}

// A frame that cannot be taken ends the run with its own status; of two frames, a last line says
// which one it was.
int SourceReader::notTaken(const Frame& frame, int status) {
    if (!frame.name.empty()) {
        environment_.printErrorLine(program_.says(report::filled(texts_.frameNotTaken, {frame.name, frame.source})));
    }
    return status;
}

// The file as it stands, when mchunpack would accept it.
int SourceReader::read(Frame& frame) {
    const std::string& source = frame.source;
    std::optional<unpack::CandidateFile> candidate;
    try {
        candidate = unpack::readCandidateFile(environment_, source);
    } catch (const report::FileFailure& failure) {
        return trouble(
            report::readFailureText(report::kCannotReadBecause, report::kCannotReadNotAFile, source, failure));
    }
    // It was there when the run began; gone now, it is no more there than at the start.
    if (!candidate) return trouble(report::filled(report::kCannotRead, {source, report::kViewNoSuchSource}));
    if (!candidate->departures.empty()) {
        environment_.printErrorLine(program_.says(report::filled(report::kUnpackRefused, {source})));
        for (const std::string& line : output::describeDepartures(candidate->departures)) {
            environment_.printErrorLine(line);
        }
        environment_.printErrorLine(texts_.refusedAdvice);
        environment_.printErrorLine(texts_.nothingMade);
        return kStatusNoPicture;
    }
    frame.file.emplace();
    std::copy_n(candidate->bytes.begin(), frame.file->size(), frame.file->begin());
    return kStatusTaken;
}

// The converter's run in the directory, in memory, with its messages and statuses.
int SourceReader::convert(Frame& frame) {
    PreviewDirectory directory(environment_, frame.source);
    const run::RunEnding ending = run::convertPicture(directory);
    if (ending.ending == run::Ending::Failed) return ending.status;
    if (ending.ending == run::Ending::Stopped || !directory.converted) {
        environment_.printErrorLine(program_.says(report::filled(texts_.conversionStopped, {frame.source})));
        return kStatusNoPicture;
    }
    frame.file = directory.converted;
    frame.scanLines = screen::bitmapScanLines(directory.fileSize(report::kBitmapFile).value_or(0));
    return kStatusTaken;
}

}  // namespace mchpack::view
