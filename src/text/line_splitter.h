// Listing bytes, in chunks of any size, split into lines: the line splitter and its line buffer.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace mchpack::text {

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
