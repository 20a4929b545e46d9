// The combined picture file read back: the round trip, the refusals, and the listings' shape.
#include "output/combined_file_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "run/conversion.h"
#include "support/random_picture.h"

namespace mchpack::output {

// Sits outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, in the namespace of Departure itself. Without it a failed comparison of departures would
// not show their fields as readable text.
void PrintTo(const Departure& d, std::ostream* os) {
    *os << d.block << " at " << d.offset << ": expected " << d.expected << "; found " << d.found << " (" << d.count
        << " of " << d.total << ")";
}

namespace {

using namespace std::string_literals;

// Each char becomes an unsigned byte modulo 256, so a negative char such as '\xFF' arrives as 255
// and bit patterns survive.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Converts the picture in memory; the written file, which the test expects there to be.
std::string convert(testing::MemoryEnvironment& environment) {
    // An EXPECT rather than an ASSERT, since GoogleTest's fatal assertions can only stand in
    // functions that return void. After a failure the run goes on, and a missing file comes back
    // as an empty string.
    EXPECT_EQ(run::convertInDirectory(environment), report::kStatusDone) << environment.err;
    return environment.file("output.mch").value_or("");
}

// Unpacks the file and converts what came out.
std::string rebuild(const std::string& file) {
    // The file is not checked here, so callers pass one that the converter wrote.
    const Listings listings = unpackCombinedFile(bytesOf(file), "picture.mch");
    testing::MemoryEnvironment environment;
    environment.files["output.png.rp"] = listings.raster;
    environment.files["output.png.rp.ini"] = listings.init;
    environment.files["output.png.pmg"] = listings.pmg;
    environment.files["output.png.mic"] = listings.bitmap;
    // The environment goes in by reference, so what the conversion printed can be examined
    // afterwards.
    std::string rebuilt = convert(environment);
    EXPECT_EQ(environment.out, "") << "the listings hold nothing that the converter echoes";
    EXPECT_EQ(environment.err, "") << "nor anything it warns about";
    return rebuilt;
}

TEST(UnpackTest, RandomPicturesSurviveTheRoundTrip) {
    // The seeds are fixed, so a failure comes back on every run, and the seed in its message is
    // enough to repeat that picture alone.
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        std::mt19937 generator(seed);
        testing::MemoryEnvironment environment =
            testing::randomPicture([&] { return static_cast<std::uint8_t>(generator()); });
        const std::string file = convert(environment);
        // Fatal, because the steps below read the whole layout; the first seed with a wrong size
        // ends the test.
        ASSERT_EQ(file.size(), 30833U) << "seed " << seed;
        EXPECT_EQ(checkCombinedFile(bytesOf(file)), std::vector<Departure>{}) << "seed " << seed;
        // Compared inside EXPECT_TRUE so that a mismatch reports the seed instead of printing two
        // files of 30833 bytes.
        EXPECT_TRUE(rebuild(file) == file) << "seed " << seed;
    }
}

// A small picture whose file every corruption below starts from.
std::string smallPictureFile() {
    testing::MemoryEnvironment environment;
    environment.files["output.png.rp"] =
        "line3\n nop\n lda #1\n sta COLBAK\nline4\n ldx #$22\n cmp byt2\n stx COLPM0\nline5\n lda #0\n";
    // Leaves $33 in COLOR1, the value that the corrupted register case expects to find throughout
    // that table.
    environment.files["output.png.rp.ini"] = " ldy #$33\n sty COLOR1\n";
    environment.files["output.png.pmg"] = " .ds\n .he 01 02\n";
    environment.files["output.png.mic"] = std::string(9600, '\x5A');
    return convert(environment);
}

TEST(UnpackTest, ListingsAreInTheOptimisersStyle) {
    const std::string file = smallPictureFile();
    // The line break in the name must come out as a question mark, or the rest of the name would
    // leave the comment line and be read as listing text.
    const Listings listings = unpackCombinedFile(bytesOf(file), "picture\n.mch");
    EXPECT_EQ(listings.raster.rfind("; raster program of picture?.mch, unpacked by mchunpack\r\n", 0), 0U);
    EXPECT_NE(
        listings.raster.find("\r\nline2\r\nline3\r\n\tnop\r\n\tlda #$01\r\n\tsta COLBAK\r\n"
                             "line4\r\n\tldx #$22\r\n\tcmp byt2\r\n\tstx COLPM0\r\nline5\r\n\tlda #$00\r\nline6\r\n"),
        std::string::npos);
    EXPECT_NE(listings.raster.find("\r\nline239\r\n"), std::string::npos);
    // The value went in through ldy and sty but comes back through lda and sta: the listing
    // restores the register values, not the original instructions.
    EXPECT_NE(listings.init.find("\tlda #$33\r\n\tsta COLOR1\r\n"), std::string::npos);
    // Three lines of 11 characters each, tab and line end included, make 33. They must come last,
    // because the stores before them use A; the values are those the raster program leaves in A, X
    // and Y.
    EXPECT_EQ(listings.init.substr(listings.init.size() - 33), "\tlda #$00\r\n\tldx #$22\r\n\tldy #$33\r\n");
    EXPECT_EQ(listings.init.find("SIZEP0"), std::string::npos) << "registers that the converter fixes are left out";
    // The two bytes given come back as a full row of sixteen, filled up with zeros.
    EXPECT_NE(listings.pmg.find("\r\n\t.ds 256\r\n\t.he 01 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00\r\n"),
              std::string::npos);
    EXPECT_EQ(listings.bitmap, std::string(9600, '\x5A'));
}

TEST(UnpackTest, EveryBrokenRuleIsRefusedWithItsPlace) {
    const std::string valid = smallPictureFile();
    // If the starting file already departed from a rule, each case below would report that as
    // well, so the test stops here.
    ASSERT_EQ(checkCombinedFile(bytesOf(valid)), std::vector<Departure>{});
    const std::size_t line3 = 16880 + std::size_t{58} * 3;
    const std::size_t line5 = 16880 + std::size_t{58} * 5;
    // Each case names the byte to overwrite, its new value and the one departure that must result.
    // The reported offset can differ from the overwritten one: a bad operand at line3 + 7 is
    // reported at its slot's code, line3 + 6. Clearing register byte 23 is reported at 11280,
    // because tables are measured against the register block, so all 240 table bytes then depart.
    const struct {
        const char* rule;
        std::size_t offset;
        char value;
        Departure departure;
    } cases[] = {
        {"first attribute", 0, 5, {"cell block", 0, "$07 in the first attribute byte", "$05", 1, 1, "byte"}},
        {"other attribute",
         369,  // the cell in row 1, column 1
         1,
         {"cell block", 369, "$00 in the attribute byte of every cell but the first", "$01", 1, 1199, "cells"}},
        {"colour table",
         10800 + 17,
         0,
         {"COLBAK table", 10817, "$01 in all 240 bytes, as register block byte 26 (COLBAK)", "$00", 1, 240, "bytes"}},
        {"register behind a table",
         30801 + 23,
         0,
         {"COLOR1 table", 11280, "$00 in all 240 bytes, as register block byte 23 (COLOR1)", "$33", 240, 240, "bytes"}},
        {"GTICTL table",
         15360 + 239,
         0x15,
         {"GTICTL table", 15599, "$14 in all 240 bytes, as register block byte 27 (GTICTL)", "$15", 1, 240, "bytes"}},
        {"first zero block",
         12960 + 100,
         1,
         {"zero block at 12960", 13060, "$00 in all 1920 bytes", "$01", 1, 1920, "bytes"}},
        {"second zero block", 14880, 1, {"zero block at 14880", 14880, "$00 in all 480 bytes", "$01", 1, 480, "bytes"}},
        {"record's zero bytes",
         line3 + 1,
         7,
         {"raster block", line3 + 1, "$00 in the two bytes before the slots of every scan line", "$07", 1, 480,
          "bytes"}},
        {"unknown code",
         line3 + 2,
         4,
         {"raster block", line3 + 2,
          "slots that instructions give: a load (1-3, any byte), a store ($81-$83, register 0-31) or a delay (0 "
          "with 2 or 3)",
          "code $04 operand $02 (scan line 3, slot 0)", 1, 6720, "slots"}},
        {"store past register 31",
         line3 + 7,
         32,
         {"raster block", line3 + 6,
          "slots that instructions give: a load (1-3, any byte), a store ($81-$83, register 0-31) or a delay (0 "
          "with 2 or 3)",
          "code $81 operand $20 (scan line 3, slot 2)", 1, 6720, "slots"}},
        {"empty slot before an instruction",
         line3 + 3,
         0,
         {"raster block", line3 + 2, "no empty slot before the last instruction of a scan line",
          "an empty slot (scan line 3, slot 0)", 1, 6720, "slots"}},
        {"delay after the last load",
         line5 + 5,
         3,
         {"raster block", line5 + 4, "no delay after the last load or store of a scan line",
          "a delay of 3 cycles (scan line 5, slot 1)", 1, 6720, "slots"}},
        {"end mark", 30800, 0x12, {"end of the raster block", 30800, "$13", "$12", 1, 1, "bytes"}},
        {"fixed register",
         30801 + 8,
         4,
         {"register block", 30809, "$03 in byte 8 (SIZEP0, which mchpack always sets)", "$04", 1, 1, "byte"}},
    };
    for (const auto& c : cases) {
        // A fresh copy each time keeps the cases independent, so exactly one departure can be
        // demanded.
        std::string broken = valid;
        broken[c.offset] = c.value;
        EXPECT_EQ(checkCombinedFile(bytesOf(broken)), std::vector<Departure>{c.departure}) << c.rule;
    }
}

TEST(UnpackTest, WrongSizesAreOneDeparture) {
    // The offset is where the sizes part: 100 for the short file, 30833 for the one that is a byte
    // too long. Both are all zeros, which would break other rules too, yet only the size is
    // reported.
    EXPECT_EQ(checkCombinedFile(bytesOf(std::string(100, '\0'))),
              (std::vector<Departure>{{"file", 100, "30833 bytes", "100 bytes", 1, 1, "byte"}}));
    EXPECT_EQ(checkCombinedFile(bytesOf(std::string(30834, '\0'))),
              (std::vector<Departure>{{"file", 30833, "30833 bytes", "30834 bytes", 1, 1, "byte"}}));
}

TEST(UnpackTest, DeparturesAreDescribedByBlock) {
    std::string broken = smallPictureFile();
    // Two neighbouring bytes break the same rule, so they must merge into one departure at the
    // first offset, counted as 2 of 240.
    broken[10800] = 9;
    broken[10801] = 9;
    broken[0] = 0;
    // Byte 9 is the attribute of the second cell. It breaks a different rule from byte 0, so the
    // cell block gets two lines under one heading.
    broken[9] = 2;
    const std::string attributes =
        "    at 9 (0x0009): expected $00 in the attribute byte of every cell but the first; "
        "found $02 (1 of 1199 cells depart)";
    const std::string table =
        "    at 10800 (0x2A30): expected $01 in all 240 bytes, as register block byte 26 "
        "(COLBAK); found $09 (2 of 240 bytes depart)";
    // The blocks come in file order, although the table was damaged first. The line for byte 0
    // carries no count, since its rule covers a single byte.
    EXPECT_EQ(describeDepartures(checkCombinedFile(bytesOf(broken))),
              (std::vector<std::string>{
                  "  cell block:", "    at 0 (0x0000): expected $07 in the first attribute byte; found $00", attributes,
                  "  COLBAK table:", table}));
}

}  // namespace
}  // namespace mchpack::output
