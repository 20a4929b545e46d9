// The image that a picture was made from: a PNG, JPEG, BMP or GIF file (its first frame), told by
// its content and read by stb_image.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace mchpack::screen {

// Red, green, blue and alpha, 8 bits each, for each pixel, row by row from the top.
struct SourceImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The largest image read: 16384 pixels a side and 2^26 pixels in all (256 MiB as it is held).
inline constexpr int kMaxSourceSide = 16384;
inline constexpr std::uint64_t kMaxSourcePixels = std::uint64_t{1} << 26U;

// An image that cannot be read, and why, in the programs' words.
class SourceImageRefused : public std::exception {
public:
    explicit SourceImageRefused(std::string reason) : reason_(std::move(reason)) {}
    const std::string& reason() const noexcept { return reason_; }
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string reason_;
};

// The image that the bytes hold; SourceImageRefused where they hold none that can be read.
SourceImage decodeSourceImage(std::span<const std::uint8_t> bytes);

}  // namespace mchpack::screen
