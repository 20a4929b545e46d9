// Load operands and label numbers, by the worked examples of the listing syntax.
#include "raster/numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace mchpack::raster {
namespace {

using namespace std::string_literals;

// An operand with its expected value. A failed conversion is expected as a plain 0, so it looks
// the same as an operand that really is 0.
struct OperandCase {
    std::string chars;  // the characters after "#", as the interpreter takes them
    std::uint32_t value;
};

TEST(OperandTest, ConvertsByItsBaseOrGivesZero) {
    // Blanks may stand in front but not behind: " 12" gives 12, "14 " gives 0. Values above 255
    // come back whole, not cut to a byte. A zero byte ends the text, so 1, zero byte, 9 gives 1.
    // The zero byte before 12 needs its own literal, because \012 would be read as one octal
    // escape.
    const OperandCase cases[] = {
        {"$0E", 14},
        {"$F ", 0},
        {"$F", 15},
        {"14 ", 0},
        {"14;", 0},
        {"14", 14},
        {"$ff", 255},
        {"255", 255},
        {"256", 256},
        {"999", 999},
        {" 12", 12},
        {"+12", 12},
        {"-1", 0},
        {"%11", 3},
        {"&17", 15},
        {"x1F", 31},
        {"X1f", 31},
        {"0x1", 1},
        {"0X1", 1},
        {"12a", 0},
        {"123", 123},
        {"$", 0},
        {"", 0},
        {"+", 0},
        {"0x", 0},
        {"  ", 0},
        {"007", 7},
        {"%12", 0},
        {"&8", 0},
        {"1\0"
         "9"s,
         1},
        {"\0"
         "12"s,
         0},
        {"a\0"s, 0},
        {"$\0"s, 0},
    };
    for (const OperandCase& c : cases) EXPECT_EQ(convertOperand(c.chars), c.value) << '"' << c.chars << '"';
}

// An empty number stands for a failed conversion, which keeps it apart from the valid label 0.
struct LabelCase {
    std::string text;  // the label line from column 5
    std::optional<std::int32_t> number;
};

TEST(LabelTest, ConvertsSigned32BitNumbersOrFails) {
    const std::optional<std::int32_t> fails;
    // Hexadecimal digits may fill all 32 bits, so $FFFFFFFF is -1, while decimal stops at
    // 2147483647. Length counts as well as value: 254 zeros and a 1 convert to 1, but one more
    // zero, 256 characters in all, fails.
    const LabelCase cases[] = {
        {"12", 12},
        {" 7", 7},
        {"$0C", 12},
        {"-1", -1},
        {"+5", 5},
        {"0", 0},
        {"000", 0},
        {"\t3", 3},
        {"%101", 5},
        {"&17", 15},
        {"0x10", 16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", fails},
        {"-2147483649", fails},
        {"$FFFFFFFF", -1},
        {"$80000000", -2147483647 - 1},
        {"-$10", -16},
        {"$100000000", fails},
        {"0000000000000000000012", 12},
        {"12 ", fails},
        {"12:", fails},
        {"", fails},
        {"-", fails},
        {"$", fails},
        {"0x", fails},
        {"e12", fails},
        {"1 2", fails},
        {"12\0junk"s, 12},
        {"0\0junk"s, 0},
        {"\0"
         "12"s,
         fails},
        {"$\0"s, fails},
        {std::string(255, '0') + "1", fails},
        {std::string(254, '0') + "1", 1},
    };
    for (const LabelCase& c : cases) EXPECT_EQ(convertLabel(c.text), c.number) << '"' << c.text << '"';
}

}  // namespace
}  // namespace mchpack::raster
