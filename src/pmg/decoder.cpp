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

// Stores a byte at the fill level, if the stream has room there, and raises the level.
void append(std::int32_t& fill, PmgStream& stream, std::uint8_t byte) {
    const auto at = static_cast<std::size_t>(fill);
    if (at < stream.size()) stream[at] = byte;
    text::advanceCounter(fill, 1);
}

void appendReserve(text::ListingState& listing, PmgStream& stream) {
    const auto from = std::min(static_cast<std::size_t>(listing.slotCounter), stream.size());
    const auto to = std::min(from + static_cast<std::size_t>(kReserveSize), stream.size());
    std::fill(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.begin() + static_cast<std::ptrdiff_t>(to),
              std::uint8_t{0});
    text::advanceCounter(listing.slotCounter, kReserveSize);
}

// Appends one byte per hex token from index `at` on. Decoding stops at a character that is
// neither a blank nor a hex digit; an empty token at the very end of the line gives a 0.
void appendHexTokens(std::string_view line, std::size_t at, text::ListingState& listing, PmgStream& stream) {
    std::int32_t& fill = listing.slotCounter;
    // The token that the optimiser writes, a blank and two digits with no digit after them, is read
    // directly while a byte follows it and the stream has room. Read as any other token, it costs a
    // real-size conversion 62 K more instructions (853 K instead of 791 K) and no measurable time
    // (-0.8 %); it stays for the guard of at most 800 K instructions a conversion.
    constexpr std::size_t kTokenAndNext = 4;
    while (line.size() - at >= kTokenAndNext && static_cast<std::size_t>(fill) < stream.size()) {
        const int byte = text::hexByte(line[at + 1], line[at + 2]);
        if (!text::isBlank(line[at]) || byte < 0 || text::isHexDigit(line[at + 3])) break;
        stream[static_cast<std::size_t>(fill++)] = static_cast<std::uint8_t>(byte);
        at += 3;
    }
    while (at < line.size()) {
        at = text::skipBlanks(line, at);
        const std::size_t start = at;
        while (at < line.size() && text::isHexDigit(line[at])) ++at;
        if (at == start && at < line.size()) break;
        append(fill, stream, convertHexToken(line.substr(start, at - start)));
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
    const std::size_t first = text::skipBlanks(line, 0);
    if (first < line.size() && line[first] == ';') return;
    // The directives count only past column 1, wherever else they stand, and as written.
    const std::size_t reserve = line.find(kReserveDirective);
    if (reserve != std::string_view::npos && reserve > 0) {
        appendReserve(listing, stream);
        return;
    }
    const std::size_t hex = line.find(kHexDirective);
    if (hex == std::string_view::npos || hex == 0) return;
    // The tokens start three characters after the line's first non-blank one, wherever the
    // directive stands.
    appendHexTokens(line, first + kDirectiveWidth, listing, stream);
}

}  // namespace mchpack::pmg
