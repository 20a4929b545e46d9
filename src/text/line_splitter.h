// Listing bytes, in chunks of any size, split into lines: the line splitter and its line buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/byte_scan.h"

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

// Splits the bytes of a listing, given in chunks of any size, into lines. A line ends at LF, at
// CR LF, or at a lone CR; Ctrl-Z ends the whole listing; the line end is never part of a line, and
// the end of the file ends the last line without adding an empty one. A handler is anything that
// can be called with a line, a std::string_view.
class ListingSplitter {
public:
    // Hands every line completed by `bytes` to `handler`. Returns false once the listing has ended
    // at a Ctrl-Z, after which no more bytes are wanted.
    template <typename Handler>
    bool feed(std::string_view bytes, Handler&& handler);
    // The end of the file: hands over the last line if it has any bytes.
    template <typename Handler>
    void finish(Handler&& handler);

private:
    static constexpr char kLf = '\n';
    static constexpr char kCr = '\r';
    static constexpr char kCtrlZ = '\x1A';
    // What endLine gives once a Ctrl-Z has ended the listing.
    static constexpr std::size_t kEnded = static_cast<std::size_t>(-1);

    // Ends the line that runs from `start` to the line end at `end`: hands it over, and gives where
    // the next line starts (past a CR LF), or kEnded at a Ctrl-Z.
    template <typename Handler>
    std::size_t endLine(std::string_view bytes, std::size_t start, std::size_t end, Handler& handler);

    LineBuffer pending_;    // the start of a line that began in an earlier chunk
    bool afterCr_ = false;  // the last chunk ended in CR: a LF at the start of the next belongs to it
    bool ended_ = false;    // a Ctrl-Z was seen
};

template <typename Handler>
bool ListingSplitter::feed(std::string_view bytes, Handler&& handler) {
    if (ended_) return false;
    std::size_t start = 0;  // where the next line starts
    if (afterCr_ && !bytes.empty()) {
        afterCr_ = false;
        if (bytes.front() == kLf) start = 1;
    }
    // The bytes are read once, a block at a time; each line end in a block ends the line before it.
    for (std::size_t block = start; block < bytes.size(); block += kBlockBytes) {
        std::uint32_t ends = placesOf(bytes, block, kLf, kCr, kCtrlZ);
        while (ends != 0) {
            const std::size_t end = block + static_cast<std::size_t>(std::countr_zero(ends));
            ends &= ends - 1;
            if (end < start) continue;  // the LF of a CR LF that ended the last block
            const std::size_t next = endLine(bytes, start, end, handler);
            if (next == kEnded) return false;
            // The LF of a CR LF is the block's next line end, when it lies in the block.
            if (next == end + 2 && next - block <= kBlockBytes) ends &= ends - 1;
            start = next;
        }
    }
    // The start of a line that the next chunk goes on with.
    if (start < bytes.size()) pending_.append(bytes.substr(start));
    return true;
}

template <typename Handler>
std::size_t ListingSplitter::endLine(std::string_view bytes, std::size_t start, std::size_t end, Handler& handler) {
    const std::string_view piece(bytes.data() + start, end - start);
    const char lineEnd = bytes[end];
    // A Ctrl-Z ends a line only when the line has bytes.
    if (lineEnd != kCtrlZ || !pending_.empty() || !piece.empty()) {
        // Lines that lie whole in this chunk are handed over without a copy.
        if (pending_.empty()) {
            handler(piece);
        } else {
            pending_.append(piece);
            handler(pending_.view());
            pending_.clear();
        }
    }
    if (lineEnd == kCtrlZ) {
        ended_ = true;
        return kEnded;
    }
    std::size_t next = end + 1;
    if (lineEnd == kCr) {
        if (next == bytes.size()) {
            afterCr_ = true;
        } else if (bytes[next] == kLf) {
            ++next;
        }
    }
    return next;
}

template <typename Handler>
void ListingSplitter::finish(Handler&& handler) {
    if (!ended_ && !pending_.empty()) handler(pending_.view());
    pending_.clear();
    ended_ = true;
}

}  // namespace mchpack::text
