// Characters of listing text: line ends, blanks, digits of any base, and the upper-casing of names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mchpack::text {

// The bytes that end a line: LF, CR (alone or before LF) and Ctrl-Z, which ends the whole listing.
inline constexpr char kLf = '\n';
inline constexpr char kCr = '\r';
inline constexpr char kCtrlZ = '\x1A';

constexpr bool isLineEnd(char c) {
    return c == kLf || c == kCr || c == kCtrlZ;
}

constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The index of the first byte at or after `at` that is not a blank; the text's size when none is.
inline std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    return at;
}

// The upper-case hexadecimal digit of the lowest four bits of `value`.
constexpr char upperHexDigit(std::uint64_t value) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    return kDigits[value & 0xF];
}

// `value` as `width` upper-case hexadecimal digits, its lowest ones, with leading zeros.
inline std::string upperHexDigits(std::uint64_t value, std::size_t width) {
    std::string digits(width, '0');
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, value >>= 4) *digit = upperHexDigit(value);
    return digits;
}

// Upper-casing of listing text: only "a" to "z" change.
constexpr char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of a byte as a digit of base 16, letters in either case; 16 for a byte that is none.
constexpr std::uint8_t hexDigitValue(std::size_t byte) {
    if (byte >= '0' && byte <= '9') return static_cast<std::uint8_t>(byte - '0');
    if (byte >= 'A' && byte <= 'F') return static_cast<std::uint8_t>(byte - 'A' + 10);
    if (byte >= 'a' && byte <= 'f') return static_cast<std::uint8_t>(byte - 'a' + 10);
    return 16;
}

// The same for every byte, looked up as a line is read: computed for each byte instead, a real-size
// conversion takes 852 K instructions instead of 791 K and 0.6 % more time, under the 2 % that would
// keep the table for its own sake: it stays for the guard of at most 800 K instructions a conversion.
inline constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (std::size_t byte = 0; byte != values.size(); ++byte) values[byte] = hexDigitValue(byte);
    return values;
}();

// The value of a digit in `base` (up to 16), or -1 when the character is no digit of that base.
constexpr int digitValue(char c, int base) {
    const int value = kDigitValues[static_cast<unsigned char>(c)];
    return value < base ? value : -1;
}

constexpr bool isHexDigit(char c) {
    constexpr int kHexBase = 16;
    return digitValue(c, kHexBase) >= 0;
}

// The byte that two hexadecimal digits spell, the first the high one; -1 when either is no digit.
constexpr int hexByte(char high, char low) {
    const int highValue = kDigitValues[static_cast<unsigned char>(high)];
    const int lowValue = kDigitValues[static_cast<unsigned char>(low)];
    constexpr int kHexBase = 16;
    return (highValue | lowValue) < kHexBase ? highValue * kHexBase + lowValue : -1;
}

}  // namespace mchpack::text
