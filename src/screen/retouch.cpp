// Retouching a picture through its listings: edits as changes of bytes.
#include "screen/retouch.h"

#include <stdexcept>

#include "output/combined_file.h"
#include "text/characters.h"

namespace mchpack::screen {

// The returned edit swaps the two sides: it covers as many bytes as were put in and holds the ones
// taken out. Several edits therefore undo in reverse order.
ByteEdit applyEdit(std::vector<std::uint8_t>& listing, const ByteEdit& edit) {
    // A start exactly at the end is allowed, since pixelEdit lengthens a listing that way.
    if (edit.at > listing.size()) throw std::out_of_range("an edit past the end of its listing");
    const auto from = listing.begin() + static_cast<std::ptrdiff_t>(edit.at);
    // Cut to what the listing holds, so that the undo restores only bytes that were there.
    const std::size_t size = std::min(edit.size, listing.size() - edit.at);
    ByteEdit undo{edit.at, edit.bytes.size(),
                  std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(size))};
    listing.erase(from, from + static_cast<std::ptrdiff_t>(size));
    // The position is taken anew because erasing invalidated `from`.
    listing.insert(listing.begin() + static_cast<std::ptrdiff_t>(edit.at), edit.bytes.begin(), edit.bytes.end());
    return undo;
}

unsigned pixelBits(std::span<const std::uint8_t> bitmapListing, int x, int y) {
    const std::size_t index = output::bitmapByteOf(x, y);
    return index < bitmapListing.size() ? output::pixelIn(bitmapListing[index], x) : 0;
}

ByteEdit pixelEdit(std::span<const std::uint8_t> bitmapListing, int x, int y, unsigned bits) {
    const std::size_t index = output::bitmapByteOf(x, y);
    if (index < bitmapListing.size()) return {index, 1, {output::withPixel(bitmapListing[index], x, bits)}};
    // With 10 bytes present and the pixel in byte 12, three bytes are appended at 10, the last
    // holding the pixel.
    std::vector<std::uint8_t> added(index - bitmapListing.size() + 1, 0);
    added.back() = output::withPixel(0, x, bits);
    return {bitmapListing.size(), 0, std::move(added)};
}

// An operand not three characters long changes the listing's length, so positions recorded behind
// it no longer hold.
ByteEdit colourEdit(const raster::Load& load, std::uint8_t value) {
    constexpr unsigned kHighNibble = 4;
    return {load.operandAt,
            load.operandSize,
            {'$', static_cast<std::uint8_t>(text::upperHexDigit(static_cast<std::uint32_t>(value) >> kHighNibble)),
             static_cast<std::uint8_t>(text::upperHexDigit(value))}};
}

std::optional<raster::LoadIndex> loadOfPixel(const Screen& screen, const raster::ValueOrigins& origins, int x, int y) {
    const ValueOrigin origin = screen.originAt(x, y);
    raster::LoadIndex load = raster::kNoLoad;
    if (origin >= kFromRegisterBlock) {
        load = origins.registerLoads[static_cast<std::size_t>(origin - kFromRegisterBlock)];
    } else if (origin != kFromNoLoad) {
        const auto slot = static_cast<std::size_t>(origin);
        load = origins.slotLoads[slot / raster::kSlotsPerLine][slot % raster::kSlotsPerLine];
    }
    if (load == raster::kNoLoad) return std::nullopt;
    return load;
}

}  // namespace mchpack::screen
