// Lays out the combined picture file block by block.
#include "output/combined_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace mchpack::output {

namespace {

// The scan lines of a cell: a cell holds one byte of each, below its attribute byte.
constexpr std::size_t kCellLines = kCellRecordSize - 1;
static_assert(kCellRows * kCellLines * kBitmapBytesPerLine == kBitmapUsedBytes, "the cells hold the used bitmap");

// The columns that one step of the cell layout takes: eight, whose eight scan lines are read as
// eight words and turned into the eight cells' bytes.
constexpr std::size_t kColumnsAtOnce = 8;
static_assert(kCellLines == kColumnsAtOnce && kCellColumns % kColumnsAtOnce == 0, "cells are laid out eight at a time");
static_assert(std::endian::native == std::endian::little, "byte i of a word is its bits 8i to 8i + 7");

// Where the high parts of word `a` and the low parts of word `b` (of `Bits` bits each, every other
// part of the word) trade places.
template <unsigned Bits, std::uint64_t LowParts>
constexpr void tradeParts(std::uint64_t& a, std::uint64_t& b) {
    const std::uint64_t traded = ((a >> Bits) ^ b) & LowParts;
    b ^= traded;
    a ^= traded << Bits;
}

// Swaps the bytes of eight words across: byte j of word i goes to byte i of word j. Three rounds trade
// ever larger parts between pairs of words: single bytes between neighbours, then pairs of bytes two
// words apart, then halves four words apart.
constexpr void transposeBytes(std::array<std::uint64_t, kColumnsAtOnce>& words) {
    for (const std::size_t i : {0U, 2U, 4U, 6U}) tradeParts<8, 0x00FF00FF00FF00FFULL>(words[i], words[i + 1]);
    for (const std::size_t i : {0U, 1U, 4U, 5U}) tradeParts<16, 0x0000FFFF0000FFFFULL>(words[i], words[i + 2]);
    for (const std::size_t i : {0U, 1U, 2U, 3U}) tradeParts<32, 0x00000000FFFFFFFFULL>(words[i], words[i + 4]);
}
static_assert(
    [] {
        std::array<std::uint64_t, kColumnsAtOnce> words{};
        for (std::size_t i = 0; i != words.size(); ++i) {
            for (std::size_t j = 0; j != 8; ++j) words[i] |= std::uint64_t{i * 8 + j} << (8 * j);
        }
        transposeBytes(words);
        for (std::size_t i = 0; i != words.size(); ++i) {
            for (std::size_t j = 0; j != 8; ++j) {
                if (((words[i] >> (8 * j)) & 0xFF) != j * 8 + i) return false;
            }
        }
        return true;
    }(),
    "byte j of word i goes to byte i of word j");

// The cells, row by row and column by column: the attribute byte, then the column's byte of each
// of the row's scan lines, top to bottom, from a bitmap of all the used bytes. Eight columns at a
// time, the eight scan lines' bytes are read as eight words, and swapped across into the eight
// cells' bytes.
void fillCells(std::span<std::uint8_t> out, std::span<const std::uint8_t, kBitmapUsedBytes> bitmap) {
    std::uint8_t* cell = out.data();
    for (std::size_t row = 0; row != kCellRows; ++row) {
        const std::uint8_t* rowBytes = bitmap.data() + row * kCellLines * kBitmapBytesPerLine;
        for (std::size_t column = 0; column != kCellColumns; column += kColumnsAtOnce) {
            std::array<std::uint64_t, kColumnsAtOnce> words{};
            for (std::size_t line = 0; line != kCellLines; ++line) {
                std::memcpy(&words[line], rowBytes + line * kBitmapBytesPerLine + column, sizeof words[line]);
            }
            transposeBytes(words);
            for (const std::uint64_t columnBytes : words) {
                cell[0] = 0;
                std::memcpy(cell + 1, &columnBytes, sizeof columnBytes);
                cell += kCellRecordSize;
            }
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
