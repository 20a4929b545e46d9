// The source image told by its first bytes and handed to its format's reader, within the budget.
#include "screen/source_image.h"

#include <algorithm>
#include <cstring>

#include "report/messages.h"
#include "screen/image_readers.h"

namespace mchpack::screen {

namespace reading {

namespace {

// What the stream holds at once: enough for any signature and header that a reader looks at
// first, and a piece as the PNG reader hands them on (64 KiB read a 35 MB PNG in 0.48 s, 4 KiB
// in 0.49 s: no gain worth keeping).
constexpr std::size_t kStreamBuffer = std::size_t{4} * 1024;

}  // namespace

// The buffer gets its full size here and never grows; the unread bytes are those from start_ up to
// end_.
SourceStream::SourceStream(ByteSource& source, const ImageBudget& budget)
    : source_(source), budget_(budget), buffer_(kStreamBuffer) {}

// Moves the unread bytes to the front and reads behind them, so spans given out earlier no longer
// show the same bytes. It must not be called with the buffer full of unread bytes: the read would
// get no room, and its 0 would pass for the end of the source.
bool SourceStream::fill() {
    if (start_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= start_;
        start_ = 0;
    }
    const std::size_t got = source_.read(std::span(buffer_).subspan(end_));
    end_ += got;
    return got > 0;
}

// Leaves the position where it is. The result is shorter than asked only at the end of the source
// or when more than the buffer's 4096 bytes are asked for.
std::span<const std::uint8_t> SourceStream::peek(std::size_t count) {
    count = std::min(count, buffer_.size());
    // A source may give fewer bytes than there is room for, so one read may not be enough.
    while (end_ - start_ < count && fill()) {
    }
    return std::span<const std::uint8_t>(buffer_).subspan(start_, std::min(count, end_ - start_));
}

// May give fewer bytes than asked before the end, as it hands out at most what is held; callers
// loop until it gives none. The span points into the buffer and holds only until the next fill.
std::span<const std::uint8_t> SourceStream::take(std::size_t count) {
    const std::span<const std::uint8_t> held = takeHeld();
    const std::span<const std::uint8_t> taken = held.first(std::min(held.size(), count));
    // With 100 bytes held and 30 wanted, takeHeld has moved start_ on by 100, and 70 of them are
    // given back.
    start_ -= held.size() - taken.size();  // what was not wanted goes back
    return taken;
}

std::size_t SourceStream::read(std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        const std::span<const std::uint8_t> taken = take(into.size() - done);
        if (taken.empty()) break;
        std::copy(taken.begin(), taken.end(), into.begin() + static_cast<std::ptrdiff_t>(done));
        done += taken.size();
    }
    return done;
}

std::span<const std::uint8_t> SourceStream::takeHeld() {
    // Reads only when nothing is held, so that fill has the whole buffer free.
    if (start_ == end_ && !fill()) return {};
    const std::span<const std::uint8_t> held = std::span<const std::uint8_t>(buffer_).subspan(start_, end_ - start_);
    start_ = end_;
    return held;
}

std::size_t SourceStream::skip(std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t taken = take(count - done).size();
        if (taken == 0) break;
        done += taken;
    }
    return done;
}

void checkSize(const ImageBudget& budget, std::uint64_t width, std::uint64_t height) {
    const auto refuse = [&](std::string_view pattern, std::uint64_t limit) {
        throw SourceImageRefused(
            report::filled(pattern, {std::to_string(width), std::to_string(height), std::to_string(limit)}));
    };
    if (width == 0 || height == 0) refuse(report::kSourceNoPixels, 0);
    // Sides are tested before the product: within the default budget it is then at most 2^28 and
    // cannot overflow. 16384 x 4096 just passes, 16384 x 16384 fails on the pixel count.
    if (width > budget.side || height > budget.side) refuse(report::kSourceSideTooLarge, budget.side);
    if (width * height > budget.pixels) refuse(report::kSourcePixelsTooMany, budget.pixels);
}

SourceImage emptyImage(const ImageBudget& budget, std::uint64_t width, std::uint64_t height) {
    // Must come before the casts and the allocation, which rely on its limits.
    checkSize(budget, width, height);
    SourceImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgba.assign(static_cast<std::size_t>(width * height * 4), 0);
    return image;
}

void refuseEndsEarly(std::string_view format) {
    throw SourceImageRefused(report::filled(report::kSourceEndsEarly, {format}));
}

void refuseDamaged(std::string_view format, std::string_view detail) {
    throw SourceImageRefused(report::filled(report::kSourceDamaged, {format, detail}));
}

}  // namespace reading

namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view signature) {
    // The size test keeps memcmp within a short input.
    return bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

}  // namespace

SourceImage decodeSourceImage(ByteSource& source, const ImageBudget& budget) {
    reading::SourceStream stream(source, budget);
    // Eight bytes cover the longest signature, PNG's. Peeking leaves them in the stream, so the
    // chosen reader starts at the file's first byte.
    const std::span<const std::uint8_t> start = stream.peek(8);
    if (start.empty()) throw SourceImageRefused(std::string(report::kSourceEmpty));
    if (startsWith(start, "\x89PNG\r\n\x1a\n")) return reading::readPng(stream);
    if (startsWith(start, "\xff\xd8\xff")) return reading::readJpeg(stream);
    if (startsWith(start, "GIF87a") || startsWith(start, "GIF89a")) return reading::readGif(stream);
    if (startsWith(start, "BM")) return reading::readBmp(stream);
    throw SourceImageRefused(std::string(report::kSourceUnknownType));
}

SourceImage decodeSourceImage(std::span<const std::uint8_t> bytes) {
    MemorySource source(bytes);
    return decodeSourceImage(source);
}

}  // namespace mchpack::screen
