// The vector and word-at-a-time byte searches against a plain reading, at every start and length.
#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace mchpack::text {
namespace {

using namespace std::string_literals;

TEST(ByteScanTest, FindAnyOfMatchesAPlainSearchEverywhere) {
    // Bytes around the searched ones (0x0B, 0x0C, 0x1B, 0x8D, 0xFF) tempt a faulty word trick.
    const std::string text = "ab\x0B\x0C\x8D\xFFxyz\nqq\x1B\x1A\rrr" + std::string(20, 'a') + "\n\x0D\x0A"s;
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const std::string_view view(text.data(), length);
        for (std::size_t from = 0; from <= length; ++from) {
            std::size_t expected = from;
            while (expected < length && view[expected] != '\n' && view[expected] != '\r' && view[expected] != '\x1A') {
                ++expected;
            }
            ASSERT_EQ(findAnyOf(view, from, '\n', '\r', '\x1A'), expected) << "length " << length << " from " << from;
            ASSERT_EQ(scan::findAnyOfByWords(view, from, '\n', '\r', '\x1A'), expected) << length << " " << from;
        }
    }
}

TEST(ByteScanTest, FindLetterFindsBothCasesAndNothingElse) {
    // 0x4C and 0x6C are the only bytes that match; 0xCC and 0xEC differ from them in the top bit only.
    const std::string text =
        "\xCC\xEC\x0C\x2C"
        "abcdefghijk"
        "L"
        "xxxxxxxx\xEC"
        "l" +
        std::string(9, 'k');
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const std::string_view view(text.data(), length);
        for (std::size_t from = 0; from <= length; ++from) {
            std::size_t expected = from;
            while (expected < length && view[expected] != 'l' && view[expected] != 'L') ++expected;
            ASSERT_EQ(findLetter(view, from, 'l'), expected) << "length " << length << " from " << from;
            ASSERT_EQ(scan::findLetterByWords(view, from, 'l'), expected) << length << " " << from;
        }
    }
}

}  // namespace
}  // namespace mchpack::text
