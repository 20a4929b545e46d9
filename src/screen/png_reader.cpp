// PNG images by libpng, with its limits set: the size checked before libpng sees it, no chunk of
// more than 8 MiB held, none of the ancillary chunks that the picture has no use for read at all,
// and only the rows of the image inflated (nothing after the last row is read). Pixels come as the
// file stores them: 16 bits cut to their high 8, no gamma applied, alpha from tRNS.
#include <png.h>

#include <array>
#include <cstring>
#include <memory>

#include "screen/image_readers.h"

namespace mchpack::screen::reading {

namespace {

constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20U;
constexpr png_uint_32 kMaxChunksCached = 128;
constexpr int kChannels = 4;
constexpr std::size_t kPixelReadBytes = 512;

// Ancillary chunks that the reader would otherwise decode (some of them compressed): all left unread.
constexpr png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
    "sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kIgnoredChunkCount = 18;
static_assert(sizeof(kIgnoredChunks) == 5 * kIgnoredChunkCount, "each name is four letters and a zero");

// What libpng's error callback throws, past libpng's own frames, to the reader below.
struct PngFailure {
    std::string text;
};

struct Reading {
    SourceStream& stream;
    bool endedEarly = false;
};

[[noreturn]] void onError(png_structp /*png*/, png_const_charp message) {
    throw PngFailure{message};
}

void onWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void onRead(png_structp png, png_bytep data, std::size_t length) {
    auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
    if (reading->stream.read(std::span(data, length)) != length) {
        reading->endedEarly = true;
        png_error(png, "the file ends early");
    }
}

class PngReader {
public:
    explicit PngReader(Reading& reading)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, onError, onWarning)) {
        if (png_ == nullptr) throw std::bad_alloc();
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            png_destroy_read_struct(&png_, nullptr, nullptr);
            throw std::bad_alloc();
        }
        png_set_read_fn(png_, &reading, onRead);
        png_set_user_limits(png_, kMaxSourceSide, kMaxSourceSide);
        png_set_chunk_malloc_max(png_, kMaxChunkBytes);
        png_set_chunk_cache_max(png_, kMaxChunksCached);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
        png_set_benign_errors(png_, 1);
        // Compressed pixels are asked for in small pieces, so that a file that ends early has
        // given all the rows that its bytes hold.
        png_set_compression_buffer_size(png_, kPixelReadBytes);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    PngReader(PngReader&&) = delete;
    PngReader& operator=(PngReader&&) = delete;
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_;
    png_infop info_ = nullptr;
};

std::uint32_t bigEndian(std::span<const std::uint8_t> bytes) {
    return (std::uint32_t{bytes[0]} << 24U) | (std::uint32_t{bytes[1]} << 16U) | (std::uint32_t{bytes[2]} << 8U) |
           std::uint32_t{bytes[3]};
}

// Asks libpng for 8-bit RGBA, whatever the file holds.
int setTransforms(png_structp png, png_infop info) {
    const png_byte colour = png_get_color_type(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{png_get_image_width(png, info)} * kChannels)
        refuseDamaged("PNG", "its pixels cannot be made RGBA");
    return passes;
}

}  // namespace

SourceImage readPng(SourceStream& stream) {
    // The size that the header gives is checked before libpng reads it, whose refusals would name
    // its limits rather than the budget.
    constexpr std::size_t kSizeEnd = 24;
    const std::span<const std::uint8_t> header = stream.peek(kSizeEnd);
    if (header.size() < kSizeEnd) refuseEndsEarly("PNG");
    if (std::memcmp(header.data() + 12, "IHDR", 4) != 0) refuseDamaged("PNG", "it does not begin with its header");
    checkSize(bigEndian(header.subspan(16)), bigEndian(header.subspan(20)));
    Reading reading{stream};
    const PngReader reader(reading);
    SourceImage image;
    int passes = 1;
    int rowsRead = 0;
    try {
        png_read_info(reader.png(), reader.info());
        image = emptyImage(png_get_image_width(reader.png(), reader.info()),
                           png_get_image_height(reader.png(), reader.info()));
        passes = setTransforms(reader.png(), reader.info());
        const auto rowBytes = static_cast<std::size_t>(image.width) * kChannels;
        for (int pass = 0; pass < passes; ++pass) {
            for (rowsRead = 0; rowsRead < image.height; ++rowsRead) {
                png_read_row(reader.png(), image.rgba.data() + static_cast<std::size_t>(rowsRead) * rowBytes, nullptr);
            }
        }
    } catch (const PngFailure& failure) {
        // Rows read before a file ends are drawn; an interlaced image has none whole before its last pass.
        if (!reading.endedEarly) refuseDamaged("PNG", failure.text);
        if (passes > 1 || rowsRead == 0) refuseEndsEarly("PNG");
        image.endsEarly = true;
        image.firstMissingLine = rowsRead;
        image.missingLines = image.height - rowsRead;
    }
    return image;
}

}  // namespace mchpack::screen::reading
