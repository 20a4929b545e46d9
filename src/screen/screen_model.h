// The picture optimiser's model of the screen: what a combined picture file shows, pixel by pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/combined_file.h"
#include "raster/interpreter.h"
#include "raster/registers.h"

namespace mchpack::screen {

// Picture pixels: 160 a scan line (four to a bitmap byte), 240 scan lines.
inline constexpr int kPictureWidth = 160;
inline constexpr int kPictureHeight = static_cast<int>(raster::kScanLines);

// What the model draws from: the parts of a combined picture file that show.
struct Picture {
    // The register block: the chip's registers at the frame's start.
    raster::RegisterImage registers{};
    // The player/missile block: the missiles' page, then a page for each player.
    std::array<std::uint8_t, output::blockOf(output::BlockKind::PmgBytes).size> pmg{};
    // Each scan line's 28 slots.
    raster::InstructionTable program{};
    // 40 bytes a scan line, 2 bits a pixel.
    std::array<std::uint8_t, output::kBitmapUsedBytes> bitmap{};
};

// The picture that a combined picture file holds.
Picture pictureOf(std::span<const std::uint8_t, output::kCombinedFileSize> file);

// A scan line is 114 slots of the chip's clock, and the processor runs in those that the chip does
// not take for itself: 57 of them.
inline constexpr int kSlotsPerScanLine = 114;
inline constexpr int kFreeCycles = 57;

// Whether the chip takes the slot: the instruction, four player and two address fetches at the
// start, the playfield's fetches in the even slots 20-98, memory refresh in slots 25, 29, ... 57,
// and the missile fetch in the last slot.
constexpr bool chipTakesSlot(int slot) {
    constexpr int kLastStartFetch = 6;
    constexpr int kFirstPlayfield = 20;
    constexpr int kLastPlayfield = 98;
    constexpr int kFirstRefresh = 25;
    constexpr int kLastRefresh = 57;
    constexpr int kRefreshEvery = 4;
    if (slot <= kLastStartFetch || slot == kSlotsPerScanLine - 1) return true;
    if (slot >= kFirstPlayfield && slot <= kLastPlayfield && slot % 2 == 0) return true;
    return slot >= kFirstRefresh && slot <= kLastRefresh && (slot - kFirstRefresh) % kRefreshEvery == 0;
}

// Where each processor cycle of a scan line stands, as a pixel offset from the picture's left
// edge: cycle c runs in the c-th free slot s, and slot 24 is where the picture's first pixel is.
inline constexpr std::array<int, kFreeCycles> kCycleOffsets = [] {
    constexpr int kFirstPixelSlot = 24;
    std::array<int, kFreeCycles> offsets{};
    std::size_t cycle = 0;
    for (int slot = 0; slot < kSlotsPerScanLine; ++slot) {
        if (chipTakesSlot(slot)) continue;
        if (cycle == offsets.size()) throw "more free slots than cycles";  // fails the build
        offsets[cycle++] = 2 * (slot - kFirstPixelSlot);
    }
    if (cycle != offsets.size()) throw "fewer free slots than cycles";  // fails the build
    return offsets;
}();
static_assert(kCycleOffsets.front() == -34 && kCycleOffsets[14] == -2 && kCycleOffsets[15] == 6 &&
                  kCycleOffsets.back() == 176,
              "cycles 0-14 act before the first pixel, 15 on slot 27, the last on slot 112");

// The model walks each scan line from 48 pixels left of the picture to 16 right of it.
inline constexpr int kFirstPosition = -48;
inline constexpr int kLastPosition = 175;
// A player's horizontal position register counts from that first position.
inline constexpr int kPlayerPositionBase = 48;
// A player's copy: 8 bits of its row byte, 4 pixels each.
inline constexpr int kPlayerWidth = 32;
inline constexpr int kPlayerBitWidth = 4;
inline constexpr int kPlayers = 4;
// Player n's row bytes are page n + 1 of the player/missile block, one for each scan line.
inline constexpr std::size_t kPlayerPage = 256;

// Where a pixel's colour came from: the background, a playfield colour, or a player.
enum class ColourSource : std::uint8_t { Colbak, Color0, Color1, Color2, Player0, Player1, Player2, Player3 };

// Where the value of a pixel's colour register came from: a load in the program (its scan line
// times 28 plus its slot), an entry of the register block (kFromRegisterBlock plus the register's
// number), or nothing loaded in the frame (kFromNoLoad: a processor register that held its start
// value when it was stored).
using ValueOrigin = std::int32_t;
inline constexpr ValueOrigin kFromNoLoad = -1;
inline constexpr ValueOrigin kFromRegisterBlock = static_cast<ValueOrigin>(raster::kScanLines * raster::kSlotsPerLine);

// The screen as drawn: a colour register value for each picture pixel, row by row from the top,
// the register it was taken from, and where that register's value came from.
struct Screen {
    std::array<std::uint8_t, static_cast<std::size_t>(kPictureWidth) * kPictureHeight> colours{};
    std::array<ColourSource, static_cast<std::size_t>(kPictureWidth) * kPictureHeight> sources{};
    std::array<ValueOrigin, static_cast<std::size_t>(kPictureWidth) * kPictureHeight> origins{};
    // What each pixel would show for each bitmap value 0-3: the value of COLBAK, or of the player
    // that shows over it; of COLOR0, COLOR1 and COLOR2. And which register shows for the value 0.
    std::array<std::array<std::uint8_t, 4>, static_cast<std::size_t>(kPictureWidth) * kPictureHeight> choices{};
    std::array<ColourSource, static_cast<std::size_t>(kPictureWidth) * kPictureHeight> backgrounds{};
    // The scan lines whose instructions take more than 57 cycles, in order; their last ones run
    // after the line's last pixel.
    std::vector<int> overlongLines;

