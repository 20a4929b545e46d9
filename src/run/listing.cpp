// The listing line splitter.
#include "run/listing.h"

#include <cstring>

namespace mchpack::run {

namespace {

constexpr char kLf = '\n';
constexpr char kCr = '\r';
constexpr char kCtrlZ = '\x1A';

// The offset of the first LF, CR or Ctrl-Z at or after `from`, or the size when there is none.
std::size_t findLineBreak(std::string_view bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == kLf || c == kCr || c == kCtrlZ) return i;
    }
    return bytes.size();
}

}  // namespace

bool ListingSplitter::feed(std::string_view bytes, const LineHandler& handler) {
    if (ended_) return false;
    std::size_t start = 0;
    if (afterCr_ && !bytes.empty()) {
        afterCr_ = false;
        if (bytes.front() == kLf) start = 1;
    }
    while (start < bytes.size()) {
        const std::size_t end = findLineBreak(bytes, start);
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
                handler(pending_);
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
    if (!ended_ && !pending_.empty()) handler(pending_);
    pending_.clear();
    ended_ = true;
}

}  // namespace mchpack::run
