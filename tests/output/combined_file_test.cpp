// The bytes of the combined picture file at the offsets its layout fixes.
#include "output/combined_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

namespace mchpack::output {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The range must lie inside the file, as nothing here checks it.
Bytes at(const CombinedFile& file, std::size_t offset, std::size_t size) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
                 file.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// A bitmap whose byte at each offset is that offset's low byte, plus one to tell it from zero.
Bytes countingBitmap(std::size_t size) {
    Bytes bitmap(size);
    // As 7 is odd, any 256 bytes in a row all differ, so a byte taken from the wrong column or
    // scan line shows. Offsets 0, 1 and 40 give 1, 8 and 25 (281 modulo 256).
    for (std::size_t i = 0; i < size; ++i) bitmap[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bitmap;
}

// Works out the expected cell independently of the layout code: the attribute, then eight bytes 40
// apart. Row 1, column 0 starts at bitmap offset 320; offsets past the bitmap's end count as zero.
Bytes cellOf(const Bytes& bitmap, std::uint8_t attribute, std::size_t row, std::size_t column) {
    Bytes cell{attribute};
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t offset = (8 * row + k) * 40 + column;
        cell.push_back(offset < bitmap.size() ? bitmap[offset] : 0);
    }
    return cell;
}

// All parts start as zeros, so a test sets only the part it is about and any other value in the
// file stands out.
struct Fixture {
    raster::RegisterImage registers{};
    pmg::PmgStream pmg{};
    raster::InstructionTable snapshot{};
    CombinedFile layOut(const Bytes& bitmap) const { return layOutCombinedFile({registers, pmg, snapshot}, bitmap); }
};

TEST(CellBlockTest, RegroupsEightScanLinesOfOneByteColumnPerCell) {
    const Bytes bitmap = countingBitmap(9600);
    const CombinedFile file = Fixture{}.layOut(bitmap);
    // These offsets are written out by hand, so that a mistake in cellOf cannot hide the same
    // mistake in the layout.
    EXPECT_EQ(at(file, 0, 9), (Bytes{7, bitmap[0], bitmap[40], bitmap[80], bitmap[120], bitmap[160], bitmap[200],
                                     bitmap[240], bitmap[280]}));
    EXPECT_EQ(at(file, 9, 9), cellOf(bitmap, 0, 0, 1));
    EXPECT_EQ(at(file, 360, 9), (Bytes{0, bitmap[320], bitmap[360], bitmap[400], bitmap[440], bitmap[480], bitmap[520],
                                       bitmap[560], bitmap[600]}));
    // The last cell, 9 * 1199 = 10791, ends at 10799, just before the first colour table.
    EXPECT_EQ(at(file, 10791, 9), (Bytes{0, bitmap[9319], bitmap[9359], bitmap[9399], bitmap[9439], bitmap[9479],
                                         bitmap[9519], bitmap[9559], bitmap[9599]}));
    for (std::size_t row = 0; row < 30; ++row) {
        for (std::size_t column = 0; column < 40; ++column) {
            const std::uint8_t attribute = (row == 0 && column == 0) ? 7 : 0;
            ASSERT_EQ(at(file, 9 * (40 * row + column), 9), cellOf(bitmap, attribute, row, column));
        }
    }
}

TEST(CellBlockTest, ShortBitmapsReadAsZeroAndBytesPast9600ChangeNothing) {
    const Bytes full = countingBitmap(9600);
    Bytes longer = full;
    // Filled with $EE rather than zeros, so that reading past byte 9600 would alter the file.
    longer.resize(20000, 0xEE);
    EXPECT_EQ(Fixture{}.layOut(longer), Fixture{}.layOut(full));

    const Bytes empty;
    const CombinedFile blank = Fixture{}.layOut(empty);
    EXPECT_EQ(blank[0], 7);
    EXPECT_EQ(at(blank, 1, 10799), Bytes(10799, 0));

    const Bytes oneLineAndABit = countingBitmap(41);
    const CombinedFile partial = Fixture{}.layOut(oneLineAndABit);
    EXPECT_EQ(at(partial, 0, 9), (Bytes{7, oneLineAndABit[0], oneLineAndABit[40], 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(at(partial, 9, 9), (Bytes{0, oneLineAndABit[1], 0, 0, 0, 0, 0, 0, 0}));
}

TEST(CellBlockTest, EveryByteIsLaidOutWhateverTheFileHeldBefore) {
    // A run reads its listings through the file's bytes before it lays the file out.
    Fixture fixture;
    // Register values and slots are all nonzero, so these parts are not compared as mere zeros.
    for (std::size_t i = 0; i < fixture.registers.size(); ++i) fixture.registers[i] = static_cast<std::uint8_t>(i + 1);
    for (auto& line : fixture.snapshot) line.fill({raster::kCodeSta, 0x1A});
    for (const std::size_t size : {std::size_t{0}, std::size_t{41}, std::size_t{9600}, std::size_t{20000}}) {
        const Bytes bitmap = countingBitmap(size);
        CombinedFile file;
        // Any byte that the layout skips keeps $EE and differs from the file that layOut returns,
        // including bytes that should be zero.
        file.fill(0xEE);
        layOutCombinedFile({fixture.registers, fixture.pmg, fixture.snapshot}, bitmap, file);
        EXPECT_TRUE(file == fixture.layOut(bitmap)) << size << " bitmap bytes";
    }
}

TEST(TablesTest, ColourAndGtictlTablesRepeatTheirRegisterAndTheZeroBlocksStayZero) {
    Fixture fixture;
    // Every register gets its own nonzero value, so a table filled from the wrong one shows: the
    // table at 10800 must hold $A0 + 26 = $BA.
    for (std::size_t i = 0; i < 32; ++i) fixture.registers[i] = static_cast<std::uint8_t>(0xA0 + i);
    const CombinedFile file = fixture.layOut({});
    const struct {
        std::size_t offset;
        std::uint8_t entry;
    } tables[] = {{10800, 26}, {11040, 22}, {11280, 23}, {11520, 24}, {11760, 25},
                  {12000, 18}, {12240, 19}, {12480, 20}, {12720, 21}, {15360, 27}};
    for (const auto& table : tables) {
        EXPECT_EQ(at(file, table.offset, 240), Bytes(240, fixture.registers[table.entry])) << table.offset;
    }
    // Covers both zero blocks, 1920 and 480 bytes, which lie between the last colour table and the
    // GTICTL table at 15360.
    EXPECT_EQ(at(file, 12960, 2400), Bytes(2400, 0));
    // The end mark follows 240 records of 58 bytes: 16880 + 13920 = 30800. The 32 registers after
    // it complete the 30833 bytes.
    EXPECT_EQ(file[30800], 19);
    EXPECT_EQ(at(file, 30801, 32), Bytes(fixture.registers.begin(), fixture.registers.end()));
}

TEST(PmgBlockTest, HoldsStreamBytes8To1287) {
    Fixture fixture;
    // Values run from 1 to 251 and then repeat. A period that is not a power of two also reveals a
    // shift by 256 bytes, which plain low bytes would hide.
    for (std::size_t i = 0; i < fixture.pmg.size(); ++i) fixture.pmg[i] = static_cast<std::uint8_t>(i % 251 + 1);
    const CombinedFile file = fixture.layOut({});
    // The first byte in the file must be stream byte 8, with value 9; the 1280 bytes end at 16880,
    // where the raster block begins.
    EXPECT_EQ(at(file, 15600, 1280), Bytes(fixture.pmg.begin() + 8, fixture.pmg.begin() + 1288));
}

TEST(RasterBlockTest, EachScanLineIsTwoZerosThenItsSlots) {
    Fixture fixture;
    // Slots at both ends of the table and in between check the stride: slot 27 lies 2 + 2 * 27 =
    // 56 bytes into its record, and slot 5 lies 12 bytes in.
    fixture.snapshot[0][0] = {1, 14};
    fixture.snapshot[0][1] = {0x81, 26};
    fixture.snapshot[12][27] = {0x83, 31};
    fixture.snapshot[239][5] = {0, 3};
    const CombinedFile file = fixture.layOut({});
    EXPECT_EQ(at(file, 16880, 6), (Bytes{0, 0, 1, 14, 0x81, 26}));
    EXPECT_EQ(at(file, 16880 + 58 * 12 + 56, 2), (Bytes{0x83, 31}));
    EXPECT_EQ(at(file, 16880 + 58 * 239 + 12, 2), (Bytes{0, 3}));
    EXPECT_EQ(at(file, 16880 + 58, 58), Bytes(58, 0)) << "a scan line without instructions";
}

}  // namespace
}  // namespace mchpack::output
