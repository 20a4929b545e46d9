// Characters of listing text: blanks and the digits of each base.
#include "text/characters.h"

#include <gtest/gtest.h>

#include <string>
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

// Every text of up to five blanks and other bytes, from every start: the cases tried before the
// loop (none or one blank) and the loop agree with a plain walk, up to the text's end.
TEST(BlankTest, SkipBlanksAgreesWithAPlainWalkForEveryShortText) {
    constexpr std::string_view kBytes = " \tx";
    for (std::size_t length = 0; length <= 5; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i != length; ++i) combinations *= kBytes.size();
        for (std::size_t n = 0; n != combinations; ++n) {
            std::string text;
            for (std::size_t i = 0, rest = n; i != length; ++i, rest /= kBytes.size())
                text += kBytes[rest % kBytes.size()];
            for (std::size_t at = 0; at <= length; ++at) {
                std::size_t plain = at;
                while (plain < text.size() && (text[plain] == ' ' || text[plain] == '\t')) ++plain;
                ASSERT_EQ(skipBlanks(text, at), plain) << '"' << text << "\" from " << at;
            }
        }
    }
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

TEST(DigitTest, HexByteReadsTwoDigitsOrGivesMinusOne) {
    const struct {
        char high, low;
        int byte;
    } cases[] = {
        {'4', 'C', 0x4C}, {'f', 'f', 0xFF}, {'0', 'a', 0x0A}, {'A', '9', 0xA9},  // digits in either case
        {'4', 'G', -1},   {'g', '0', -1},   {' ', '1', -1},   {'1', '\0', -1},   // either is no digit
    };
    for (const auto& c : cases) EXPECT_EQ(hexByte(c.high, c.low), c.byte) << c.high << c.low;
}

}  // namespace
}  // namespace mchpack::text
