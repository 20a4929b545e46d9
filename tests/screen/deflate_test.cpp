// The compression of PNG image data, read back by another inflate.
#include "screen/deflate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/decoded_png.h"

namespace mchpack::screen {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes roundTrip(const Bytes& data) {
    return testing::inflateZlib(zlibCompress(data));
}

// The stream's last four bytes: the Adler-32 of the data, high byte first.
std::uint32_t checkOf(const Bytes& stream) {
    std::uint32_t check = 0;
    for (std::size_t i = stream.size() - 4; i != stream.size(); ++i) check = (check << 8) | stream[i];
    return check;
}

TEST(DeflateTest, ShortDataReadsBackWithAZlibHeaderAndItsAdlerCheck) {
    for (const std::string text : {"", "a", "ab", "abc", "abcd", "aaaa", "Wikipedia"}) {
        const Bytes data(text.begin(), text.end());
        const Bytes stream = zlibCompress(data);
        ASSERT_GE(stream.size(), 6U);
        EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0) << text;  // the header's check bits
        EXPECT_EQ(stream[0] & 0x0F, 8) << text;                    // deflate
        EXPECT_EQ(testing::inflateZlib(stream), data) << text;
    }
    // The check is worked out by hand for this one: RFC 1950's sums, 0x11E6 and 0x0398.
    const std::string wikipedia = "Wikipedia";
    EXPECT_EQ(checkOf(zlibCompress(Bytes(wikipedia.begin(), wikipedia.end()))), 0x11E60398U);
}

// Data built to need every kind of code: literals of every value (8 and 9 bits), matches of every
// length from 3 to 258 (and runs past 258), and distances from 1 to the window's 32768, among
// random bytes that match nothing; and the Adler-32 of more bytes than its sums hold unreduced.
TEST(DeflateTest, EveryLengthDistanceAndLiteralReadsBack) {
    for (std::uint32_t seed = 0; seed != 2; ++seed) {
        std::mt19937 random(seed);
        const auto randomByte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
        Bytes data;
        for (int value = 0; value != 256; ++value) data.push_back(static_cast<std::uint8_t>(value));
        for (int i = 0; i != 40000; ++i) data.push_back(randomByte());
        for (std::size_t length = 3; length <= 258; ++length) {
            for (const std::size_t distance : {std::size_t{1}, length, 3 * length + 1, std::size_t{32768} - length}) {
                const std::size_t from = data.size() - distance;
                for (std::size_t i = 0; i != length; ++i) data.push_back(data[from + i]);
                data.push_back(randomByte());
            }
        }
        data.insert(data.end(), 1000, 0x55);  // a run of many longest matches
        const Bytes stream = zlibCompress(data);
        EXPECT_LT(stream.size(), data.size());
        EXPECT_EQ(testing::inflateZlib(stream), data);
        std::uint32_t low = 1;
        std::uint32_t high = 0;
        for (const std::uint8_t byte : data) {
            low = (low + byte) % 65521;
            high = (high + low) % 65521;
        }
        EXPECT_EQ(checkOf(stream), (high << 16) | low);
    }
}

// Random data of every size up to a few blocks of hashing, with few byte values (so that matches
// start and end everywhere) and with all of them.
TEST(DeflateTest, RandomDataOfManySizesReadsBack) {
    for (const unsigned values : {2U, 5U, 256U}) {
        std::mt19937 random(values);
        for (std::size_t size = 0; size <= 600; size += 7) {
            Bytes data(size);
            for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random() % values);
            ASSERT_EQ(roundTrip(data), data) << size << " bytes of " << values << " values";
        }
    }
}

}  // namespace
}  // namespace mchpack::screen
