// Retouching a picture through its listings: a pixel of the bitmap, or the value of the load that
// gave a pixel its colour. Every edit is a change of a listing's bytes, and undoes as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "raster/origins.h"
#include "screen/screen_model.h"

namespace mchpack::screen {

// `size` bytes of a listing, from `at`, replaced by `bytes`.
struct ByteEdit {
    std::size_t at = 0;
    std::size_t size = 0;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const ByteEdit&, const ByteEdit&) = default;
};

// Makes the edit in `listing`, and gives the edit that undoes it. An edit that starts past the end
// of the listing is refused with std::out_of_range.
ByteEdit applyEdit(std::vector<std::uint8_t>& listing, const ByteEdit& edit);

// Sets picture pixel (x, y) to bitmap value `bits` (0-3): the two bits of the pixel in byte
// 40 * y + x / 4 of the bitmap listing, its leftmost pixel in the top bits. A listing too short to
// hold that byte is lengthened with zero bytes, which the conversion reads as it reads missing ones.
ByteEdit pixelEdit(std::span<const std::uint8_t> bitmapListing, int x, int y, unsigned bits);

// The bitmap value of picture pixel (x, y) in the bitmap listing; 0 past its end.
unsigned pixelBits(std::span<const std::uint8_t> bitmapListing, int x, int y);

// Sets the value of a load: the characters read as its operand, written as "$" and two
// upper-case hexadecimal digits.
ByteEdit colourEdit(const raster::Load& load, std::uint8_t value);

// The load whose value gives pixel (x, y) its colour in the screen drawn from the listings that
// `origins` traced; nothing where no load gave it.
std::optional<raster::LoadIndex> loadOfPixel(const Screen& screen, const raster::ValueOrigins& origins, int x, int y);

}  // namespace mchpack::screen
