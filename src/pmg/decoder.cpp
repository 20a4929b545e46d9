// The player/missile listing decoder.
#include "pmg/decoder.h"

#include <algorithm>
#include <array>

#include "text/characters.h"

namespace mchpack::pmg {

namespace {

constexpr std::string_view kReserveDirective = ".ds";
constexpr std::string_view kHexDirective = ".he";
constexpr std::size_t kDirectiveWidth = 3;
constexpr std::size_t kMaxTokenDigits = 254;
constexpr std::size_t kMaxSignificantDigits = 8;  // what fits in 32 bits

void append(text::ListingState& listing, PmgStream& stream, std::uint8_t byte) {
    const auto at = static_cast<std::size_t>(listing.slotCounter);
    if (at < stream.size()) stream[at] = byte;
    text::advanceCounter(listing.slotCounter, 1);
}

void appendReserve(text::ListingState& listing, PmgStream& stream) {
    const auto from = std::min(static_cast<std::size_t>(listing.slotCounter), stream.size());
    const auto to = std::min(from + static_cast<std::size_t>(kReserveSize), stream.size());
    std::fill(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.begin() + static_cast<std::ptrdiff_t>(to),
              std::uint8_t{0});
    text::advanceCounter(listing.slotCounter, kReserveSize);
}

// Which bytes are hex digits, by a look into a table: a hex line is read byte by byte.
constexpr std::array<bool, 256> kHexDigits = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = text::isHexDigit(static_cast<char>(c));
    return table;
}();

// Appends one byte per hex token from 1-based column `position` on. Decoding stops at a character
// that is neither a blank nor a hex digit; an empty token at the very end of the line gives a 0.
void appendHexTokens(std::string_view line, std::size_t position, text::ListingState& listing, PmgStream& stream) {
    const auto isHex = [&](std::size_t at) { return kHexDigits[static_cast<unsigned char>(line[at])]; };
    // Walked by 0-based index; `position` may lie past the line's end, where nothing is left.
    for (std::size_t at = position - 1; at < line.size();) {
        while (at < line.size() && text::isBlank(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && isHex(at)) ++at;
        if (at == start && at < line.size()) return;
        append(listing, stream, convertHexToken(line.substr(start, at - start)));
    }
}

}  // namespace

std::uint8_t convertHexToken(std::string_view token) {
    if (token.empty() || token.size() > kMaxTokenDigits) return 0;
    // Leading zeros count only against the 254 digits; up to 8 digits always fit in 32 bits.
    if (token.size() > kMaxSignificantDigits) {
        token.remove_prefix(std::min(token.find_first_not_of('0'), token.size()));
        if (token.size() > kMaxSignificantDigits) return 0;
    }
    constexpr int kHexBase = 16;
    std::uint32_t value = 0;
    for (char c : token) value = value * kHexBase + static_cast<std::uint32_t>(text::digitValue(c, kHexBase));
    return static_cast<std::uint8_t>(value & 0xFF);
}

void decodePmgLine(std::string_view line, text::ListingState& listing, PmgStream& stream) {
    if (line.empty()) return;
    const std::size_t position = text::skipBlanks(line, 1);
    if (text::charAt(line, position) == ';') return;
    // The directives count only past column 1, wherever else they stand, and as written.
    const std::size_t reserve = line.find(kReserveDirective);
    if (reserve != std::string_view::npos && reserve > 0) {
        appendReserve(listing, stream);
        return;
    }
    const std::size_t hex = line.find(kHexDirective);
    if (hex == std::string_view::npos || hex == 0) return;
    // Once the fill level is past the stream, a hex line's bytes would all be dropped and the level
    // is never read again but to compare it with the stream's size: the line can be passed over.
    if (static_cast<std::size_t>(listing.slotCounter) >= stream.size()) return;
    appendHexTokens(line, position + kDirectiveWidth, listing, stream);
}

}  // namespace mchpack::pmg
