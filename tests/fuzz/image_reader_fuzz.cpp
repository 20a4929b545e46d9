// Fuzzes the reader of source images with any bytes, of every format: each is read or refused in
// words, never read past its end, and what is read keeps to the budget (its size, its held pixels,
// the rows it names as missing). The budget is the programs' own but smaller (a 2^20-pixel image,
// 16 MiB of JPEG work): the fuzzer's many images that claim the largest size but hold few rows then
// cost 4 MiB each, not 256, and it runs 2,547 times a second a worker rather than 553. Its memory and
// time are libFuzzer's limits in scripts/fuzz.sh (-malloc_limit_mb, -timeout).
#include <algorithm>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.h"
#include "screen/source_image.h"

using namespace mchpack;

namespace {

constexpr screen::ImageBudget kBudget{4096, std::uint64_t{1} << 20U, std::size_t{16} << 20U, 100,
                                      std::uint64_t{1} << 16U};

// The input as a source that hands out its bytes in pieces of a size the input's first byte picks,
// so that the readers meet every way of a file's bytes arriving.
class PiecedSource final : public screen::ByteSource {
public:
    PiecedSource(std::span<const std::uint8_t> bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t count = std::min({into.size(), bytes_.size(), piece_});
        std::copy_n(bytes_.begin(), count, into.begin());
        bytes_ = bytes_.subspan(count);
        return count;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t piece_;
};

}  // namespace

// Input: a byte that picks the size of the pieces (1 to 256, or all at once for 0), then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] == 0 ? size : data[0];
    PiecedSource source(std::span(data + 1, size - 1), piece);
    try {
        const screen::SourceImage image = screen::decodeSourceImage(source, kBudget);
        FUZZ_CHECK(image.width > 0 && static_cast<std::uint64_t>(image.width) <= kBudget.side);
        FUZZ_CHECK(image.height > 0 && static_cast<std::uint64_t>(image.height) <= kBudget.side);
        const auto pixels = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
        FUZZ_CHECK(pixels <= kBudget.pixels);
        FUZZ_CHECK(image.rgba.size() == pixels * 4);
        FUZZ_CHECK(image.missingLines == 0 || image.endsEarly);
        FUZZ_CHECK(image.firstMissingLine >= 0 && image.missingLines >= 0);
        FUZZ_CHECK(image.firstMissingLine + image.missingLines <= image.height);
    } catch (const screen::SourceImageRefused& refused) {
        FUZZ_CHECK(!refused.reason().empty());
    }
    return 0;
}
