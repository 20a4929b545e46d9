// BMP images: Windows' headers of 40, 56, 108 and 124 bytes and OS/2's of 12, 1, 4, 8, 16, 24 and 32
// bits a pixel, uncompressed or with bit masks, rows from the bottom or (a negative height) from the
// top. Every field is checked before it is used; only the rows that the header promises are read.
// Colours are made 8 bits as other readers make them: a mask's bits moved to the top of the byte
// and repeated below; 32-bit pixels without masks whose alpha is 0 everywhere are opaque.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "report/messages.h"
#include "screen/image_readers.h"

namespace mchpack::screen::reading {

namespace {

// The 14 bytes before the info header. The header buffer starts at the file's first byte, so every
// fixed offset passed to little() below counts from there: field 0 of the info header is at 14,
// and byte 40 of it is at 54.
constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kPlain = 0;
constexpr std::uint32_t kMasks = 3;
constexpr std::size_t kMaxPalette = 256;

// Reads `count` bytes, at most 4, as a little-endian number, taking the highest byte first and
// shifting it up: 28 00 00 00 (hex) gives 40. It checks no bounds, so the caller must have read
// the bytes already.
std::uint32_t little(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t index = count; index > 0; --index) value = (value << 8U) | bytes[at + index - 1];
    return value;
}

// What the header says, filled by readLayout and constant afterwards. Width and height are 64 bits
// wide so that a height of -2^31 can be negated without overflow.
struct Layout {
    std::uint32_t pixelsAt = 0;
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    unsigned bits = 0;
    std::uint32_t compression = kPlain;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    std::size_t headerEnd = 0;             // where the palette or the pixels may begin
};

void setDefaultMasks(Layout& layout) {
    // Five bits for each colour in 16-bit pixels, without alpha. Depths other than 16 and 32 keep
    // masks of 0, which their decoding never looks at.
    if (layout.bits == 16) layout.masks = {0x7C00, 0x03E0, 0x001F, 0};
    if (layout.bits == 32) layout.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
}

// The bit masks: the defaults of plain pixels, after a 40-byte header, or in the header.
void readMasks(SourceStream& stream, std::vector<std::uint8_t>& header, Layout& layout) {
    const std::uint32_t size = layout.headerSize;
    if (layout.compression == kPlain) {
        setDefaultMasks(layout);
    } else if (size == 40) {
        // With a 40-byte header the masks follow it as 12 extra bytes, for which readLayout has
        // already made room in the buffer. They land at offset 54, where the longer headers hold
        // their masks inside.
        if (stream.read(std::span(header).subspan(kFileHeader + size, 12)) < 12) refuseEndsEarly("BMP");
        layout.masks = {little(header, 54, 4), little(header, 58, 4), little(header, 62, 4), 0};
        // The masks belong to the header from here on, so pixels that claim to begin within them
        // are refused by the check at the end of readLayout.
        layout.headerEnd += 12;
        if (layout.masks[0] == layout.masks[1] && layout.masks[1] == layout.masks[2])
            refuseDamaged("BMP", "its bit masks are all the same");
    } else if (size != 12) {
        layout.masks = {little(header, 54, 4), little(header, 58, 4), little(header, 62, 4),
                        size >= 56 ? little(header, 66, 4) : 0};
    }
}

// Reads in two steps, as the header's length is known only from its first field. It leaves the
// stream at headerEnd, which the skips to the pixels rely on.
Layout readLayout(SourceStream& stream) {
    std::vector<std::uint8_t> header(kFileHeader + 4);
    if (stream.read(header) < header.size()) refuseEndsEarly("BMP");
    Layout layout;
    layout.pixelsAt = little(header, 10, 4);
    layout.headerSize = little(header, 14, 4);
    const std::uint32_t size = layout.headerSize;
    if (size != 12 && size != 40 && size != 56 && size != 108 && size != 124)
        throw SourceImageRefused(
            report::filled(report::kSourceUnsupported, {"BMP", "a header of " + std::to_string(size) + " bytes"}));
    header.resize(kFileHeader + size + (size == 40 ? 12 : 0));
    // The size counts its own 4-byte field, which is already read: a 40-byte header has 36 bytes
    // left, which go to offsets 18 to 53.
    const std::size_t rest = size - 4;
    if (stream.read(std::span(header).subspan(kFileHeader + 4, rest)) < rest) refuseEndsEarly("BMP");
    std::uint32_t planes = 0;
    // The 12-byte header has unsigned 16-bit sizes and no compression field, so its images are
    // always plain and bottom-up.
    if (size == 12) {
        layout.width = little(header, 18, 2);
        layout.height = little(header, 20, 2);
        planes = little(header, 22, 2);
        layout.bits = little(header, 24, 2);
    } else {
        // The cast to 32 signed bits recovers the sign before the value is widened; a negative
        // height would otherwise read as a huge one.
        layout.width = static_cast<std::int32_t>(little(header, 18, 4));
        layout.height = static_cast<std::int32_t>(little(header, 22, 4));
        planes = little(header, 26, 2);
        layout.bits = little(header, 28, 2);
        layout.compression = little(header, 30, 4);
    }
    // Must be set before readMasks, which may add to it.
    layout.headerEnd = kFileHeader + size;
    if (planes != 1) refuseDamaged("BMP", "its planes are not 1");
    if (layout.compression == 1 || layout.compression == 2)
        throw SourceImageRefused(report::filled(report::kSourceUnsupported, {"BMP", "run-length compressed"}));
    if (layout.compression != kPlain && layout.compression != kMasks)
        throw SourceImageRefused(report::filled(report::kSourceUnsupported, {"BMP", "compressed"}));
    const unsigned bits = layout.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        refuseDamaged("BMP", std::to_string(bits) + " bits a pixel");
    if (layout.compression == kMasks && bits != 16 && bits != 32)
        refuseDamaged("BMP", "bit masks for " + std::to_string(bits) + " bits a pixel");
    readMasks(stream, header, layout);
    if (layout.height < 0) {
        layout.topDown = true;
        layout.height = -layout.height;
    }
    // Has to come before the casts to unsigned, which would turn a negative width into a huge one.
    if (layout.width < 0) refuseDamaged("BMP", "its width is negative");
    checkSize(stream.budget(), static_cast<std::uint64_t>(layout.width), static_cast<std::uint64_t>(layout.height));
    // Keeps pixelsAt - headerEnd from wrapping below zero in readPalette and readBmp.
    if (layout.pixelsAt < layout.headerEnd) refuseDamaged("BMP", "its pixels begin inside its header");
    return layout;
}

// The index of the highest set bit, or -1 for 0: 0x7C00 gives 14.
int highBit(std::uint32_t value) {
    int bit = -1;
    for (; value != 0; value >>= 1U) ++bit;
    return bit;
}

int bitCount(std::uint32_t value) {
    int count = 0;
    // Each step clears the lowest set bit, so the loop runs once for each bit set.
    for (; value != 0; value &= value - 1) ++count;
    return count;
}

// One channel of a pixel by its mask: the mask's bits brought to 8, the top ones repeated below.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int count = 0;
    std::uint8_t of(std::uint32_t pixel) const {
        // Multiplying by kRepeat lays copies of the value side by side, and kDrop shifts off the
        // bits beyond 8. For 5 bits, 16 * 0x21 = 528, and 528 >> 2 = 132, which is 10000 followed
        // by 100; 31 gives 255. An empty mask gives 0.
        constexpr std::array<unsigned, 9> kRepeat = {0, 0xFF, 0x55, 0x49, 0x11, 0x21, 0x41, 0x81, 0x01};
        constexpr std::array<unsigned, 9> kDrop = {0, 0, 0, 1, 0, 2, 4, 6, 0};
        std::uint32_t value = pixel & mask;
        // Brings the mask's top bit to bit 7. Mask 0x7C00 has shift 7, so pixel 0x4000 becomes
        // 0x80, and the next line makes it the 5-bit value 16. Mask 0x001F has shift -3 and moves
        // left instead.
        value = shift < 0 ? value << static_cast<unsigned>(-shift) : value >> static_cast<unsigned>(shift);
        value >>= static_cast<unsigned>(8 - count);
        return static_cast<std::uint8_t>((value * kRepeat[static_cast<std::size_t>(count)]) >>
                                         kDrop[static_cast<std::size_t>(count)]);
    }
};

