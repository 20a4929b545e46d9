// Lays out the combined picture file block by block.
#include "output/combined_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The columns that one step of the cell layout takes: eight, whose eight scan lines are read at once
// and turned into the eight cells' bytes.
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

// Writes the cells of eight columns: from `lines`, the columns' bytes in eight scan lines a bitmap
// line apart, to `cells`, eight records of an attribute byte of 0 and a column's eight bytes.
void writeEightCells(const std::uint8_t* lines, std::uint8_t* cells) {
#if defined(__SSE2__)
    // Interleaving the bytes of neighbouring scan lines, then pairs of bytes, then fours, leaves each
    // column's eight bytes side by side, two columns to a vector.
    const auto line = [&](std::size_t i) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lines + i * kBitmapBytesPerLine));
    };
    const __m128i lines01 = _mm_unpacklo_epi8(line(0), line(1));
    const __m128i lines23 = _mm_unpacklo_epi8(line(2), line(3));
    const __m128i lines45 = _mm_unpacklo_epi8(line(4), line(5));
    const __m128i lines67 = _mm_unpacklo_epi8(line(6), line(7));
    const __m128i columns0To3Lines0To3 = _mm_unpacklo_epi16(lines01, lines23);
    const __m128i columns4To7Lines0To3 = _mm_unpackhi_epi16(lines01, lines23);
    const __m128i columns0To3Lines4To7 = _mm_unpacklo_epi16(lines45, lines67);
    const __m128i columns4To7Lines4To7 = _mm_unpackhi_epi16(lines45, lines67);
    // Two cells from a vector of two columns' bytes.
    std::uint8_t* cell = cells;
    const auto writeTwoCells = [&](__m128i columns) {
        cell[0] = 0;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cell + 1), columns);
        cell[kCellRecordSize] = 0;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cell + kCellRecordSize + 1), _mm_unpackhi_epi64(columns, columns));
        cell += 2 * kCellRecordSize;
    };
    writeTwoCells(_mm_unpacklo_epi32(columns0To3Lines0To3, columns0To3Lines4To7));
    writeTwoCells(_mm_unpackhi_epi32(columns0To3Lines0To3, columns0To3Lines4To7));
    writeTwoCells(_mm_unpacklo_epi32(columns4To7Lines0To3, columns4To7Lines4To7));
    writeTwoCells(_mm_unpackhi_epi32(columns4To7Lines0To3, columns4To7Lines4To7));
#else
    // The eight scan lines' bytes as eight words, swapped across into the eight columns' bytes.
    std::array<std::uint64_t, kColumnsAtOnce> words{};
    for (std::size_t line = 0; line != kCellLines; ++line) {
        std::memcpy(&words[line], lines + line * kBitmapBytesPerLine, sizeof words[line]);
    }
    transposeBytes(words);
    std::uint8_t* cell = cells;
    for (const std::uint64_t columnBytes : words) {
        cell[0] = 0;
        std::memcpy(cell + 1, &columnBytes, sizeof columnBytes);
        cell += kCellRecordSize;
    }
#endif
}

// The cells, row by row and column by column: the attribute byte, then the column's byte of each
// of the row's scan lines, top to bottom, from a bitmap of all the used bytes; eight columns at a
// time.
void fillCells(std::span<std::uint8_t> out, std::span<const std::uint8_t, kBitmapUsedBytes> bitmap) {
    std::uint8_t* cells = out.data();
    for (std::size_t row = 0; row != kCellRows; ++row) {
        const std::uint8_t* rowBytes = bitmap.data() + row * kCellLines * kBitmapBytesPerLine;
        for (std::size_t column = 0; column != kCellColumns; column += kColumnsAtOnce) {
            writeEightCells(rowBytes + column, cells);
            cells += kColumnsAtOnce * kCellRecordSize;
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
