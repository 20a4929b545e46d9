// Characters of listing text: blanks and the digits of each base.
#include "text/characters.h"

#include <gtest/gtest.h>

#include <string_view>

namespace mchpack::text {
namespace {

TEST(BlankTest, SkipBlanksPassesSpacesAndTabsOnlyAndStopsAtTheEnd) {
    EXPECT_EQ(skipBlanks(" \t x", 0), 3U);
    EXPECT_EQ(skipBlanks(" \t x", 3), 3U);
    EXPECT_EQ(skipBlanks(" \t", 1), 2U);
    EXPECT_EQ(skipBlanks("\v\r", 0), 0U);
    EXPECT_EQ(skipBlanks("", 0), 0U);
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