Channel channelOf(std::uint32_t mask) {
    const int count = bitCount(mask);
    // More than 8 bits would index past the tables in Channel::of and make its shift by 8 - count
    // negative.
    if (count > 8) refuseDamaged("BMP", "a bit mask of more than 8 bits");
    return Channel{mask, highBit(mask) - 7, count};
}

using Palette = std::array<std::array<std::uint8_t, 4>, kMaxPalette>;

// The palette between the header and the pixels; entries that are not there are opaque black.
Palette readPalette(SourceStream& stream, const Layout& layout) {
    Palette palette{};
    for (auto& entry : palette) entry = {0, 0, 0, 255};
    const std::size_t entryBytes = layout.headerSize == 12 ? 3 : 4;
    // The count comes from the room before the pixels, capped at what the pixel bits can index: at
    // 4 bits, 64 bytes of room give 16 four-byte entries. Callers come here only below 16 bits, so
    // it stays within kMaxPalette.
    const std::size_t count =
        std::min<std::size_t>((layout.pixelsAt - layout.headerEnd) / entryBytes, std::size_t{1} << layout.bits);
    std::vector<std::uint8_t> bytes(count * entryBytes);
    if (stream.read(bytes) < bytes.size()) refuseEndsEarly("BMP");
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint8_t* entry = bytes.data() + index * entryBytes;
        // Entries are stored blue, green, red; a fourth byte is ignored.
        palette[index] = {entry[2], entry[1], entry[0], 255};
    }
    if (count == 0) refuseDamaged("BMP", "it has no palette");
    // Steps over whatever room the entries left, so that the stream stands at the first row.
    stream.skip(layout.pixelsAt - layout.headerEnd - bytes.size());
    return palette;
}

