// Listing lines: the shared listing state, character access by column, and the line splitter.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace mchpack::text {

// The position in a listing pass. In the raster listings: the scan line that instructions go to
// (negative: ignore all but labels) and the slot that the next instruction fills. In the
// player/missile listing the slot counter is the fill level of the player/missile stream.
struct ListingState {
    std::int32_t lineNumber = -1;
    std::int32_t slotCounter = 0;
};

// Grows a counter without ever wrapping: a counter past every table stays past it.
inline void advanceCounter(std::int32_t& counter, std::int32_t by) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    counter = (counter > kMax - by) ? kMax : counter + by;
}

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

using LineHandler = std::function<void(std::string_view)>;

// The bytes of a line that spans chunks. It grows with realloc, which the C library carries out for
// large blocks by remapping pages rather than copying them, so that a line of hundreds of MiB is
// held once and not twice while it grows.
class LineBuffer {
public:
    LineBuffer() = default;
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    ~LineBuffer();

    // Appends the bytes; throws std::bad_alloc when memory runs out.
    void append(std::string_view bytes);
    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Splits the bytes of a listing, given in chunks of any size, into lines. A line ends at LF, at
// CR LF, or at a lone CR; Ctrl-Z ends the whole listing; the line end is never part of a line, and
// the end of the file ends the last line without adding an empty one.
class ListingSplitter {
public:
    // Hands every line completed by `bytes` to `handler`. Returns false once the listing has ended
    // at a Ctrl-Z, after which no more bytes are wanted.
    bool feed(std::string_view bytes, const LineHandler& handler);
    // The end of the file: hands over the last line if it has any bytes.
    void finish(const LineHandler& handler);

private:
    LineBuffer pending_;    // the start of a line that began in an earlier chunk
    bool afterCr_ = false;  // the last chunk ended in CR: a LF at the start of the next belongs to it
    bool ended_ = false;    // a Ctrl-Z was seen
};

}  // namespace mchpack::text
