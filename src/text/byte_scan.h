// Byte searches over listing text, sixteen bytes at a time with SSE2 and one at a time without: the
// places of line ends, a caseless search for a four-letter word and the length of a name. Without
// SSE2 (the page's WebAssembly build is made so) a real-size conversion takes 1,287 K instructions
// instead of 791 K, over the 800 K that it may take. In wall time the scans save it 0.4 %, under the
// 2 % that would keep them for their own sake (one same-run comparison of 1000 alternating rounds,
// where the machine drifts about 1 %): they stay for that guard.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mchpack::text {

// The bytes that one vector step looks at: placesOf gives the places of a block of this many.
inline constexpr std::size_t kBlockBytes = 16;

namespace scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// The bytes at `at`, as many as a Word holds, in memory order.
template <typename Word>
Word load(const void* at) {
    Word word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The index of the lowest marked byte; words are read in memory order, so this needs little endian.
inline std::size_t lowestMarked(std::uint64_t marks) {
    static_assert(std::endian::native == std::endian::little, "the scan reads words in memory order");
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// The high bit set in each byte of `word` that is no ASCII letter or digit, and in no other byte.
// Below 0x80, adding 0x80 - n to a byte sets its high bit exactly when the byte is n or more, and
// no sum carries into the next byte.
constexpr std::uint64_t nonNameBytes(std::uint64_t word) {
    constexpr std::uint64_t kHighs = kOnes * 0x80U;
    const auto atLeast = [](std::uint64_t lows, unsigned n) { return lows + kOnes * (0x80U - n); };
    const std::uint64_t lows = word & ~kHighs;
    const std::uint64_t digits = atLeast(lows, '0') & ~atLeast(lows, '9' + 1);
    const std::uint64_t folded = lows | (kOnes * 0x20U);  // letters in lower case; no other byte becomes one
    const std::uint64_t letters = atLeast(folded, 'a') & ~atLeast(folded, 'z' + 1);
    return ~((digits | letters) & ~word) & kHighs;
}

}  // namespace scan

// The places among the kBlockBytes bytes from `at` on that hold `a`, `b` or `c`: bit i is set when
// byte at + i does. Places past the end of `text` are never set.
inline std::uint32_t placesOf(std::string_view text, std::size_t at, char a, char b, char c) {
    static_assert(kBlockBytes <= 32, "a block's places fit in 32 bits");
#if defined(__SSE2__)
    static_assert(kBlockBytes == sizeof(__m128i), "a block is one vector");
    if (text.size() - at >= kBlockBytes) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b))),
                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    }
#endif
    std::uint32_t places = 0;
    const std::size_t end = std::min(text.size(), at + kBlockBytes);
    for (std::size_t i = at; i < end; ++i) {
        if (text[i] == a || text[i] == b || text[i] == c) places |= std::uint32_t{1} << (i - at);
    }
    return places;
}

// The bit that tells the two cases of an ASCII letter apart.
inline constexpr char kCaseBit = 0x20;

// Whether `c` is the lower-case ASCII letter `letter` in either case: setting the case bit maps
// exactly the upper- and the lower-case form of a letter onto the lower-case one.
constexpr bool isLetterInEitherCase(char c, char letter) {
    return static_cast<char>(c | kCaseBit) == letter;
}

// The places among the kBlockBytes bytes from `at` on that hold a byte of value `low` or less, or
// the lower-case ASCII letter `letter` in either case: bit i is set when byte at + i does. Places
// past the end of `text` are never set.
inline std::uint32_t lowOrLetterPlaces(std::string_view text, std::size_t at, char low, char letter) {
    const auto isMarked = [&](char c) {
        return static_cast<unsigned char>(c) <= static_cast<unsigned char>(low) || isLetterInEitherCase(c, letter);
    };
#if defined(__SSE2__)
    if (text.size() - at >= kBlockBytes) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        // A byte is at most `low` when it is the smaller of the two, unsigned.
        const __m128i lows = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(low)), bytes);
        const __m128i letters = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(kCaseBit)), _mm_set1_epi8(letter));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(lows, letters)));
    }
#endif
    std::uint32_t places = 0;
    const std::size_t end = std::min(text.size(), at + kBlockBytes);
    for (std::size_t i = at; i < end; ++i) {
        if (isMarked(text[i])) places |= std::uint32_t{1} << (i - at);
    }
    return places;
}

// How many ASCII letters and digits stand in a row from `at` on, as the name of a register is
// written. Sixteen bytes are classed at once with SSE2; the rest one by one.
inline std::size_t nameLength(std::string_view text, std::size_t at) {
    const auto isNameByte = [](char c) {
        const char upper = static_cast<char>(c & ~0x20);  // a letter in capitals; no byte becomes one that was not
        return (c >= '0' && c <= '9') || (upper >= 'A' && upper <= 'Z');
    };
    const std::size_t start = at;
#if defined(__SSE2__)
    // Compares are of signed bytes: those of 0x80 and above are negative and fall outside both ranges.
    for (; text.size() - at >= kBlockBytes; at += kBlockBytes) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i upper = _mm_andnot_si128(_mm_set1_epi8(0x20), bytes);
        const __m128i digits =
            _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
        const __m128i letters =
            _mm_and_si128(_mm_cmpgt_epi8(upper, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(upper, _mm_set1_epi8('Z' + 1)));
        const auto others = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_or_si128(digits, letters)) & 0xFFFF);
        if (others != 0) return at - start + static_cast<std::size_t>(std::countr_zero(others));
    }
#endif
    while (at < text.size() && isNameByte(text[at])) ++at;
    return at - start;
}

// Whether `text` starts with the four lower-case ASCII letters of `word`, each in either case.
// Setting bit 5 maps exactly the upper- and the lower-case form of a letter onto the lower-case one.
inline bool startsWithCaseless(std::string_view text, std::string_view word) {
    constexpr std::uint32_t kCaseBits = 0x20202020;
    constexpr std::size_t kLength = 4;
    return text.size() >= kLength &&
           (scan::load<std::uint32_t>(text.data()) | kCaseBits) == scan::load<std::uint32_t>(word.data());
}

// Whether `text` holds the four lower-case ASCII letters of `word` in a row, each in either case.
// The places that hold the first letter are found sixteen bytes at a time with SSE2, where four
// bytes are compared only there; without SSE2, and near the end, the word is compared at every place.
inline bool containsCaseless(std::string_view text, std::string_view word) {
    constexpr std::size_t kLength = 4;
    const auto holdsWordAt = [&](std::size_t place) {
        return startsWithCaseless({text.data() + place, text.size() - place}, word);
    };
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i caseBits = _mm_set1_epi8(0x20);
    const __m128i firstLetter = _mm_set1_epi8(word[0]);
    for (; at + kBlockBytes <= text.size(); at += kBlockBytes) {
        const __m128i bytes =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)), caseBits);
        auto marks = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, firstLetter)));
        for (; marks != 0; marks &= marks - 1) {
            if (holdsWordAt(at + static_cast<std::size_t>(std::countr_zero(marks)))) return true;
        }
    }
#endif
    for (; at + kLength <= text.size(); ++at) {
        if (holdsWordAt(at)) return true;
    }
    return false;
}

}  // namespace mchpack::text
