// The line buffer of the listing line splitter.
#include "text/line_splitter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace mchpack::text {

LineBuffer::~LineBuffer() {
    std::free(data_);
}

void LineBuffer::append(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) {
        constexpr std::size_t kFirstCapacity = 256;
        // Doubling keeps the number of reallocations low over many small appends. With 250 of 256
        // bytes used, 10 more ask for the largest of 260, 512 and 256, so 512.
        const std::size_t wanted = std::max({size_ + bytes.size(), capacity_ * 2, kFirstCapacity});
        void* grown = std::realloc(data_, wanted);
        // A failed realloc leaves the old block in place, and the destructor still frees it.
        if (grown == nullptr) throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
        capacity_ = wanted;
    }
    if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

}  // namespace mchpack::text
