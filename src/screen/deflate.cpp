// A zlib stream of one fixed-code deflate block.
#include "screen/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "text/byte_scan.h"

namespace mchpack::screen {

namespace {

// What deflate allows: matches of 3 to 258 bytes, up to 32768 bytes back.
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kWindow = 32768;
// How many earlier places with the same hash are compared at most, the latest first.
constexpr int kChainLength = 8;
constexpr unsigned kHashBits = 14;

// A Huffman code as deflate writes it into its stream of bits, lowest first: reversed.
struct Code {
    std::uint16_t bits = 0;
    std::uint8_t length = 0;
};

constexpr std::uint16_t reversed(std::uint32_t code, unsigned length) {
    std::uint32_t result = 0;
    for (unsigned i = 0; i != length; ++i) result |= ((code >> i) & 1U) << (length - 1 - i);
    return static_cast<std::uint16_t>(result);
}

// The fixed literal/length codes: 0-143 in 8 bits from 0x30, 144-255 in 9 bits from 0x190,
// 256-279 in 7 bits from 0, 280-287 in 8 bits from 0xC0.
constexpr std::array<Code, 288> kLiteralCodes = [] {
    std::array<Code, 288> codes{};
    for (std::uint32_t symbol = 0; symbol != codes.size(); ++symbol) {
        std::uint32_t code = 0;
        unsigned length = 0;
        if (symbol < 144) {
            code = 0x30 + symbol;
            length = 8;
        } else if (symbol < 256) {
            code = 0x190 + symbol - 144;
            length = 9;
        } else if (symbol < 280) {
            code = symbol - 256;
            length = 7;
        } else {
            code = 0xC0 + symbol - 280;
            length = 8;
        }
        codes[symbol] = {reversed(code, length), static_cast<std::uint8_t>(length)};
    }
    return codes;
}();
constexpr std::uint32_t kEndOfBlock = 256;

// The fixed distance codes: each in five bits.
constexpr unsigned kDistanceCodeLength = 5;
constexpr std::array<Code, 30> kDistanceCodes = [] {
    std::array<Code, 30> codes{};
    for (std::uint32_t symbol = 0; symbol != codes.size(); ++symbol) {
        codes[symbol] = {reversed(symbol, kDistanceCodeLength), kDistanceCodeLength};
    }
    return codes;
}();

// Bits gathered lowest first and written out a byte at a time.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // At most 16 bits at a time: the bits kept are fewer than 32, so they and the new ones fit.
    void put(std::uint32_t value, unsigned length) {
        bits_ |= static_cast<std::uint64_t>(value) << count_;
        count_ += length;
        if (count_ >= 32) {
            for (int byte = 0; byte != 4; ++byte) out_.push_back(static_cast<std::uint8_t>(bits_ >> (8 * byte)));
            bits_ >>= 32;
            count_ -= 32;
        }
    }
    void put(Code code) { put(code.bits, code.length); }
    // Writes out the bits kept, the last byte padded with zero bits.
    void flush() {
        for (; count_ > 0; count_ -= std::min(count_, 8U)) {
            out_.push_back(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
};

// A match of `length` bytes `distance` back: its length code with extra bits, then its distance
// code (five bits) with extra bits.
void putMatch(BitWriter& writer, std::size_t length, std::size_t distance) {
    constexpr std::uint32_t kFirstLengthSymbol = 257;
    constexpr std::uint32_t kLongestSymbol = 285;
    const auto excess = static_cast<std::uint32_t>(length - kMinMatch);
    if (length == kMaxMatch) {
        writer.put(kLiteralCodes[kLongestSymbol]);
    } else if (excess < 8) {
        writer.put(kLiteralCodes[kFirstLengthSymbol + excess]);
    } else {
        // Four codes to each power of two, with one extra bit fewer than its exponent less one.
        const auto power = static_cast<unsigned>(std::bit_width(excess)) - 1;
        const unsigned extra = power - 2;
        writer.put(kLiteralCodes[kFirstLengthSymbol + 4 * (power - 1) + ((excess >> extra) & 3U)]);
        writer.put(excess & ((1U << extra) - 1), extra);
    }
    const auto back = static_cast<std::uint32_t>(distance - 1);
    if (back < 4) {
        writer.put(kDistanceCodes[back]);
    } else {
        // Two codes to each power of two.
        const auto power = static_cast<unsigned>(std::bit_width(back)) - 1;
        const unsigned extra = power - 1;
        writer.put(kDistanceCodes[2 * power + ((back >> extra) & 1U)]);
        writer.put(back & ((1U << extra) - 1), extra);
    }
}

// How many bytes from `a` and `b` on are the same, up to `limit`.
std::size_t matchLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    static_assert(std::endian::native == std::endian::little, "the first differing byte is the lowest");
    std::size_t length = 0;
    while (length + 8 <= limit) {
        const std::uint64_t difference =
            text::scan::load<std::uint64_t>(a + length) ^ text::scan::load<std::uint64_t>(b + length);
        if (difference != 0) return length + static_cast<std::size_t>(std::countr_zero(difference)) / 8;
        length += 8;
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

std::uint32_t adler32(std::span<const std::uint8_t> data) {
    constexpr std::uint32_t kModulus = 65521;
    // The most bytes whose sums cannot overflow 32 bits before they are reduced.
    constexpr std::size_t kRun = 5552;
    std::uint32_t low = 1;
    std::uint32_t high = 0;
    while (!data.empty()) {
        const std::size_t run = std::min(data.size(), kRun);
        for (const std::uint8_t byte : data.first(run)) {
            low += byte;
            high += low;
        }
        low %= kModulus;
        high %= kModulus;
        data = data.subspan(run);
    }
    return (high << 16) | low;
}

// A match of deflate's: `length` bytes from `distance` back.
struct Match {
    std::size_t length = 0;
    std::size_t distance = 0;
};

// Where the bytes of `data` stood before. `latest_[h]` is the last place whose three bytes hash to
// h, plus one (0: none yet). For each place i, how far back the place before it with the same hash
// stands (0: none within the window) is kept in the entry of i modulo twice the window, set when i
// is remembered and read only then: the places in the window of one being matched are remembered,
// and no later place that shares an entry with one of them yet. Places are remembered in order,
// each once.
class MatchFinder {
public:
    explicit MatchFinder(std::span<const std::uint8_t> data)
        : data_(data),
          // Three bytes are hashed in a four-byte load, so the last place hashed has a byte after it.
          hashed_(data.size() > kMinMatch ? data.size() - kMinMatch : 0),
          latest_(std::size_t{1} << kHashBits, 0),
          back_(new std::uint16_t[kBackEntries]) {}

    // The places from here on are too near the end to start a match.
    std::size_t hashed() const { return hashed_; }

    // Remembers every place before `end` that is not yet remembered.
    void rememberUpTo(std::size_t end) {
        for (end = std::min(end, hashed_); remembered_ < end; ++remembered_) {
            const std::uint32_t hash = hashAt(remembered_);
            const std::size_t back = latest_[hash] == 0 ? 0 : remembered_ + 1 - latest_[hash];
            back_[remembered_ % kBackEntries] = static_cast<std::uint16_t>(back <= kWindow ? back : 0);
            latest_[hash] = static_cast<std::uint32_t>(remembered_ + 1);
        }
    }

    // The longest match for the bytes at `at`, before `hashed()`, among the latest places before it
    // with the same hash; the places up to `at` are remembered.
    Match longestAt(std::size_t at) {
        rememberUpTo(at + 1);
        const std::size_t limit = std::min(kMaxMatch, data_.size() - at);
        Match best;
        std::size_t place = at;
        for (int tried = 0; tried != kChainLength; ++tried) {
            const std::size_t back = back_[place % kBackEntries];
            if (back == 0 || at - (place - back) > kWindow) break;
            place -= back;
            const std::size_t length = matchLength(data_.data() + place, data_.data() + at, limit);
            if (length > best.length) {
                best = {length, at - place};
                if (length == limit) break;
            }
        }
        return best;
    }

private:
    static constexpr std::size_t kBackEntries = 2 * kWindow;
    static_assert(kWindow <= std::numeric_limits<std::uint16_t>::max(), "a distance in the window fits in 16 bits");

    std::uint32_t hashAt(std::size_t at) const {
        constexpr std::uint32_t kMultiplier = 2654435761U;
        return ((text::scan::load<std::uint32_t>(data_.data() + at) & 0xFFFFFFU) * kMultiplier) >> (32 - kHashBits);
    }

    std::span<const std::uint8_t> data_;
    std::size_t hashed_;
    std::size_t remembered_ = 0;  // the places before this one are remembered
    std::vector<std::uint32_t> latest_;
    std::unique_ptr<std::uint16_t[]> back_;
};

}  // namespace

std::vector<std::uint8_t> zlibCompress(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() / 4 + 64);
    // A 32 KiB window, deflate, no dictionary, and the check bits that make the header a multiple of 31.
    out.push_back(0x78);
    out.push_back(0x01);
    BitWriter writer(out);
    writer.put(1, 1);  // the final block
    writer.put(1, 2);  // with the fixed codes
    MatchFinder finder(data);
    std::size_t at = 0;
    while (at < finder.hashed()) {
        const Match match = finder.longestAt(at);
        if (match.length >= kMinMatch) {
            putMatch(writer, match.length, match.distance);
            at += match.length;
            finder.rememberUpTo(at);
        } else {
            writer.put(kLiteralCodes[data[at]]);
            ++at;
        }
    }
    for (; at < data.size(); ++at) writer.put(kLiteralCodes[data[at]]);
    writer.put(kLiteralCodes[kEndOfBlock]);
    writer.flush();

    const std::uint32_t check = adler32(data);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(check >> shift));
    return out;
}

unsigned char* compressForPngWriter(const unsigned char* data, int length, int* compressedLength) {
    try {
        const std::vector<std::uint8_t> compressed = zlibCompress({data, static_cast<std::size_t>(length)});
        auto* copy = static_cast<unsigned char*>(std::malloc(compressed.size()));
        if (copy == nullptr) return nullptr;
        std::memcpy(copy, compressed.data(), compressed.size());
        *compressedLength = static_cast<int>(compressed.size());
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace mchpack::screen
