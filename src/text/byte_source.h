// Bytes that come a piece at a time, as their reader asks for them: a file being read, or bytes
// held in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace mchpack::text {

class ByteSource {
public:
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    ByteSource(ByteSource&&) = delete;
    ByteSource& operator=(ByteSource&&) = delete;
    virtual ~ByteSource() = default;
    // Fills the start of `into` with the next bytes and gives their count: 0 at the end only. A
    // file's source throws report::FileFailure where the file cannot be read.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;
};

// Bytes in memory that someone else holds, as a source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t count = std::min(into.size(), bytes_.size());
        std::copy_n(bytes_.begin(), count, into.begin());
        bytes_ = bytes_.subspan(count);
        return count;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Bytes in memory that the source holds itself.
class HeldSource final : public ByteSource {
public:
    // The view is made of the member, which never moves: a source is neither copied nor moved.
    explicit HeldSource(std::string bytes) : bytes_(std::move(bytes)), rest_(viewOf(bytes_)) {}
    std::size_t read(std::span<std::uint8_t> into) override { return rest_.read(into); }

private:
    static std::span<const std::uint8_t> viewOf(const std::string& bytes) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a string's chars as bytes
        return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    }

    std::string bytes_;
    MemorySource rest_;
};

}  // namespace mchpack::text
