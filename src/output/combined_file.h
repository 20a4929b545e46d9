// The layout of the combined picture file "output.mch": one table of blocks, and its writer.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pmg/decoder.h"
#include "raster/interpreter.h"
#include "raster/registers.h"

namespace mchpack::output {

inline constexpr std::size_t kCombinedFileSize = 30833;

// The bitmap: 40 bytes a scan line; scan lines 0 to 239 are used.
inline constexpr std::size_t kBitmapBytesPerLine = 40;
inline constexpr std::size_t kBitmapUsedBytes = kBitmapBytesPerLine * raster::kScanLines;
// At most this much of the bitmap file is read; bytes past the used ones change nothing.
inline constexpr std::size_t kBitmapReadLimit = 65536;

// A pixel of the bitmap is 2 bits, four to a byte, the leftmost pixel in the top bits: pixel (x, y)
// is in byte bitmapByteOf(x, y), shifted left by bitmapShiftOf(x).
inline constexpr int kPixelsPerBitmapByte = 4;
constexpr std::size_t bitmapByteOf(int x, int y) {
    return static_cast<std::size_t>(y) * kBitmapBytesPerLine + static_cast<std::size_t>(x / kPixelsPerBitmapByte);
}
constexpr unsigned bitmapShiftOf(int x) {
    return static_cast<unsigned>(2 * (kPixelsPerBitmapByte - 1 - x % kPixelsPerBitmapByte));
}
// The byte with pixel x's bits set to `value` (0-3), the other pixels' kept.
constexpr std::uint8_t withPixel(std::uint8_t byte, int x, unsigned value) {
    const unsigned shift = bitmapShiftOf(x);
    return static_cast<std::uint8_t>((byte & ~(3U << shift)) | ((value & 3U) << shift));
}
// Pixel x's bits (0-3) of the byte that holds it.
constexpr unsigned pixelIn(std::uint8_t byte, int x) {
    return (static_cast<unsigned>(byte) >> bitmapShiftOf(x)) & 3U;
}
static_assert(bitmapByteOf(5, 2) == 81 && bitmapShiftOf(0) == 6 && bitmapShiftOf(3) == 0 &&
                  withPixel(0xFF, 1, 0) == 0xCF && withPixel(0, 4, 2) == 0x80 && pixelIn(0x80, 4) == 2 &&
                  pixelIn(0x1B, 1) == 1 && pixelIn(0x1B, 3) == 3,
              "pixel 0 of a byte in its top two bits, 40 bytes a line");

// What fills a block of the file.
enum class BlockKind {
    Cells,          // 1200 cells of 9 bytes: an attribute byte, then 8 bitmap bytes top to bottom
    RegisterTable,  // 240 copies of one register image entry
    Zeros,
    PmgBytes,       // player/missile stream bytes 8 to 1287
    RasterRecords,  // per scan line: two zero bytes, then its 28 slots from the snapshot
    Constant,       // one byte of a fixed value
    RegisterBlock,  // the whole register image, entry 0 first
};

struct Block {
    std::size_t offset;
    std::size_t size;
    BlockKind kind;
    std::uint8_t argument;  // the register entry of a table, or the value of a constant byte
};

inline constexpr std::size_t kCellRows = 30;
inline constexpr std::size_t kCellColumns = 40;
inline constexpr std::size_t kCellRecordSize = 9;
inline constexpr std::uint8_t kFirstCellAttribute = 7;  // value 3 in the low two bits, bit 2 set
inline constexpr std::size_t kPmgFirstByte = 8;
inline constexpr std::size_t kRasterRecordSize = 58;
inline constexpr std::uint8_t kRasterEndMark = 19;
inline constexpr std::size_t kCellBlockSize = kCellRows * kCellColumns * kCellRecordSize;
inline constexpr std::size_t kRasterBlockSize = raster::kScanLines * kRasterRecordSize;

inline constexpr std::array<Block, 17> kLayout{{
    {0x0000, kCellBlockSize, BlockKind::Cells, 0},
    {0x2A30, 240, BlockKind::RegisterTable, raster::kColBak},
    {0x2B20, 240, BlockKind::RegisterTable, raster::kColor0},
    {0x2C10, 240, BlockKind::RegisterTable, raster::kColor0 + 1},
    {0x2D00, 240, BlockKind::RegisterTable, raster::kColor0 + 2},
    {0x2DF0, 240, BlockKind::RegisterTable, raster::kColor0 + 3},
    {0x2EE0, 240, BlockKind::RegisterTable, raster::kColPm0},
    {0x2FD0, 240, BlockKind::RegisterTable, raster::kColPm0 + 1},
    {0x30C0, 240, BlockKind::RegisterTable, raster::kColPm0 + 2},
    {0x31B0, 240, BlockKind::RegisterTable, raster::kColPm0 + 3},
    {0x32A0, 1920, BlockKind::Zeros, 0},
    {0x3A20, 480, BlockKind::Zeros, 0},
    {0x3C00, 240, BlockKind::RegisterTable, raster::kGtiCtl},
    {0x3CF0, 1280, BlockKind::PmgBytes, 0},
    {0x41F0, kRasterBlockSize, BlockKind::RasterRecords, 0},
    {0x7850, 1, BlockKind::Constant, kRasterEndMark},
    {0x7851, raster::kRegisterCount, BlockKind::RegisterBlock, 0},
}};

constexpr bool layoutIsContiguous() {
    std::size_t next = 0;
    for (const Block& block : kLayout) {
        if (block.offset != next) return false;
        next += block.size;
    }
    return next == kCombinedFileSize;
}
static_assert(layoutIsContiguous(), "the blocks follow each other without gaps and end at 30833");
constexpr std::size_t indexOf(BlockKind kind) {
    for (std::size_t i = 0; i != kLayout.size(); ++i) {
        if (kLayout[i].kind == kind) return i;
    }
    throw "no such block";  // not a constant expression: fails the build where it is used
}
constexpr const Block& blockOf(BlockKind kind) {
    return kLayout[indexOf(kind)];
}
static_assert(blockOf(BlockKind::PmgBytes).size + kPmgFirstByte <= pmg::kPmgStreamSize,
              "the player/missile block lies inside the stream");
static_assert(sizeof(raster::ScanLineSlots) + 2 == kRasterRecordSize,
              "a raster record is two zero bytes and one scan line of slots");

using CombinedFile = std::array<std::uint8_t, kCombinedFileSize>;

// What the file is made of, besides the bitmap: the final register image, the player/missile
// stream and the instruction table as the raster listing's pass and the trim left it.
struct PictureTables {
    const raster::RegisterImage& registers;
    const pmg::PmgStream& pmg;
    const raster::InstructionTable& snapshot;
};

// Lays out all 30833 bytes of the file into `file` from the tables, and from `bitmap` as the start
// of the bitmap file: its missing bytes read as 0, and bytes from offset 9600 on change nothing.
void layOutCombinedFile(const PictureTables& tables, std::span<const std::uint8_t> bitmap, CombinedFile& file);

// The same, as a value.
CombinedFile layOutCombinedFile(const PictureTables& tables, std::span<const std::uint8_t> bitmap);

}  // namespace mchpack::output
