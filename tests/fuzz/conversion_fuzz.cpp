// Fuzzes a whole conversion in memory from four arbitrary inputs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "report/messages.h"
#include "run/conversion.h"
#include "support/memory_environment.h"

using namespace mchpack;

namespace {

// The inputs are separated by this sequence; an input that is not there is a missing file.
constexpr std::string_view kSeparator = "\xFF\xFE\xFD\xFC";
constexpr std::size_t kRasterBlock = 16880;
constexpr std::size_t kRasterBlockEnd = 30800;

// Runs one conversion and checks how it ended; gives the written file, if any.
std::optional<std::string> convert(const std::vector<std::string_view>& parts, const std::vector<std::string>& names) {
    testing::MemoryEnvironment environment;
    environment.chunkSize = 5;
    for (std::size_t i = 0; i < parts.size() && i < names.size(); ++i) environment.files[names[i]] = parts[i];
    const int status = run::convertInDirectory(environment);
    FUZZ_CHECK(status == report::kStatusDone || status == report::kStatusUnhandled);
    std::optional<std::string> output = environment.file("output.mch");
    if (status == report::kStatusUnhandled) FUZZ_CHECK(!output && !environment.err.empty());
    if (output) FUZZ_CHECK(output->size() == 30833);
    // Warnings are bounded: at most ten scan lines past the table are named, then one closing line.
    // Whole lines are counted: a report of a label that does not convert quotes the listing's own
    // text, which may say anything.
    std::size_t pastEnd = 0;
    std::size_t summed = 0;
    const std::string_view err = environment.err;
    for (std::size_t start = 0, end = 0; (end = err.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
        const std::string_view line = err.substr(start, end - start);
        if (line.starts_with(report::kWarningScanLine) && line.ends_with(report::kWarningPastEnd)) ++pastEnd;
        if (line == report::kWarningPastEndSummed) ++summed;
    }
    FUZZ_CHECK(pastEnd <= 10);
    FUZZ_CHECK(summed <= 1);
    return output;
}

}  // namespace

// Input: output.png.rp, output.png.rp.ini, output.png.pmg and output.png.mic, separated.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = input.find(kSeparator, start);
        parts.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + kSeparator.size();
    }
    const std::vector<std::string> names{"output.png.rp", "output.png.rp.ini", "output.png.pmg", "output.png.mic"};
    const std::optional<std::string> full = convert(parts, names);

    // The initial-register listing never reaches the raster block: without it, the block is the same.
    if (full && parts.size() >= 2) {
        std::vector<std::string_view> withoutInit = parts;
        withoutInit[1] = "";
        const std::optional<std::string> other = convert(withoutInit, names);
        if (other) {
            FUZZ_CHECK(full->compare(kRasterBlock, kRasterBlockEnd - kRasterBlock, *other, kRasterBlock,
                                     kRasterBlockEnd - kRasterBlock) == 0);
        }
    }
    return 0;
}