    std::uint8_t at(int x, int y) const { return colours[indexOf(x, y)]; }
    ColourSource sourceAt(int x, int y) const { return sources[indexOf(x, y)]; }
    ValueOrigin originAt(int x, int y) const { return origins[indexOf(x, y)]; }

    static std::size_t indexOf(int x, int y) {
        return static_cast<std::size_t>(y) * kPictureWidth + static_cast<std::size_t>(x);
    }
};

// Draws the picture by the model: the frame starts with the register block and A = X = Y = 0,
// and each scan line runs its program while its pixels are drawn.
Screen drawScreen(const Picture& picture);

// One instruction as the model runs it: what it does, the cycle of the line it starts on, and where
// its value stands in the program.
struct TimedInstruction {
    raster::InstructionSlot slot;
    int start;
    ValueOrigin origin;
};

// One scan line's instructions in order. A line of the program has at most 28, and so has any line
// that fits its 57 cycles.
struct LineProgram {
    std::array<TimedInstruction, raster::kSlotsPerLine> instructions{};
    std::size_t count = 0;
    int cycles = 0;  // how many cycles all of them take
};

// A scan line of the program as the model times it: each instruction starts where the one before ends.
LineProgram timedLine(const raster::ScanLineSlots& slots, int y);

// The chip's and the processor's registers as the picture is drawn, and where each one's value came
// from.
struct ModelMachine {
    raster::RegisterImage chip{};
    std::array<std::uint8_t, 3> processor{};  // A, X and Y, by the entries that the instructions name
    std::array<ValueOrigin, raster::kRegisterCount> chipOrigins{};
    std::array<ValueOrigin, 3> processorOrigins{kFromNoLoad, kFromNoLoad, kFromNoLoad};

    // The machine at a frame's start: the register block, and A = X = Y = 0 whatever the block's last
    // three bytes hold.
    explicit ModelMachine(const raster::RegisterImage& registers);

    // Runs the instruction of a slot, the one at `origin` in the program.
    void run(raster::InstructionSlot slot, ValueOrigin origin);
};

// Draws scan line `y` of the picture into `screen` as `program` runs on it, from the machine as the
// line before left it; the machine is left as the line leaves it for the next.
void drawScanLine(const Picture& picture, int y, const LineProgram& program, ModelMachine& machine, Screen& screen);

// The colour values of a scan line's pixels as drawScanLine draws them, and nothing else of it.
using LineColours = std::array<std::uint8_t, kPictureWidth>;
LineColours scanLineColours(const Picture& picture, int y, const LineProgram& program, ModelMachine& machine);

// Overlong scan lines named in a warning each; the rest are summed up in one line.
inline constexpr std::size_t kNamedOverlongLines = 10;

// The warnings for the overlong scan lines, one line each, without line ends; `frame`, when not
// empty, says which frame they belong to and stands before the rest of each warning.
std::vector<std::string> overlongWarnings(const Screen& screen, std::string_view frame = {});

}  // namespace mchpack::screen
