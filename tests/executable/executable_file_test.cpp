// The executable's file: its segments where a loader of executables takes them, and the memory that
// loading them leaves, for one frame and for two.
#include "executable/executable_file.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "run/conversion.h"
#include "support/memory_environment.h"

namespace mchpack::executable {
namespace {

// A converted picture: its COLBAK steps on every scan line, its bitmap and players are patterns
// whose bytes say where they stand.
output::CombinedFile convertedPicture(int seed) {
    testing::MemoryEnvironment environment;
    std::string raster;
    for (int y = 0; y < 240; ++y) {
        raster +=
            "line" + std::to_string(y) + "\n lda #" + std::to_string((y * 2 + seed) % 256) + "\n nop\n sta COLBAK\n";
    }
    environment.files["output.png.rp"] = raster;
    environment.files["output.png.rp.ini"] = " lda #$46\n sta COLOR0\n";
    std::string pmg;
    for (int line = 0; line < 81; ++line) {
        pmg += " .he";
        for (int k = 0; k < 16; ++k) pmg += " " + std::to_string(10 + (line + k + seed) % 90);
        pmg += "\n";
    }
    environment.files["output.png.pmg"] = pmg;
    std::string bitmap(9600, '\0');
    for (std::size_t i = 0; i < bitmap.size(); ++i)
        bitmap[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) % 256);
    environment.files["output.png.mic"] = bitmap;
    EXPECT_EQ(run::convertInDirectory(environment), report::kStatusDone) << environment.err;
    const std::string bytes = environment.file("output.mch").value();
    output::CombinedFile file{};
    std::copy(bytes.begin(), bytes.end(), file.begin());
    return file;
}

// The segments of an executable's file, read back as a loader reads them.
std::vector<Segment> segmentsOf(const std::vector<std::uint8_t>& bytes) {
    EXPECT_GE(bytes.size(), 2U);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    std::vector<Segment> segments;
    for (std::size_t at = 2; at + 4 <= bytes.size();) {
        const auto first = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8U);
        const auto last = static_cast<std::uint16_t>(bytes[at + 2] | bytes[at + 3] << 8U);
        EXPECT_LE(first, last);
        segments.push_back({first,
                            {bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + 5 + last - first)}});
        at += 5U + last - first;
    }
    return segments;
}

std::uint16_t word(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint16_t>(bytes.at(0) | bytes.at(1) << 8U);
}

// The machine's memory after a loader has taken every segment: an INITAD call of `copy` copies the
// buffer's piece on to its place, as the display program's copy does; any other call changes nothing.
struct Loaded {
    std::array<std::uint8_t, 0x10000> memory{};
    std::vector<std::uint16_t> initCalls;
    std::uint16_t run = 0;
};

Loaded load(const std::vector<Segment>& segments, std::uint16_t copy) {
    Loaded loaded;
    for (const Segment& segment : segments) {
        std::copy(segment.bytes.begin(), segment.bytes.end(), loaded.memory.begin() + segment.first);
        if (segment.first == address::kInitAd) {
            const std::uint16_t called = word(segment.bytes);
            loaded.initCalls.push_back(called);
            if (called == copy) {
                const std::uint16_t to =
                    static_cast<std::uint16_t>(loaded.memory[kLoadBuffer] | loaded.memory[kLoadBuffer + 1] << 8U);
                const std::size_t size = loaded.memory[kLoadBuffer + 2] | loaded.memory[kLoadBuffer + 3] << 8U;
                std::copy_n(loaded.memory.begin() + kLoadBuffer + kPieceHeader, size, loaded.memory.begin() + to);
            }
        }
        if (segment.first == address::kRunAd) loaded.run = word(segment.bytes);
    }
    return loaded;
}

// The cycles of the machine code from `first`, instruction by instruction, up to its first JMP.
int cyclesUpToJump(const Loaded& loaded, std::uint16_t first, std::uint16_t& jumpTarget) {
    std::map<std::uint8_t, const raster::MachineInstruction*> rows;
    for (const raster::MachineInstruction& row : raster::kMachineInstructions) rows[row.opcode] = &row;
    int cycles = 0;
    for (std::size_t at = first; at < loaded.memory.size();) {
        const raster::MachineInstruction* row = rows.at(loaded.memory[at]);
        if (row->mnemonic == "JMP") {
            jumpTarget = static_cast<std::uint16_t>(loaded.memory[at + 1] | loaded.memory[at + 2] << 8U);
            return cycles;
        }
        const std::string_view name = row->mnemonic;
        EXPECT_TRUE(name == "LDA" || name == "LDX" || name == "LDY" || name == "STA" || name == "STX" ||
                    name == "STY" || name == "NOP" || name == "CMP")
            << name << " at " << at;
        cycles += row->cycles;
        at += row->bytes;
    }
    ADD_FAILURE() << "no jump at the kernel's end";
    return cycles;
}

