// The image that a picture was made from: a PNG, JPEG, BMP or GIF file (its first frame), told by
// its content and read a piece at a time, within a stated budget, by readers made for files from
// anywhere: libpng, libjpeg-turbo, giflib and a BMP reader of our own that checks every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "text/byte_source.h"

namespace mchpack::screen {

// Red, green, blue and alpha, 8 bits each, for each pixel, row by row from the top.
struct SourceImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // Where the file ends before its image does: the rows from `firstMissingLine`, `missingLines` of
    // them, were never read (and are drawn as the reader left them), or, with no rows missing, some
    // of their detail is (a progressive JPEG whose later scans are gone).
    bool endsEarly = false;
    int firstMissingLine = 0;
    int missingLines = 0;
};

// The budget of any image: 16384 pixels a side and 2^26 pixels in all (256 MiB as it is held), at
// most this much memory for a JPEG reader's own work beside it (the coefficients of a progressive
// image of 2^26 pixels in 4:2:0 take 192 MiB; it peaked at 450 MiB in all), and of a progressive
// JPEG at most this many scans, which cover at most this many blocks of 8 x 8 in all: scans of noise
// took 130 ns a block here (44 scans over 2^26 pixels, 33.6 million blocks, 4.3 s), so that no
// image takes much more than 4 s to read.
struct ImageBudget {
    std::uint64_t side = 16384;
    std::uint64_t pixels = std::uint64_t{1} << 26U;
    std::size_t decoderMemory = std::size_t{240} << 20U;
    int scans = 100;
    std::uint64_t scanBlocks = std::uint64_t{1} << 25U;
};
inline constexpr ImageBudget kSourceBudget{};

// An image that cannot be read, and why, in the programs' words.
class SourceImageRefused : public std::exception {
public:
    explicit SourceImageRefused(std::string reason) : reason_(std::move(reason)) {}
    const std::string& reason() const noexcept { return reason_; }
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string reason_;
};

// Where an image's bytes come from, a piece at a time, as the reader asks for them.
using text::ByteSource;
using text::MemorySource;

// The image that the source holds; SourceImageRefused where it holds none that can be read within
// the budget (the programs' own, but for a test that wants a smaller one). Only the bytes that the
// image needs are read: none after its last row.
SourceImage decodeSourceImage(ByteSource& source, const ImageBudget& budget = kSourceBudget);
SourceImage decodeSourceImage(std::span<const std::uint8_t> bytes);

}  // namespace mchpack::screen
