// The listing line splitter and its line buffer.
#include "text/line_splitter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "text/byte_scan.h"

namespace mchpack::text {

namespace {

constexpr char kLf = '\n';
constexpr char kCr = '\r';
constexpr char kCtrlZ = '\x1A';

}  // namespace

LineBuffer::~LineBuffer() {
    std::free(data_);
}

void LineBuffer::append(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) {
        constexpr std::size_t kFirstCapacity = 256;
        const std::size_t wanted = std::max({size_ + bytes.size(), capacity_ * 2, kFirstCapacity});
        void* grown = std::realloc(data_, wanted);
        if (grown == nullptr) throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
        capacity_ = wanted;
    }
    if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

bool ListingSplitter::feed(std::string_view bytes, const LineHandler& handler) {
    if (ended_) return false;
    std::size_t start = 0;
    if (afterCr_ && !bytes.empty()) {
        afterCr_ = false;
        if (bytes.front() == kLf) start = 1;
    }
    while (start < bytes.size()) {
        const std::size_t end = findAnyOf(bytes, start, kLf, kCr, kCtrlZ);
        const std::string_view piece = bytes.substr(start, end - start);
        if (end == bytes.size()) {
            pending_.append(piece);
            return true;
        }
        const char lineEnd = bytes[end];
        const bool anyBytes = !pending_.empty() || !piece.empty();
        if (lineEnd != kCtrlZ || anyBytes) {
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
            return false;
        }
        start = end + 1;
        if (lineEnd == kCr) {
            if (start == bytes.size()) {
                afterCr_ = true;
            } else if (bytes[start] == kLf) {
                ++start;
            }
        }
    }
    return true;
}

void ListingSplitter::finish(const LineHandler& handler) {
    if (!ended_ && !pending_.empty()) handler(pending_.view());
    pending_.clear();
    ended_ = true;
}

}  // namespace mchpack::text
