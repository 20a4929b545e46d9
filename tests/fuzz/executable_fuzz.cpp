// Fuzzes the making of executables from any bytes read as combined picture files: every scan line
// of every kernel takes 57 cycles, every segment loads from $2000 up (but the load and run
// addresses) and below $A000, and, for one input in kDrawnSample (picked by the input's bytes, so
// that a finding replays), the model draws each kernel as the picture on every line not named as
// one that cannot be shown. Most inputs patch a few bytes of a picture that the converter wrote,
// which keeps the corpus small. Drawing back costs about fifteen runs' making: with one input in 16
// drawn, the target ran 420 times a second a worker; in 64, 560; with the bitmap copied in one pass
// and the kernel planner's plans held, 670-716 in 64, and 790-846 in 256; with the lines that
// run as the model's planned untried, 1,007-1,146 (60 s from the kept corpus, three runs each,
// alternating). Inputs that the fuzzer finds later are slower (whole files of up to two frames,
// lines that must be drawn to be planned): on the corpus that 900 s grew, 706-710.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "executable/executable_file.h"
#include "fuzz/fuzz_check.h"
#include "run/conversion.h"
#include "support/kernel_drawing.h"
#include "support/memory_environment.h"

using namespace mchpack;

namespace {

constexpr std::uint32_t kDrawnSample = 256;

// A picture that the converter wrote, in the optimiser's shapes: every line loads and stores its
// colours and moves a player, whose rows are set.
output::CombinedFile validFile() {
    testing::MemoryEnvironment environment;
    std::string raster;
    for (int y = 0; y < 240; ++y) {
        const std::string colour = std::to_string((y * 6) % 256);
        raster += "line" + std::to_string(y) + "\n lda #" + colour + "\n sta COLBAK\n ldx #$46\n stx COLOR1\n";
        if (y % 3 == 0) raster += " ldy #" + std::to_string(64 + y % 100) + "\n sty HPOSP0\n";
        if (y % 5 == 0) raster += " nop\n lda #$C8\n sta COLPM0\n";
    }
    environment.files["output.png.rp"] = raster;
    environment.files["output.png.rp.ini"] = " lda #$46\n sta COLOR1\n lda #$80\n sta HPOSP0\n";
    environment.files["output.png.pmg"] = " .ds 8\n .he 3C 3C FF FF 00 81 3C 3C FF FF 00 81\n";
    environment.files["output.png.mic"] = std::string(9600, '\x1B');
    FUZZ_CHECK(run::convertInDirectory(environment) == report::kStatusDone);
    const std::string bytes = environment.file("output.mch").value();
    output::CombinedFile file{};
    std::transform(bytes.begin(), bytes.end(), file.begin(), [](char byte) { return static_cast<std::uint8_t>(byte); });
    return file;
}

}  // namespace

// Input: a byte whose low bit asks for two frames; then, where its second bit is set, the files'
// bytes, zeros where they end; else patches of three bytes each (an offset of two bytes, taken
// modulo the frames' bytes, and the byte to put there) to the frames, each a picture that the
// converter wrote.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const output::CombinedFile kValid = validFile();
    const std::size_t frames = (data[0] & 1U) + 1;
    std::vector<output::CombinedFile> files(frames, kValid);
    if ((data[0] & 2U) != 0) {
        const std::uint8_t* next = data + 1;
        const std::uint8_t* end = data + size;
        for (output::CombinedFile& file : files) {
            file.fill(0);
            const auto taken = std::min<std::ptrdiff_t>(end - next, static_cast<std::ptrdiff_t>(file.size()));
            std::copy_n(next, taken, file.begin());
            next += taken;
        }
    } else {
        for (std::size_t at = 1; at + 3 <= size; at += 3) {
            const std::size_t offset =
                (std::size_t{data[at]} << 8U | data[at + 1]) % (frames * output::kCombinedFileSize);
            files[offset / output::kCombinedFileSize][offset % output::kCombinedFileSize] = data[at + 2];
        }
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
    if (fuzz::hashOf(data, size) % kDrawnSample != 0) return 0;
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
