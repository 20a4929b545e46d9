// The block and word-at-a-time byte searches against a plain reading, at every start and length.
#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace mchpack::text {
namespace {

using namespace std::string_literals;

TEST(ByteScanTest, PlacesOfMarksEveryLineEndOfABlockAndNothingElse) {
    // Bytes around the searched ones (0x0B, 0x0C, 0x1B, 0x8D, 0xFF) tempt a faulty comparison.
    const std::string text = "ab\x0B\x0C\x8D\xFFxyz\nqq\x1B\x1A\rrr" + std::string(20, 'a') + "\n\x0D\x0A"s;
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const std::string_view view(text.data(), length);
        for (std::size_t at = 0; at < length; ++at) {
            std::uint32_t expected = 0;
            for (std::size_t i = at; i < length && i < at + 16; ++i) {
                if (view[i] == '\n' || view[i] == '\r' || view[i] == '\x1A') expected |= 1U << (i - at);
            }
            ASSERT_EQ(placesOf(view, at, '\n', '\r', '\x1A'), expected) << "length " << length << " at " << at;
        }
    }
}

TEST(ByteScanTest, LowOrLetterPlacesMarksLowBytesAndTheLetterInEitherCase) {
    // Bytes at and around the bounds: Ctrl-Z and the one above it, NUL, tab, the letter in both
    // cases and the bytes that differ from it in bit 5 or the top bit only (',', 0x0C, 0xCC, 0xEC).
    const std::string text = "ab\x1A\x1B\x00\tlL,\x0C\xCC\xEC\x9A\xFFk m"s + std::string(20, 'x') + "\r\nL"s;
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const std::string_view view(text.data(), length);
        for (std::size_t at = 0; at < length; ++at) {
            std::uint32_t expected = 0;
            for (std::size_t i = at; i < length && i < at + 16; ++i) {
                const auto byte = static_cast<unsigned char>(view[i]);
                if (byte <= 0x1A || byte == 'l' || byte == 'L') expected |= 1U << (i - at);
            }
            ASSERT_EQ(lowOrLetterPlaces(view, at, '\x1A', 'l'), expected) << "length " << length << " at " << at;
        }
    }
}

TEST(ByteScanTest, CaselessSearchesFindTheWordInEitherCaseAtEveryPlace) {
    // Bytes that differ from a letter of the word in bit 5 or in the top bit only, and first letters
    // that start no word, around one word in mixed case.
    const std::string filler =
        "\xCC\xEC\x0C\x2C"
        "lin"
        "\xEC"
        "LINF"
        "l"
        "\xE9"
        "ne"
        "Lxne";
    const auto naive = [](std::string_view text) {
        for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
            std::string lower(text.substr(at, 4));
            for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            if (lower == "line") return true;
        }
        return false;
    };
    for (std::size_t length = 0; length <= filler.size(); ++length) {
        for (std::size_t place = 0; place <= length; ++place) {
            std::string text = filler.substr(0, length);
            EXPECT_FALSE(containsCaseless(text, "line")) << length;
            text.insert(place, "lInE");
            ASSERT_TRUE(containsCaseless(text, "line")) << "length " << length << " place " << place;
            // The word cut short at either end is no longer there.
            const std::string_view view(text);
            ASSERT_EQ(containsCaseless(view.substr(0, place + 3), "line"), naive(view.substr(0, place + 3)));
            ASSERT_EQ(containsCaseless(view.substr(place + 1), "line"), naive(view.substr(place + 1)));
            // The word at the start of the text, and only there; each letter in both cases.
            for (std::string_view word : {"lInE", "LiNe"}) {
                std::string other = filler.substr(0, length);
                other.insert(place, word);
                const std::string_view otherView(other);
                for (std::size_t start = 0; start <= other.size(); ++start) {
                    const std::string_view rest = otherView.substr(start);
                    ASSERT_EQ(startsWithCaseless(rest, "line"), naive(rest.substr(0, 4))) << other << " from " << start;
                }
            }
        }
    }
}

TEST(ByteScanTest, NameLengthCountsTheLettersAndDigitsInARowFromEveryPlace) {
    // Every byte value once, each behind a run of name bytes, and one run longer than a block: the
    // neighbours of the ranges ('/', ':', '@', '[', '`', '{') and their copies with the top bit set
    // or bit 5 changed must end a name.
    std::string text;
    for (int byte = 0; byte < 256; ++byte) {
        text += "Ab9";
        text.push_back(static_cast<char>(byte));
    }
    text += std::string(40, 'z') + "0Q" + "\xC1";
    const auto isNameByte = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    for (const std::size_t length : {text.size(), text.size() - 1, std::size_t{20}}) {
        const std::string_view view(text.data(), length);
        for (std::size_t at = 0; at <= length; ++at) {
            std::size_t expected = 0;
            while (at + expected < length && isNameByte(view[at + expected])) ++expected;
            ASSERT_EQ(nameLength(view, at), expected) << "length " << length << " at " << at;
        }
    }
}

TEST(ByteScanTest, NonNameBytesMarksEveryByteValueThatIsNoLetterOrDigitWhereverItStands) {
    const auto isNameByte = [](unsigned byte) {
        return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    };
    // Each byte value in each place, between name bytes and between bytes that are none, whose sums
    // could carry into it.
    for (const std::uint64_t around : {0x7A5A39307A5A3930ULL, 0xFF7F605B403A2F00ULL}) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            for (unsigned place = 0; place < 8; ++place) {
                const std::uint64_t word =
                    (around & ~(std::uint64_t{0xFF} << (8 * place))) | (std::uint64_t{byte} << (8 * place));
                std::uint64_t expected = 0;
                for (unsigned at = 0; at < 8; ++at) {
                    if (!isNameByte((word >> (8 * at)) & 0xFF)) expected |= std::uint64_t{0x80} << (8 * at);
                }
                ASSERT_EQ(scan::nonNameBytes(word), expected) << "byte " << byte << " at " << place;
            }
        }
    }
}

}  // namespace
}  // namespace mchpack::text
