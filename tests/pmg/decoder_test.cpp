// The player/missile listing decoder: what each line form appends to the stream.
#include "pmg/decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mchpack::pmg {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// Once the stream is full, fill exceeds bytes.size(), so a test that compares both can tell
// dropped bytes from bytes that were never appended.
struct Decoded {
    Bytes bytes;  // the stream up to its fill level
    std::int32_t fill;
};

// Each call starts from a zeroed stream and a counter of 0, so cases cannot affect each other;
// within a call all lines share both and append one after another. The counter may run past the
// stream, so the copy ends at the smaller of the two, which keeps the end iterator in range.
Decoded decode(const std::vector<std::string>& lines) {
    PmgStream stream{};
    text::ListingState listing{0, 0};
    for (const std::string& line : lines) decodePmgLine(line, listing, stream);
    const auto end = std::min(static_cast<std::size_t>(listing.slotCounter), stream.size());
    return {Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(end)), listing.slotCounter};
}

struct LineCase {
    std::string line;
    Bytes appended;
};

// Tokens keep their low byte: 1FF gives FF, 100 gives 00 and 3C4 gives C4. A token of nine
// significant digits gives 00, while leading zeros do not count towards that. A blank at the end
// of the operand yields one more 00, as in " .he 01 02 ".
TEST(DecodePmgLineTest, AppendsTheBytesOfEachLineForm) {
    const LineCase cases[] = {
        // Lines that append nothing.
        {"", {}},
        {"   \t", {}},
        {"; .ds 1", {}},
        {"  ;\t.he 01", {}},
        {".ds 256", {}},
        {".he 01 02", {}},
        {" .DS 1", {}},
        {" .HE 01", {}},
        {" label", {}},
        {" .he", {}},
        // Hex lines.
        {" .he 00 3c FF", {0x00, 0x3C, 0xFF}},
        {"\t.he\t0a\tB0", {0x0A, 0xB0}},
        {" .he01 02", {0x01, 0x02}},
        {" .he 1FF 100 0000000FF", {0xFF, 0x00, 0xFF}},
        // A two-digit token is one only where no third digit follows it, and one digit is a token too.
        {" .he 3C4 7E 5 6", {0xC4, 0x7E, 0x05, 0x06}},
        {" .he  3C\t\t7E", {0x3C, 0x7E}},
        {" .he 123456789 12345678", {0x00, 0x78}},
        {" .he 00000000012345678", {0x78}},
        {" .he 01 02 ", {0x01, 0x02, 0x00}},
        {" .he 01\t \t", {0x01, 0x00}},
        {" .he ", {0x00}},
        {" .he  \t ", {0x00}},
        // Hex lines outside the decoded form stop where the scan meets another character.
        {" .he 01 02 ; comment", {0x01, 0x02}},
        {" .he 01,02", {0x01}},
        {" .he 01 0g", {0x01, 0x00}},
        {" .he 01\0 02"s, {0x01}},
        {"lbl .he 01", {}},
        {".ds .he 07", {}},
    };
    for (const LineCase& c : cases) {
        const Decoded got = decode({c.line});
        EXPECT_EQ(got.bytes, c.appended) << '"' << c.line << '"';
        EXPECT_EQ(got.fill, static_cast<std::int32_t>(c.appended.size())) << '"' << c.line << '"';
    }
}

// The line under test stands between two hex lines, so the expected size is 1 + 256 + 1 = 258 and
// 02 must land at index 257. This also shows that " .he 01 .ds 2" appends none of its hex bytes.
TEST(DecodePmgLineTest, ReserveLinesAppend256ZerosWhateverTheOperand) {
    const std::string reserveLines[] = {" .ds 8", "\t.ds", "pm .ds 1024", " .he 01 .ds 2", " x.dsy", "  .ds\0"s};
    for (const std::string& line : reserveLines) {
        const Decoded got = decode({" .he 01", line, " .he 02"});
        Bytes expected(258, 0);
        expected[0] = 0x01;
        expected[257] = 0x02;
        EXPECT_EQ(got.bytes, expected) << '"' << line << '"';
    }
}

TEST(DecodePmgLineTest, TokenOf255DigitsOrMoreGivesZero) {
    EXPECT_EQ(convertHexToken(std::string(252, '0') + "7F"), 0x7F);
    EXPECT_EQ(convertHexToken(std::string(253, '0') + "7F"), 0x00);
    EXPECT_EQ(convertHexToken(""), 0x00);
    EXPECT_EQ(convertHexToken("fFfFfFfF"), 0xFF);
}

// Six reserve lines fill 1536 bytes, and the 17 hex bytes bring the level to 1553. The byte 10
// takes the last place, index 1551, and 20 is dropped.
TEST(DecodePmgLineTest, BytesPastTheStreamAreDroppedAndTheFillLevelKeepsGrowing) {
    std::vector<std::string> lines(6, " .ds 256");
    lines.push_back(" .he 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 10 20");
    const Decoded got = decode(lines);
    EXPECT_EQ(got.fill, 6 * 256 + 17);
    Bytes expected(kPmgStreamSize, 0);
    for (std::size_t i = 0; i < 15; ++i) expected[1536 + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
    expected[1551] = 0x10;
    EXPECT_EQ(got.bytes, expected);
}

}  // namespace
}  // namespace mchpack::pmg
