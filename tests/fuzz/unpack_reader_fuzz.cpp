// Fuzzes the reader with any 30833-byte file: it is refused with a reason, or rebuilt exactly; and
// the screen model draws any such file without fault.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "output/combined_file.h"
#include "output/combined_file_reader.h"
#include "run/conversion.h"
#include "screen/screen_model.h"
#include "support/memory_environment.h"

using namespace mchpack;

namespace {

constexpr std::uint32_t kDrawnSample = 8;

// A file that the converter wrote, for inputs that patch a few bytes of it.
std::string validFile() {
    testing::MemoryEnvironment environment;
    environment.files["output.png.rp"] =
        "line0\n lda #$0E\n sta COLBAK\n nop\n ldx #3\n stx COLPM0\nline1\n cmp byt2\n ldy #1\n sty GRAFP0\n";
    environment.files["output.png.rp.ini"] = " lda #$46\n sta COLOR1\n";
    environment.files["output.png.pmg"] = " .ds 256\n .he 3C 3C FF FF 00 81\n";
    environment.files["output.png.mic"] = std::string(9600, '\x1B');
    FUZZ_CHECK(run::convertInDirectory(environment) == report::kStatusDone);
    return environment.file("output.mch").value();
}

}  // namespace

// Input: a whole file of 30833 bytes, taken as it is; any other input is a list of patches of three
// bytes each (an offset of two bytes, taken modulo the size, and the byte to put there) to a file
// that the converter wrote.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string kValid = validFile();
    std::vector<std::uint8_t> file(kValid.begin(), kValid.end());
    if (size == output::kCombinedFileSize) {
        file.assign(data, data + size);
    } else {
        for (std::size_t at = 0; at + 3 <= size; at += 3) {
            const std::size_t offset = (std::size_t{data[at]} << 8 | data[at + 1]) % output::kCombinedFileSize;
            file[offset] = data[at + 2];
        }
    }
    // The viewer draws only accepted files, but the model holds for any bytes: its overlong scan
    // lines come in order, and at most eleven warnings name them. Drawing took half of each run's
    // time; one input in kDrawnSample is drawn (picked by its bytes, so that a finding replays).
    if (fuzz::hashOf(data, size) % kDrawnSample == 0) {
        const auto drawn = std::make_unique<screen::Screen>(screen::drawScreen(
            screen::pictureOf(std::span<const std::uint8_t, output::kCombinedFileSize>(file.data(), file.size()))));
        FUZZ_CHECK(std::is_sorted(drawn->overlongLines.begin(), drawn->overlongLines.end()));
        FUZZ_CHECK(screen::overlongWarnings(*drawn).size() <= screen::kNamedOverlongLines + 1);
    }

    const std::vector<output::Departure> departures = output::checkCombinedFile(file);
    if (!departures.empty()) {
        // Refused: every reason lies inside the file and counts sensibly.
        for (const output::Departure& departure : departures) {
            FUZZ_CHECK(departure.offset < output::kCombinedFileSize);
            FUZZ_CHECK(departure.count >= 1 && departure.count <= departure.total);
            FUZZ_CHECK(!departure.block.empty() && !departure.expected.empty() && !departure.found.empty());
        }
        FUZZ_CHECK(output::describeDepartures(departures).size() > departures.size());
        return 0;
    }
    const output::Listings listings = output::unpackCombinedFile(file, "fuzz.mch");
    testing::MemoryEnvironment rebuilt;
    rebuilt.files["output.png.rp"] = listings.raster;
    rebuilt.files["output.png.rp.ini"] = listings.init;
    rebuilt.files["output.png.pmg"] = listings.pmg;
    rebuilt.files["output.png.mic"] = listings.bitmap;
    FUZZ_CHECK(run::convertInDirectory(rebuilt) == report::kStatusDone);
    const std::optional<std::string> again = rebuilt.file("output.mch");
    FUZZ_CHECK(again && std::equal(again->begin(), again->end(), file.begin(), file.end(),
                                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    return 0;
}
