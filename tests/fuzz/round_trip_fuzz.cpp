// Fuzzes the round trip: a picture that converts, unpacked and converted again, gives the same file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "output/combined_file_reader.h"
#include "run/conversion.h"
#include "support/random_picture.h"

using namespace mchpack;

namespace {

constexpr std::string_view kSeparator = "\xFF\xFE\xFD\xFC";
const std::vector<std::string> kNames{"output.png.rp", "output.png.rp.ini", "output.png.pmg", "output.png.mic"};

// The four inputs as the bytes give them, separated as in the conversion target.
testing::MemoryEnvironment pictureAsGiven(std::string_view input) {
    testing::MemoryEnvironment environment;
    std::size_t part = 0;
    for (std::size_t start = 0; part < kNames.size(); ++part) {
        const std::size_t end = input.find(kSeparator, start);
        environment.files[kNames[part]] = input.substr(start, end == std::string_view::npos ? end : end - start);
        if (end == std::string_view::npos) break;
        start = end + kSeparator.size();
    }
    for (const std::string& name : kNames) environment.files.try_emplace(name);
    return environment;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

// Input: a byte whose low bit chooses the form, then either the choices of a picture made in the
// optimiser's shapes (0) or the four inputs themselves, any bytes, separated (1).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t at = 0;
    const testing::Choice next = [&] { return at < rest.size() ? static_cast<std::uint8_t>(rest[at++]) : 0; };
    const bool madeFromChoices = (data[0] & 1) == 0;
    testing::MemoryEnvironment environment = madeFromChoices ? testing::randomPicture(next) : pictureAsGiven(rest);
    const int status = run::convertInDirectory(environment);
    if (madeFromChoices) FUZZ_CHECK(status == report::kStatusDone);  // such pictures always convert
    const std::optional<std::string> file = environment.file("output.mch");
    if (!file) return 0;

    FUZZ_CHECK(output::checkCombinedFile(bytesOf(*file)).empty());
    const output::Listings listings = output::unpackCombinedFile(bytesOf(*file), "fuzz.mch");
    testing::MemoryEnvironment rebuilt;
    rebuilt.files[kNames[0]] = listings.raster;
    rebuilt.files[kNames[1]] = listings.init;
    rebuilt.files[kNames[2]] = listings.pmg;
    rebuilt.files[kNames[3]] = listings.bitmap;
    FUZZ_CHECK(run::convertInDirectory(rebuilt) == report::kStatusDone);
    FUZZ_CHECK(rebuilt.out.empty() && rebuilt.err.empty());
    FUZZ_CHECK(rebuilt.file("output.mch") == file);
    return 0;
}
