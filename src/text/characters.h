// Characters of listing text: columns, blanks, digits of any base, and the upper-casing of names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mchpack::text {

// The character at 1-based column `position`; NUL past the last character.
inline char charAt(std::string_view line, std::size_t position) {
    return position >= 1 && position <= line.size() ? line[position - 1] : '\0';
}

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Moves a 1-based position over spaces and tabs.
inline std::size_t skipBlanks(std::string_view line, std::size_t position) {
    while (isBlank(charAt(line, position))) ++position;
    return position;
}

// `value` as `width` upper-case hexadecimal digits, its lowest ones, with leading zeros.
inline std::string upperHexDigits(std::uint64_t value, std::size_t width) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string digits(width, '0');
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, value >>= 4) *digit = kDigits[value & 0xF];
    return digits;
}

// Upper-casing of listing text: only "a" to "z" change.
constexpr char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of a digit in `base` (up to 16, letters in either case), or -1 when the character is
// no digit of that base.
constexpr int digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    }
    return value < base ? value : -1;
}

constexpr bool isHexDigit(char c) {
    constexpr int kHexBase = 16;
    return digitValue(c, kHexBase) >= 0;
}

}  // namespace mchpack::text