// Turns one stored row into RGBA by palette, by plain bytes or by masks, as settled once in the
// constructor. It keeps references, so the layout and the palette must outlive it.
class RowDecoder {
public:
    RowDecoder(const Layout& layout, const Palette& palette) : layout_(layout), palette_(palette) {
        // These masks put blue, green, red and alpha in whole bytes, so the pixels can be copied
        // without shifting, whether the masks were defaults or given.
        const bool plain32 = layout.bits == 32 && layout.masks == std::array<std::uint32_t, 4>{0x00FF0000, 0x0000FF00,
                                                                                               0x000000FF, 0xFF000000};
        direct_ = layout.bits == 24 || plain32;
        if (layout.bits >= 16 && !direct_) {
            // Only the colours need a mask; an empty alpha mask is allowed and decodes as opaque.
            if (layout.masks[0] == 0 || layout.masks[1] == 0 || layout.masks[2] == 0)
                refuseDamaged("BMP", "a bit mask is empty");
            for (std::size_t channel = 0; channel < 4; ++channel) channels_[channel] = channelOf(layout.masks[channel]);
        }
    }
    // The row's pixels from its bytes; gives the OR of their alphas.
    unsigned decode(std::span<const std::uint8_t> bytes, std::uint8_t* out) const {
        unsigned alphas = 0;
        const auto width = static_cast<std::size_t>(layout_.width);
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            std::array<std::uint8_t, 4> pixel{};
            if (layout_.bits < 16) {
                const std::size_t bitAt = x * layout_.bits;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12,
                // so it is byte 1 with shift 0, the low half.
                const unsigned shift = 8 - layout_.bits - static_cast<unsigned>(bitAt % 8);
                pixel = palette_[(unsigned{bytes[bitAt / 8]} >> shift) & ((1U << layout_.bits) - 1)];
            } else if (direct_) {
                const std::uint8_t* at = bytes.data() + x * layout_.bits / 8;
                pixel = {at[2], at[1], at[0], layout_.bits == 32 ? at[3] : std::uint8_t{255}};
            } else {
                const std::uint32_t value = little(bytes, x * layout_.bits / 8, layout_.bits / 8);
                pixel = {channels_[0].of(value), channels_[1].of(value), channels_[2].of(value),
                         layout_.masks[3] != 0 ? channels_[3].of(value) : std::uint8_t{255}};
            }
            alphas |= pixel[3];
            std::copy(pixel.begin(), pixel.end(), out);
        }
        return alphas;
    }

private:
    const Layout& layout_;
    const Palette& palette_;
    bool direct_ = false;
    std::array<Channel, 4> channels_{};
};

}  // namespace

// Takes the stream strictly forwards: header, masks, palette, gap, rows. A file that ends among
// its rows still gives an image, with the missing lines marked, as long as one whole row was read.
SourceImage readBmp(SourceStream& stream) {
    const Layout layout = readLayout(stream);
    Palette palette{};
    if (layout.bits < 16) {
        palette = readPalette(stream, layout);
    } else {
        stream.skip(layout.pixelsAt - layout.headerEnd);
    }
    SourceImage image = emptyImage(stream.budget(), static_cast<std::uint64_t>(layout.width),
                                   static_cast<std::uint64_t>(layout.height));
    const RowDecoder decoder(layout, palette);
    // Rows are padded to multiples of 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16
    // bytes.
    const std::size_t stride = (static_cast<std::size_t>(layout.width) * layout.bits + 31) / 32 * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    std::vector<std::uint8_t> row(stride);
    unsigned alphas = 0;
    int read = 0;
    for (; read < image.height; ++read) {
        // A row cut short is dropped whole, so `read` counts only complete rows.
        if (stream.read(row) < stride) break;
        const int y = layout.topDown ? read : image.height - 1 - read;
        alphas |= decoder.decode(row, image.rgba.data() + static_cast<std::size_t>(y) * rowBytes);
    }
    // Pixels without masks whose alpha is 0 everywhere hold no alpha at all; rows never read are opaque black.
    const bool noAlpha = layout.bits == 32 && layout.compression == kPlain && alphas == 0;
    for (int y = 0; y < image.height; ++y) {
        const bool wasRead = layout.topDown ? y < read : y >= image.height - read;
        if (wasRead && !noAlpha) continue;
        for (std::size_t at = static_cast<std::size_t>(y) * rowBytes + 3;
             at < static_cast<std::size_t>(y + 1) * rowBytes; at += 4)
            image.rgba[at] = 255;
    }
    if (read < image.height) {
        if (read == 0) refuseEndsEarly("BMP");
        image.endsEarly = true;
        // Missing lines are the last ones of a top-down image but the first ones of a bottom-up
        // image.
        image.firstMissingLine = layout.topDown ? read : 0;
        image.missingLines = image.height - read;
    }
    return image;
}

}  // namespace mchpack::screen::reading
