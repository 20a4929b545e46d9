// Lays out the combined picture file block by block.
#include "output/combined_file.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace mchpack::output {

namespace {

// The attribute bytes of the cells; their bitmap bytes are 0 until the bitmap is placed.
void fillCells(std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    out[0] = kFirstCellAttribute;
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

// Puts the bitmap's bytes into their cells, scan line by scan line: byte x of scan line y is byte
// 1 + y % 8 of the cell in row y / 8, column x, and the cells of one row stand 9 bytes apart.
void placeBitmap(std::span<const std::uint8_t> bitmap, CombinedFile& file) {
    const std::size_t used = std::min(bitmap.size(), kBitmapUsedBytes);
    for (std::size_t y = 0; y * kBitmapBytesPerLine < used; ++y) {
        const std::size_t lineStart = y * kBitmapBytesPerLine;
        const std::size_t lineBytes = std::min(kBitmapBytesPerLine, used - lineStart);
        const std::size_t first = kCellRecordSize * kCellColumns * (y / 8) + 1 + y % 8;
        for (std::size_t x = 0; x < lineBytes; ++x) file[first + kCellRecordSize * x] = bitmap[lineStart + x];
    }
}

}  // namespace

void layOutCombinedFile(const PictureTables& tables, std::span<const std::uint8_t> bitmap, CombinedFile& file) {
    for (const Block& block : kLayout) {
        const std::span<std::uint8_t> out(file.data() + block.offset, block.size);
        switch (block.kind) {
            case BlockKind::Cells:
                fillCells(out);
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
    placeBitmap(bitmap, file);
}

CombinedFile layOutCombinedFile(const PictureTables& tables, std::span<const std::uint8_t> bitmap) {
    CombinedFile file;  // every byte is laid out below
    layOutCombinedFile(tables, bitmap, file);
    return file;
}

}  // namespace mchpack::output
