// Lays out the combined picture file block by block.
#include "output/combined_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace mchpack::output {

namespace {

// The scan lines of a cell: a cell holds one byte of each, below its attribute byte.
constexpr std::size_t kCellLines = kCellRecordSize - 1;
static_assert(kCellRows * kCellLines * kBitmapBytesPerLine == kBitmapUsedBytes, "the cells hold the used bitmap");

// The cells, row by row and column by column: the attribute byte, then the column's byte of each
// of the row's scan lines, top to bottom, from a bitmap of all the used bytes.
void fillCells(std::span<std::uint8_t> out, std::span<const std::uint8_t, kBitmapUsedBytes> bitmap) {
    std::uint8_t* cell = out.data();
    for (std::size_t row = 0; row != kCellRows; ++row) {
        const std::uint8_t* rowBytes = bitmap.data() + row * kCellLines * kBitmapBytesPerLine;
        for (std::size_t column = 0; column != kCellColumns; ++column) {
            *cell++ = 0;
            for (std::size_t line = 0; line != kCellLines; ++line)
                *cell++ = rowBytes[line * kBitmapBytesPerLine + column];
        }
    }
    out[0] = kFirstCellAttribute;
}

// The same from the start of a bitmap file of any size: its missing bytes read as 0.
void fillCells(std::span<std::uint8_t> out, std::span<const std::uint8_t> bitmap) {
    if (bitmap.size() >= kBitmapUsedBytes) {
        fillCells(out, bitmap.first<kBitmapUsedBytes>());
        return;
    }
    std::array<std::uint8_t, kBitmapUsedBytes> padded{};
    std::copy(bitmap.begin(), bitmap.end(), padded.begin());
    fillCells(out, std::span<const std::uint8_t, kBitmapUsedBytes>(padded));
}

static_assert(std::is_trivially_copyable_v<raster::InstructionSlot>, "a scan line's slots are copied as bytes");

// Each record: two zero bytes, then the scan line's slots as the table holds them, code before
// operand (the table's byte layout is the file's).
void fillRasterRecords(std::span<std::uint8_t> out, const raster::InstructionTable& snapshot) {
    std::size_t at = 0;
    for (const raster::ScanLineSlots& line : snapshot) {
        out[at++] = 0;
        out[at++] = 0;
        std::memcpy(out.data() + at, line.data(), sizeof line);
        at += sizeof line;
    }
}

}  // namespace

void layOutCombinedFile(const PictureTables& tables, std::span<const std::uint8_t> bitmap, CombinedFile& file) {
    for (const Block& block : kLayout) {
        const std::span<std::uint8_t> out(file.data() + block.offset, block.size);
        switch (block.kind) {
            case BlockKind::Cells:
                fillCells(out, bitmap);
                break;
            case BlockKind::RegisterTable:
                std::fill(out.begin(), out.end(), tables.registers[block.argument]);
                break;
            case BlockKind::Zeros:
                std::fill(out.begin(), out.end(), std::uint8_t{0});
                break;
            case BlockKind::PmgBytes:
                std::copy_n(tables.pmg.begin() + kPmgFirstByte, block.size, out.begin());
                break;
            case BlockKind::RasterRecords:
                fillRasterRecords(out, tables.snapshot);
                break;
            case BlockKind::Constant:
                out[0] = block.argument;
                break;
            case BlockKind::RegisterBlock:
                std::copy(tables.registers.begin(), tables.registers.end(), out.begin());
                break;
        }
    }
}

CombinedFile layOutCombinedFile(const PictureTables& tables, std::span<const std::uint8_t> bitmap) {
    CombinedFile file;  // every byte is laid out below
    layOutCombinedFile(tables, bitmap, file);
    return file;
}

}  // namespace mchpack::output
