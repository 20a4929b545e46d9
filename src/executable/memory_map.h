// Where the executable puts each part of a picture in the Atari's memory: one table of regions,
// checked here, and the machine's addresses that the display program uses.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "raster/interpreter.h"
#include "screen/screen_model.h"

namespace mchpack::executable {

// The parts of a picture's executable. A one-frame picture has the A parts and the program; a
// two-frame picture has all of them.
enum class Part : std::uint8_t {
    DisplayA,  // frame A's display list, then its player/missile memory
    DisplayB,
    BitmapA,  // frame A's 240 scan lines of 40 bytes
    Program,  // the display program: setting up, the frame loop, loading help, its data
    KernelA,  // frame A's scan lines as machine code, in step with the beam
    KernelB,
    BitmapB,
};

struct Region {
    Part part;
    std::uint16_t first;
    std::uint16_t last;  // inclusive, as an executable's segments count
    constexpr std::size_t size() const { return std::size_t{last} - first + 1; }
};

// Loaders of executables live below $2000. BASIC's ROM covers $A000-$BFFF unless switched off, the
// OS ROM $C000-$CFFF and $D800-$FFFF, the chips $D000-$D7FF: a one-frame picture keeps below
// $A000, so that it runs on a 48 KB Atari 400/800 with BASIC in; a two-frame picture needs the RAM
// of a 64 KB XL/XE under the ROMs, and its parts there are copied in while it loads.
inline constexpr std::uint16_t kLowestLoad = 0x2000;
inline constexpr std::uint16_t kFirstRom = 0xA000;
inline constexpr std::uint16_t kFirstChip = 0xD000;
inline constexpr std::uint16_t kLastChip = 0xD7FF;
inline constexpr std::uint16_t kFirstVector = 0xFFFA;  // NMI, RESET and IRQ, in RAM while the OS ROM is off

// clang-format off
inline constexpr std::array<Region, 7> kMemoryMap{{
    {Part::DisplayA, 0x2000, 0x27FF},
    {Part::DisplayB, 0x2800, 0x2FFF},
    {Part::BitmapA,  0x3000, 0x559F},
    {Part::Program,  0x55A0, 0x5BFF},
    {Part::KernelA,  0x5C00, 0x917F},
    {Part::KernelB,  0x9180, 0xC6FF},
    {Part::BitmapB,  0xD800, 0xFD97},
}};
// clang-format on

constexpr const Region& regionOf(Part part) {
    for (const Region& region : kMemoryMap) {
        if (region.part == part) return region;
    }
    throw "no region for that part";
}

// Player/missile memory at single-line resolution: 2 KiB on a 2 KiB boundary, the missiles at $300,
// player n at $400 + $100 n, each byte the scan line of its offset. The file's player/missile block
// starts with the missiles of scan line 8, the first that the display shows; what would lie beyond
// the memory (player 3 below the display) is left out.
inline constexpr std::size_t kPmgMemory = 0x800;
inline constexpr std::size_t kPmgBlockOffset = 0x308;
inline constexpr std::size_t kPmgBytesKept = kPmgMemory - kPmgBlockOffset;
// The display list stands in the free start of that memory: a mode E line with its address for
// each scan line, then the jump that waits for the vertical blank.
inline constexpr std::size_t kDisplayListBytes = 3 * raster::kScanLines + 3;
static_assert(kDisplayListBytes <= 0x300 && kDisplayListBytes <= 0x400,
              "the display list fits below the missiles and inside one 1 KiB block, as ANTIC reads it");

// A bitmap line must not cross a 4 KiB boundary, which ANTIC's memory counter does not carry over:
// the lines of a region are laid from its start, moving on to the next 4 KiB where one would.
inline constexpr std::size_t kBitmapLineBytes = 40;
constexpr std::uint16_t bitmapLineAddress(const Region& region, std::size_t line) {
    std::size_t address = region.first;
    for (std::size_t y = 0; y < line; ++y) {
        address += kBitmapLineBytes;
        if (address / 0x1000 != (address + kBitmapLineBytes - 1) / 0x1000) address = (address / 0x1000 + 1) * 0x1000;
    }
    return static_cast<std::uint16_t>(address);
}

// A kernel line takes 57 cycles, and no instruction takes more than a byte a cycle (an immediate
// load: 2 bytes in 2 cycles); the kernel ends with a jump back to the frame loop.
inline constexpr std::size_t kLongestKernel = raster::kScanLines * screen::kFreeCycles + 3;

constexpr bool regionsAreSound() {
    for (std::size_t i = 0; i < kMemoryMap.size(); ++i) {
        const Region& region = kMemoryMap[i];
        if (region.first < kLowestLoad || region.last < region.first) return false;
        if (i > 0 && kMemoryMap[i - 1].last >= region.first) return false;  // in order, not overlapping
        if (region.first <= kLastChip && region.last >= kFirstChip) return false;
        if (region.last >= kFirstVector) return false;
    }
    return true;
}
static_assert(regionsAreSound(), "regions in address order, apart, from $2000 up, clear of the chips and vectors");

constexpr bool partsFit() {
    for (const Part display : {Part::DisplayA, Part::DisplayB}) {
        if (regionOf(display).first % kPmgMemory != 0 || regionOf(display).size() != kPmgMemory) return false;
    }
    for (const Part bitmap : {Part::BitmapA, Part::BitmapB}) {
        const Region& region = regionOf(bitmap);
        if (bitmapLineAddress(region, raster::kScanLines - 1) + kBitmapLineBytes - 1 != region.last) return false;
    }
    return regionOf(Part::KernelA).size() >= kLongestKernel && regionOf(Part::KernelB).size() >= kLongestKernel;
}
static_assert(partsFit(), "2 KiB player/missile memories, bitmaps that end their regions, kernels of any picture");

constexpr bool oneFrameBelowRom() {
    constexpr std::array<Part, 4> kOneFrame{Part::DisplayA, Part::BitmapA, Part::Program, Part::KernelA};
    return std::all_of(kOneFrame.begin(), kOneFrame.end(), [](Part part) { return regionOf(part).last < kFirstRom; });
}
static_assert(oneFrameBelowRom(), "a one-frame picture loads and runs with BASIC's ROM in");

// While a two-frame picture loads, its parts under the ROMs come in pieces through a buffer where
// frame A's bitmap will stand, and are copied on: the piece's address and length, then its bytes.
inline constexpr std::uint16_t kLoadBuffer = regionOf(Part::BitmapA).first;
inline constexpr std::size_t kLoadBufferBytes = 0x1000;
inline constexpr std::size_t kPieceHeader = 4;
static_assert(kLoadBuffer + kLoadBufferBytes - 1 <= regionOf(Part::BitmapA).last,
              "the buffer lies inside frame A's bitmap, which loads after it");

// The machine's addresses that the display program uses.
namespace address {
// GTIA
inline constexpr std::uint16_t kGtia = 0xD000;
inline constexpr std::uint16_t kGrafP0 = 0xD00D;
inline constexpr std::uint16_t kTrig0 = 0xD010;
inline constexpr std::uint16_t kGraCtl = 0xD01D;
inline constexpr std::uint16_t kHitClr = 0xD01E;
inline constexpr std::uint16_t kConsol = 0xD01F;
// POKEY
inline constexpr std::uint16_t kSkStat = 0xD20F;
// PIA: on an XL/XE, bit 0 switches the OS ROM in, bit 1 switches BASIC's out.
inline constexpr std::uint16_t kPortB = 0xD301;
// ANTIC
inline constexpr std::uint16_t kDmaCtl = 0xD400;
inline constexpr std::uint16_t kDListL = 0xD402;
inline constexpr std::uint16_t kDListH = 0xD403;
inline constexpr std::uint16_t kPmBase = 0xD407;
inline constexpr std::uint16_t kWSync = 0xD40A;
inline constexpr std::uint16_t kVCount = 0xD40B;
inline constexpr std::uint16_t kNmiEn = 0xD40E;
// The OS
inline constexpr std::uint16_t kDosVec = 0x000A;
inline constexpr std::uint16_t kRunAd = 0x02E0;
inline constexpr std::uint16_t kInitAd = 0x02E2;
inline constexpr std::uint16_t kCh = 0x02FC;
inline constexpr std::uint16_t kIccom = 0x0342;
inline constexpr std::uint16_t kIcbal = 0x0344;
inline constexpr std::uint16_t kIcbah = 0x0345;
inline constexpr std::uint16_t kIcbll = 0x0348;
inline constexpr std::uint16_t kIcblh = 0x0349;
inline constexpr std::uint16_t kIcax1 = 0x034A;
inline constexpr std::uint16_t kIcax2 = 0x034B;
inline constexpr std::uint16_t kCiov = 0xE456;
// Zero page: $CB-$CE, free for programs, are the copy's pointers (kept and given back); $80-$FF,
// BASIC's and the floating point's, hold values that the kernel loads, while the picture shows.
inline constexpr std::uint8_t kCopyFrom = 0xCB;
inline constexpr std::uint8_t kCopyTo = 0xCD;
inline constexpr std::uint8_t kFirstValueCell = 0x80;
inline constexpr std::size_t kValueCells = 0x80;
}  // namespace address

}  // namespace mchpack::executable
