// Lays out the combined picture file block by block.
#include "output/combined_file.h"

#include <algorithm>

namespace mchpack::output {

namespace {

std::uint8_t bitmapByte(std::span<const std::uint8_t> bitmap, std::size_t offset) {
    return offset < bitmap.size() ? bitmap[offset] : 0;
}

// Cell (r, c) is byte column c of scan lines 8r to 8r+7, after its attribute byte.
void fillCells(std::span<std::uint8_t> out, std::span<const std::uint8_t> bitmap) {
    std::size_t at = 0;
    for (std::size_t row = 0; row < kCellRows; ++row) {
        for (std::size_t column = 0; column < kCellColumns; ++column) {
            out[at++] = (row == 0 && column == 0) ? kFirstCellAttribute : 0;
            for (std::size_t k = 0; k < kCellRecordSize - 1; ++k) {
                out[at++] = bitmapByte(bitmap, (8 * row + k) * kBitmapBytesPerLine + column);
            }
        }
    }
}

void fillRasterRecords(std::span<std::uint8_t> out, const raster::InstructionTable& snapshot) {
    std::size_t at = 0;
    for (const raster::ScanLineSlots& line : snapshot) {
        out[at++] = 0;
        out[at++] = 0;
        for (const raster::InstructionSlot& slot : line) {
            out[at++] = slot.code;
            out[at++] = slot.operand;
        }
    }
}

}  // namespace

CombinedFile layOutCombinedFile(const PictureTables& tables, std::span<const std::uint8_t> bitmap) {
    CombinedFile file{};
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
    return file;
}

}  // namespace mchpack::output
