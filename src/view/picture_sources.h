// The pictures that mchview and mchxex take: combined picture files as mchunpack accepts them, or
// directories converted in memory as mchpack converts them there, one or two of them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/combined_file.h"
#include "platform/environment.h"
#include "report/program_answers.h"

namespace mchpack::view {

// The lines that a program says of a source it cannot take.
struct SourceTexts {
    std::string_view refusedAdvice;      // below a refused file's departures
    std::string_view nothingMade;        // below that
    std::string_view conversionStopped;  // "{}: the conversion stopped, as above; ..."
    std::string_view frameNotTaken;      // of two frames: which one it was, "the {} ({}) ..."
};

// One source, and the picture it holds once read.
struct Frame {
    std::string source;
    bool directory = false;
    std::string name;  // which frame it is, when there are two; empty when it is the only one
    std::optional<output::CombinedFile> file;
    // The scan lines that its bitmap holds: those of a directory's bitmap listing (its bytes / 40, from
    // 1 to 240), all 240 of a combined file.
    int scanLines = static_cast<int>(raster::kScanLines);
};

// The frames that the operands name: the first and second frame of two, or the only one.
std::vector<Frame> framesOf(std::span<const std::string_view> operands);

class SourceReader {
public:
    SourceReader(platform::Environment& environment, const report::ProgramTexts& program, const SourceTexts& texts)
        : environment_(environment), program_(program), texts_(texts) {}

    // The status of a source that is neither a file nor a directory; nothing when each is one.
    std::optional<int> checkThere(std::vector<Frame>& frames);
    // Reads or converts each frame in turn; the status of the first that gives no picture, which
    // has said why, or nothing when all have one.
    std::optional<int> readAll(std::vector<Frame>& frames);

    // A line of the program on standard error, and the usage status.
    int trouble(const std::string& text);

private:
    int notTaken(const Frame& frame, int status);
    int read(Frame& frame);
    int convert(Frame& frame);

    platform::Environment& environment_;
    const report::ProgramTexts& program_;
    const SourceTexts& texts_;
};

// The statuses that both programs give for a source.
inline constexpr int kStatusTaken = 0;
inline constexpr int kStatusNoPicture = 1;
inline constexpr int kStatusSourceTrouble = 2;  // a usage or file-system error

}  // namespace mchpack::view