// The display list and the bitmap lines it points to, the players at their scan lines.
void expectFrameLaidOut(const Loaded& loaded, const output::CombinedFile& file, Part display) {
    const screen::Picture picture = screen::pictureOf(file);
    const std::uint16_t list = regionOf(display).first;
    for (std::size_t y = 0; y < 240; ++y) {
        ASSERT_EQ(loaded.memory[list + 3 * y], 0x4E) << y;
        const std::size_t line = loaded.memory[list + 3 * y + 1] | loaded.memory[list + 3 * y + 2] << 8U;
        EXPECT_EQ(line / 0x1000, (line + 39) / 0x1000) << "scan line " << y << " crosses 4 KiB";
        EXPECT_TRUE(std::equal(picture.bitmap.begin() + static_cast<std::ptrdiff_t>(40 * y),
                               picture.bitmap.begin() + static_cast<std::ptrdiff_t>(40 * y + 40),
                               loaded.memory.begin() + static_cast<std::ptrdiff_t>(line)))
            << "scan line " << y;
    }
    EXPECT_EQ(loaded.memory[list + 720], 0x41);
    EXPECT_EQ(loaded.memory[list + 721] | loaded.memory[list + 722] << 8U, list);
    // Player n's byte for picture line y is at $400 + $100 n + 8 + y, where scan line 8 + y reads it.
    for (std::size_t player = 0; player < 4; ++player) {
        for (std::size_t y = 0; y < 240; ++y) {
            EXPECT_EQ(loaded.memory[list + 0x400 + 0x100 * player + 8 + y], picture.pmg[0x100 * (player + 1) + y]);
        }
    }
}

TEST(ExecutableTest, OneFrameLoadsFromTwoThousandHexUpToBasicAndShowsItsPicture) {
    const std::array<output::CombinedFile, 1> files{convertedPicture(0)};
    const Executable made = makeExecutable(files);
    const std::vector<Segment> segments = segmentsOf(made.bytes);
    ASSERT_EQ(segments.size(), made.segments.size());
    for (const Segment& segment : segments) {
        if (segment.first == address::kRunAd) continue;
        EXPECT_GE(segment.first, 0x2000);
        EXPECT_LT(segment.first + segment.bytes.size(), 0xA000U);
    }
    const Loaded loaded = load(segments, 0);
    EXPECT_TRUE(loaded.initCalls.empty());
    EXPECT_GE(loaded.run, regionOf(Part::Program).first);
    EXPECT_LE(loaded.run, regionOf(Part::Program).last);
    expectFrameLaidOut(loaded, files[0], Part::DisplayA);
    std::uint16_t back = 0;
    EXPECT_EQ(cyclesUpToJump(loaded, regionOf(Part::KernelA).first, back), 240 * 57);
    EXPECT_GE(back, regionOf(Part::Program).first);
    EXPECT_LE(back, regionOf(Part::Program).last);
    EXPECT_TRUE(made.kernels.at(0).problems.empty());
}

TEST(ExecutableTest, TwoFramesLoadWhatGoesUnderTheRomsThroughTheBuffer) {
    const std::array<output::CombinedFile, 2> files{convertedPicture(0), convertedPicture(101)};
    const Executable made = makeExecutable(files);
    const std::vector<Segment> segments = segmentsOf(made.bytes);
    // The program first, then its check of the machine, then the pieces, each copied on as it loads.
    ASSERT_GE(segments.size(), 3U);
    EXPECT_EQ(segments[0].first, regionOf(Part::Program).first);
    ASSERT_EQ(segments[1].first, address::kInitAd);
    const std::uint16_t check = word(segments[1].bytes);
    std::uint16_t copy = 0;
    for (std::size_t i = 2; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (segment.first == address::kInitAd || segment.first == address::kRunAd) {
            if (segment.first == address::kInitAd) copy = word(segment.bytes);
            continue;
        }
        // Nothing loads where a ROM may sit; what goes there comes in pieces through the buffer.
        EXPECT_GE(segment.first, 0x2000);
        EXPECT_LE(segment.first + segment.bytes.size(), std::size_t{kFirstRom});
        if (segment.first == kLoadBuffer && i + 1 < segments.size() && segments[i + 1].first == address::kInitAd) {
            EXPECT_LE(segment.bytes.size(), kLoadBufferBytes);
        }
    }
    ASSERT_NE(copy, 0);
    EXPECT_NE(copy, check);
    const Loaded loaded = load(segments, copy);
    EXPECT_EQ(loaded.initCalls.front(), check);
    expectFrameLaidOut(loaded, files[0], Part::DisplayA);
    expectFrameLaidOut(loaded, files[1], Part::DisplayB);
    std::uint16_t backA = 0;
    std::uint16_t backB = 0;
    EXPECT_EQ(cyclesUpToJump(loaded, regionOf(Part::KernelA).first, backA), 240 * 57);
    EXPECT_EQ(cyclesUpToJump(loaded, regionOf(Part::KernelB).first, backB), 240 * 57);
    EXPECT_EQ(backA, backB);
    EXPECT_EQ(made.kernels.size(), 2U);
}

TEST(ExecutableTest, APartLargerThanItsRegionIsRefusedWithItsSizes) {
    EXPECT_NO_THROW(checkFits(Part::KernelA, regionOf(Part::KernelA).size()));
    try {
        checkFits(Part::KernelA, regionOf(Part::KernelA).size() + 1);
        ADD_FAILURE() << "a kernel of 13,697 bytes fits 13,696";
    } catch (const DoesNotFit& fault) {
        EXPECT_EQ(fault.part(), "the scan lines' code");
        EXPECT_EQ(fault.needed(), 13697U);
        EXPECT_EQ(fault.free(), 13696U);
    }
}

}  // namespace
}  // namespace mchpack::executable
