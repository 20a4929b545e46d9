// Fast byte searches over listing text: sixteen bytes at a time with SSE2, eight without.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mchpack::text {

namespace scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// A word with the high bit set in the lowest byte of `word` that is zero (higher bytes may be
// marked falsely, so only the lowest mark counts).
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
    return (word - kOnes) & ~word & kHighs;
}

inline std::uint64_t load(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The index of the lowest marked byte; words are read in memory order, so this needs little endian.
inline std::size_t lowestMarked(std::uint64_t marks) {
    static_assert(std::endian::native == std::endian::little, "the scan reads words in memory order");
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// The searches below, eight bytes at a time in plain integers; the SSE2 versions finish with them.
inline std::size_t findAnyOfByWords(std::string_view text, std::size_t from, char a, char b, char c) {
    const std::uint64_t wordA = scan::kOnes * static_cast<unsigned char>(a);
    const std::uint64_t wordB = scan::kOnes * static_cast<unsigned char>(b);
    const std::uint64_t wordC = scan::kOnes * static_cast<unsigned char>(c);
    std::size_t at = from;
    for (; at + 8 <= text.size(); at += 8) {
        const std::uint64_t word = scan::load(text.data() + at);
        const std::uint64_t marks =
            scan::zeroBytes(word ^ wordA) | scan::zeroBytes(word ^ wordB) | scan::zeroBytes(word ^ wordC);
        if (marks != 0) return at + scan::lowestMarked(marks);
    }
    for (; at < text.size(); ++at) {
        if (text[at] == a || text[at] == b || text[at] == c) return at;
    }
    return text.size();
}

inline std::size_t findLetterByWords(std::string_view text, std::size_t from, char lower) {
    // Setting bit 5 maps exactly the upper- and the lower-case letter onto the lower-case one.
    const std::uint64_t caseBits = scan::kOnes * 0x20U;
    const std::uint64_t wordLower = scan::kOnes * static_cast<unsigned char>(lower);
    std::size_t at = from;
    for (; at + 8 <= text.size(); at += 8) {
        const std::uint64_t marks = scan::zeroBytes((scan::load(text.data() + at) | caseBits) ^ wordLower);
        if (marks != 0) return at + scan::lowestMarked(marks);
    }
    for (; at < text.size(); ++at) {
        if ((text[at] | 0x20) == lower) return at;
    }
    return text.size();
}

}  // namespace scan

// The offset of the first of the bytes `a`, `b` or `c` at or after `from`, or the size when none is.
inline std::size_t findAnyOf(std::string_view text, std::size_t from, char a, char b, char c) {
#if defined(__SSE2__)
    const __m128i vectorA = _mm_set1_epi8(a);
    const __m128i vectorB = _mm_set1_epi8(b);
    const __m128i vectorC = _mm_set1_epi8(c);
    for (; from + 16 <= text.size(); from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, vectorA), _mm_cmpeq_epi8(bytes, vectorB)),
                                          _mm_cmpeq_epi8(bytes, vectorC));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    return scan::findAnyOfByWords(text, from, a, b, c);
}

// The offset of the first letter `lower` in either case at or after `from`, or the size when none
// is; `lower` must be a lower-case ASCII letter.
inline std::size_t findLetter(std::string_view text, std::size_t from, char lower) {
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i vectorLower = _mm_set1_epi8(lower);
    for (; from + 16 <= text.size(); from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const auto mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, caseBit), vectorLower)));
        if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    return scan::findLetterByWords(text, from, lower);
}

}  // namespace mchpack::text
