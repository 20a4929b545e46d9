// Characters of listing text: one-based columns, blanks and the digits of each base.
#include "text/characters.h"

#include <gtest/gtest.h>

#include <string_view>

namespace mchpack::text {
namespace {

TEST(ColumnTest, CharAtAndSkipBlanksUseOneBasedColumnsAndNulPastTheEnd) {
    const std::string_view line = " \t x";
    EXPECT_EQ(charAt(line, 1), ' ');
    EXPECT_EQ(charAt(line, 4), 'x');
    EXPECT_EQ(charAt(line, 5), '\0');
    EXPECT_EQ(skipBlanks(line, 1), 4U);
    EXPECT_EQ(skipBlanks(" \t", 1), 3U);
    EXPECT_EQ(skipBlanks("x", 1), 1U);
}

TEST(DigitTest, DigitsCountInTheirBaseOnlyAndLettersInEitherCase) {
    EXPECT_EQ(digitValue('7', 8), 7);
    EXPECT_EQ(digitValue('8', 8), -1);
    EXPECT_EQ(digitValue('1', 2), 1);
    EXPECT_EQ(digitValue('2', 2), -1);
    EXPECT_EQ(digitValue('a', 16), 10);
    EXPECT_EQ(digitValue('F', 16), 15);
    EXPECT_EQ(digitValue('G', 16), -1);
    EXPECT_EQ(digitValue('A', 10), -1);
    EXPECT_TRUE(isHexDigit('f'));
    EXPECT_FALSE(isHexDigit('g'));
    EXPECT_FALSE(isHexDigit('\0'));
}

}  // namespace
}  // namespace mchpack::text
