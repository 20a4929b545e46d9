// What the four readers of source images share: the stream they read from, the budget they keep
// to, and the image they fill. Seen by the readers only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/source_image.h"

namespace mchpack::screen::reading {

// A source read through a buffer, so that the readers' many small reads cost one call to the
// source each 64 KiB; the first bytes can be looked at before anything is taken.
class SourceStream {
public:
    SourceStream(ByteSource& source, const ImageBudget& budget);
    const ImageBudget& budget() const { return budget_; }
    // Up to `count` of the next bytes, not taken; fewer only where the source ends first.
    std::span<const std::uint8_t> peek(std::size_t count);
    // Takes the next bytes into `into`; gives their count, less than asked only at the end.
    std::size_t read(std::span<std::uint8_t> into);
    // Takes the bytes held now, reading more first where none are: empty at the end only.
    std::span<const std::uint8_t> takeHeld();
    // Takes and forgets `count` bytes; gives how many there were.
    std::size_t skip(std::size_t count);

private:
    bool fill();
    // Takes up to `count` of the bytes held, reading more first where none are: empty at the end only.
    std::span<const std::uint8_t> take(std::size_t count);
    ByteSource& source_;
    const ImageBudget& budget_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// SourceImageRefused, in the programs' words, where an image of that size is none or lies outside
// the budget.
void checkSize(const ImageBudget& budget, std::uint64_t width, std::uint64_t height);
// An image of that size, every pixel transparent black; SourceImageRefused, in the programs' words,
// where the size is none or lies outside the budget.
SourceImage emptyImage(const ImageBudget& budget, std::uint64_t width, std::uint64_t height);

// The refusals the readers share: "the FORMAT file ends early", "the FORMAT data is damaged (detail)".
[[noreturn]] void refuseEndsEarly(std::string_view format);
[[noreturn]] void refuseDamaged(std::string_view format, std::string_view detail);

// The readers, each given a stream whose first bytes are its format's signature.
SourceImage readPng(SourceStream& stream);
SourceImage readJpeg(SourceStream& stream);
SourceImage readGif(SourceStream& stream);
SourceImage readBmp(SourceStream& stream);

}  // namespace mchpack::screen::reading
