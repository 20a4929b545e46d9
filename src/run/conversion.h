// The conversion run: the passes in their fixed order, the listing reader and the end of a run.
#pragma once

#include <memory>
#include <string_view>

#include "output/combined_file.h"
#include "platform/environment.h"
#include "pmg/decoder.h"
#include "raster/interpreter.h"
#include "report/errors.h"
#include "text/line_splitter.h"

namespace mchpack::run {

// Everything a conversion builds, and the buffer it reads through; all zero at the start, but for
// the bitmap, the file and the buffer: a run takes its state default-initialised and leaves those
// bytes as they come. It reads as many bytes of the bitmap as the file holds, and the layout writes
// the file whole.
struct ConversionState {
    raster::RasterState raster;  // listing state, register image, the raster listing's instruction table
    pmg::PmgStream pmg{};
    std::array<std::uint8_t, output::kBitmapUsedBytes> bitmap;  // the used bytes of the bitmap file
    output::CombinedFile file;                                  // the file, laid out last
    std::array<char, platform::kLargeFileChunk> reads;          // every file of the run is read through it
};

// Ends the run with the missing-file report: throws HandledStop (an empty line, then the name).
[[noreturn]] void reportMissingFile(std::string_view name);

// Reads the bitmap through the state's read buffer, lays out the combined picture file in
// `state.file` and replaces "output.mch" by it.
void writeCombinedFile(ConversionState& state, platform::Environment& environment);

// The passes in their order, from the first listing to the written file. Throws report::HandledStop or
// report::UnhandledError where the run ends early.
void runConversion(ConversionState& state, platform::Environment& environment);

// The report of an unhandled error, line by line, without line ends.
std::vector<std::string> unhandledErrorReport(const report::UnhandledError& error);

// How a whole run ended: with the file written, with a handled stop, or with an unhandled error.
enum class Ending { Written, Stopped, Failed };

struct RunEnding {
    Ending ending;
    int status;  // the exit status that the converter gives for it
};

// A whole run as the program carries it out: converts, prints what ends the run, and says how it
// ended.
RunEnding convertPicture(platform::Environment& environment);

// A whole run of the converter: convertPicture, and the exit status it gives.
inline int convertInDirectory(platform::Environment& environment) {
    return convertPicture(environment).status;
}

}  // namespace mchpack::run
