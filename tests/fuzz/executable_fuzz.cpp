// Fuzzes the making of executables from any bytes read as combined picture files: every scan line
// of every kernel takes 57 cycles, every segment loads from $2000 up (but the load and run
// addresses) and below $A000, and, for one input in kDrawnSample (picked by the input's bytes, so
// that a finding replays), the model draws each kernel as the picture on every line not named as
// one that cannot be shown. Drawing back is four times the work of making the executable: on every
// input, the target ran 54 times a second a worker; so sampled, 131.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "executable/executable_file.h"
#include "fuzz/fuzz_check.h"
#include "support/kernel_drawing.h"

using namespace mchpack;

namespace {

constexpr std::uint32_t kDrawnSample = 16;

// FNV-1a of the input: which inputs are drawn back.
std::uint32_t hashOf(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261U;
    for (std::size_t at = 0; at < size; ++at) hash = (hash ^ data[at]) * 16777619U;
    return hash;
}

}  // namespace

// Input: a byte whose low bit asks for two frames, then the files' bytes, zeros where they end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t frames = (data[0] & 1U) + 1;
    std::vector<output::CombinedFile> files(frames);
    const std::uint8_t* next = data + 1;
    const std::uint8_t* end = data + size;
    for (output::CombinedFile& file : files) {
        file.fill(0);
        const auto taken = std::min<std::ptrdiff_t>(end - next, static_cast<std::ptrdiff_t>(file.size()));
        std::copy_n(next, taken, file.begin());
        next += taken;
    }
    const executable::Executable made = executable::makeExecutable(files);
    FUZZ_CHECK(made.kernels.size() == frames);
    for (const executable::Kernel& kernel : made.kernels) {
        for (const std::vector<executable::MachineStep>& line : kernel.lines) {
            FUZZ_CHECK(executable::cyclesOf(line) == 57);
        }
    }
    for (const executable::Segment& segment : made.segments) {
        if (segment.first == executable::address::kRunAd || segment.first == executable::address::kInitAd) continue;
        FUZZ_CHECK(segment.first >= executable::kLowestLoad);
        FUZZ_CHECK(segment.first + segment.bytes.size() <= executable::kFirstRom);
    }
    if (hashOf(data, size) % kDrawnSample != 0) return 0;
    // The frames' kernels planned alike, with their cells, drawn back line by line.
    executable::ValueCells cells;
    for (const output::CombinedFile& file : files) {
        const screen::Picture picture = screen::pictureOf(file);
        const executable::Kernel kernel = executable::planKernel(picture, cells);
        const auto drawn = testing::drawnFromKernel(picture, kernel, cells);
        FUZZ_CHECK(drawn != nullptr);
        const auto model = std::make_unique<screen::Screen>(screen::drawScreen(picture));
        std::size_t problem = 0;
        for (int y = 0; y < screen::kPictureHeight; ++y) {
            if (problem < kernel.problems.size() && kernel.problems[problem].line == y) {
                ++problem;
                continue;
            }
            for (int x = 0; x < screen::kPictureWidth; ++x) FUZZ_CHECK(drawn->at(x, y) == model->at(x, y));
        }
    }
    return 0;
}
