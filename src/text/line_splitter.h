// Listing bytes, in chunks of any size, split into lines: the line splitter and its line buffer.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/byte_scan.h"
#include "text/characters.h"

namespace mchpack::text {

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

// What a whole-line reader gives for a line that it did not take in.
inline constexpr std::size_t kNotTakenIn = static_cast<std::size_t>(-1);

// Where the line after the line end at `end` starts: past a LF, a lone CR or a CR LF; the text's
// size when the text ends there. kNotTakenIn at a Ctrl-Z, which ends the listing, and at a CR that
// ends the text, which a LF at the start of the next chunk belongs to.
inline std::size_t nextLineStart(std::string_view text, std::size_t end) {
    const std::size_t next = end + 1;
    switch (text[end]) {
        case kCr:
            if (next == text.size()) return kNotTakenIn;
            return text[next] == kLf ? next + 1 : next;
        case kCtrlZ:
            return kNotTakenIn;
        default:
            return next;
    }
}

// A handler that can also take in lines where they stand in a chunk, in the same pass that finds
// their ends: `readWhole(rest)` gets the bytes from a line's start to the end of the chunk. It
// either handles that line, and as many of the lines after it as it likes, stepping from one to the
// next as nextLineStart does, and gives where the last of them ends, at a line end inside `rest`;
// or it does nothing and gives kNotTakenIn, and the line is then found and handed over as any
// other. A line that is taken in has bytes: the splitter, not the reader, decides what an empty
// line before a Ctrl-Z is.
template <typename Handler>
concept WholeLineReader = requires(Handler& handler, std::string_view rest) {
    { handler.readWhole(rest) } -> std::same_as<std::size_t>;
};

// Splits the bytes of a listing, given in chunks of any size, into lines. A line ends at LF, at
// CR LF, or at a lone CR; Ctrl-Z ends the whole listing; the line end is never part of a line, and
// the end of the file ends the last line without adding an empty one. A handler is anything that
// can be called with a line, a std::string_view; it may also be a WholeLineReader. Handlers are
// taken by value, as the standard algorithms take function objects, and hold references to what
// they change.
class ListingSplitter {
public:
    // Hands every line completed by `bytes` to `handler`. Returns false once the listing has ended
    // at a Ctrl-Z, after which no more bytes are wanted.
    template <typename Handler>
    bool feed(std::string_view bytes, Handler handler);
    // The end of the file: hands over the last line if it has any bytes.
    template <typename Handler>
    void finish(Handler handler);

private:
    // The line end at `end`: gives where the next line starts (past a CR LF); at a Ctrl-Z, which
    // ends the listing, the end of the chunk.
    std::size_t pastLineEnd(std::string_view bytes, std::size_t end);
    // Hands over the line that runs from `start` to the line end at `end`, all of it in `bytes`.
    template <typename Handler>
    void handOver(std::string_view bytes, std::size_t start, std::size_t end, Handler& handler);

    LineBuffer pending_;    // the start of a line that began in an earlier chunk
    bool afterCr_ = false;  // the last chunk ended in CR: a LF at the start of the next belongs to it
    bool ended_ = false;    // a Ctrl-Z was seen
};

// The index of the first line end at or after `at`; the text's size when there is none.
inline std::size_t findLineEnd(std::string_view text, std::size_t at) {
    for (; at < text.size(); at += kBlockBytes) {
        if (const std::uint32_t ends = placesOf(text, at, kLf, kCr, kCtrlZ); ends != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(ends));
        }
    }
    return text.size();
}

// The index of the first line end at or after `at`, when no four lower-case ASCII letters of `word`
// stand in a row, each in either case, between `at` and that line end; kNotTakenIn when they do, and
// when the text holds no line end from `at` on. One pass, a block at a time, marks the places where
// either could start: every byte up to Ctrl-Z in value (the line ends are among them) and the word's
// first letter in either case. Only the marked bytes are looked at, in order.
inline std::size_t findLineEndUnlessWord(std::string_view text, std::size_t at, std::string_view word) {
    static_assert(kLf < kCtrlZ && kCr < kCtrlZ, "every line end is a byte up to Ctrl-Z");
    const char first = word[0];
    for (; at < text.size(); at += kBlockBytes) {
        for (std::uint32_t marks = lowOrLetterPlaces(text, at, kCtrlZ, first); marks != 0; marks &= marks - 1) {
            const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(marks));
            if (isLineEnd(text[place])) return place;
            // A word that would run into the line end does not match: no line end is a letter.
            if (startsWithCaseless(text.substr(place), word)) return kNotTakenIn;
        }
    }
    return kNotTakenIn;
}

template <typename Handler>
bool ListingSplitter::feed(std::string_view bytes, Handler handler) {
    if (ended_) return false;
    std::size_t start = 0;  // where the next line starts
    if (afterCr_ && !bytes.empty()) {
        afterCr_ = false;
        if (bytes.front() == kLf) start = 1;
    }
    // The line that began in an earlier chunk, if it ends in this one.
    if (!pending_.empty() && start < bytes.size()) {
        const std::size_t end = findLineEnd(bytes, start);
        if (end == bytes.size()) {
            pending_.append(bytes.substr(start));
            return true;
        }
        pending_.append(bytes.substr(start, end - start));
        handler(pending_.view());
        pending_.clear();
        start = pastLineEnd(bytes, end);
    }
    // The lines that start in this chunk.
    while (start < bytes.size()) {
        std::size_t end = kNotTakenIn;
        if constexpr (WholeLineReader<Handler>) {
            const std::size_t taken = handler.readWhole({bytes.data() + start, bytes.size() - start});
            if (taken != kNotTakenIn) end = start + taken;
        }
        if (end == kNotTakenIn) {
            end = findLineEnd(bytes, start);
            if (end == bytes.size()) break;
            handOver(bytes, start, end, handler);
        }
        start = pastLineEnd(bytes, end);
    }
    // The start of a line that the next chunk goes on with.
    if (start < bytes.size()) pending_.append(bytes.substr(start));
    return !ended_;
}

template <typename Handler>
void ListingSplitter::handOver(std::string_view bytes, std::size_t start, std::size_t end, Handler& handler) {
    // A Ctrl-Z ends a line only when the line has bytes.
    if (bytes[end] == kCtrlZ && end == start) return;
    // Lines that lie whole in the chunk are handed over without a copy.
    handler(bytes.substr(start, end - start));
}

inline std::size_t ListingSplitter::pastLineEnd(std::string_view bytes, std::size_t end) {
    const std::size_t next = nextLineStart(bytes, end);
    if (next != kNotTakenIn) return next;
    if (bytes[end] == kCtrlZ) {
        ended_ = true;
        return bytes.size();
    }
    afterCr_ = true;  // the chunk ends in CR: a LF at the start of the next belongs to it
    return end + 1;
}

template <typename Handler>
void ListingSplitter::finish(Handler handler) {
    if (!ended_ && !pending_.empty()) handler(pending_.view());
    pending_.clear();
    ended_ = true;
}

}  // namespace mchpack::text
