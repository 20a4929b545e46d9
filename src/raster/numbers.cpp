// Number conversion for the raster listings: one function per rule.
#include "raster/numbers.h"

#include "text/characters.h"

namespace mchpack::raster {

namespace {

// A label's text longer than this never converts, whatever it holds.
constexpr std::size_t kMaxLabelText = 255;
constexpr std::uint64_t kMaxPositiveDecimal = 0x7FFFFFFFU;
constexpr std::uint64_t kMaxNegativeDecimal = 0x80000000U;
constexpr std::uint64_t kMaxUnsigned32 = 0xFFFFFFFFU;

// The base that a prefix at `position` selects ("$", "x", "X", "0x", "0X": 16; "%": 2; "&": 8;
// none: 10); moves `position` past the prefix.
int readBasePrefix(std::string_view text, std::size_t& position) {
    const char c = position < text.size() ? text[position] : '\0';
    const char next = position + 1 < text.size() ? text[position + 1] : '\0';
    if (c == '$' || c == 'x' || c == 'X') {
        position += 1;
        return 16;
    }
    if (c == '0' && (next == 'x' || next == 'X')) {
        position += 2;
        return 16;
    }
    if (c == '%') {
        position += 1;
        return 2;
    }
    if (c == '&') {
        position += 1;
        return 8;
    }
    return 10;
}

}  // namespace

std::uint32_t convertOperand(std::string_view chars) {
    std::size_t position = text::skipBlanks(chars, 0);
    if (position < chars.size() && chars[position] == '-') return 0;
    if (position < chars.size() && chars[position] == '+') ++position;
    const int base = readBasePrefix(chars, position);
    // Leading zeros add nothing to the value, so they are read as the digits they are.
    std::uint32_t value = 0;
    for (; position < chars.size() && chars[position] != '\0'; ++position) {
        const int digit = text::digitValue(chars[position], base);
        if (digit < 0) return 0;
        // Operands are at most three characters; wrapping is only a guard for longer text.
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    }
    return value;
}

namespace {

// The digits of a label from `position` on, in `base`, with the sign already read.
std::optional<std::int32_t> convertLabelDigits(std::string_view text, std::size_t position, int base, bool negative) {
    bool anyDigit = false;
    while (position < text.size() && text[position] == '0') {
        anyDigit = true;
        ++position;
    }
    const std::uint64_t limit = base != 10 ? kMaxUnsigned32 : (negative ? kMaxNegativeDecimal : kMaxPositiveDecimal);
    std::uint64_t magnitude = 0;
    for (; position < text.size() && text[position] != '\0'; ++position) {
        const int digit = text::digitValue(text[position], base);
        if (digit < 0) return std::nullopt;
        anyDigit = true;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (magnitude > limit) return std::nullopt;
    }
    if (!anyDigit) return std::nullopt;
    // Other bases may use all 32 bits, read as two's complement; a sign negates that value.
    const auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0U - bits : bits);
}

}  // namespace

std::optional<std::int32_t> convertLabel(std::string_view text) {
    if (text.size() > kMaxLabelText) return std::nullopt;
    std::size_t position = text::skipBlanks(text, 0);
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    const int base = readBasePrefix(text, position);
    return convertLabelDigits(text, position, base, negative);
}

std::optional<std::int32_t> convertHexadecimalLabel(std::string_view text) {
    // The "$" in front counts towards the length, and it leaves no blank or sign to skip.
    if (text.size() + 1 > kMaxLabelText) return std::nullopt;
    return convertLabelDigits(text, 0, 16, false);
}

}  // namespace mchpack::raster
