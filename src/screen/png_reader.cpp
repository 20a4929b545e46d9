// PNG images by libpng, with its limits set: the size checked before libpng sees it, no chunk of
// more than 8 MiB held, none of the ancillary chunks that the picture has no use for read at all.
// The file is handed to libpng's progressive reader a few KiB at a time and no more once the last
// row is there, so that compressed data past the image (a megabyte can inflate to a gigabyte) is
// never inflated. Pixels come as the file stores them: 16 bits cut to their high 8, no gamma
// applied, alpha from tRNS.
#include <png.h>

#include <array>
#include <cstring>
#include <memory>

#include "report/messages.h"
#include "screen/image_readers.h"

namespace mchpack::screen::reading {

namespace {

constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20U;
constexpr png_uint_32 kMaxChunksCached = 128;
constexpr int kChannels = 4;
// The piece of the file handed over at a time: at most this much compressed data is inflated past
// the last row (4 MiB of output, at deflate's largest ratio).
constexpr std::size_t kPieceBytes = 4096;

// Ancillary chunks that the reader would otherwise decode (some of them compressed): all left unread.
constexpr png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
    "sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kIgnoredChunkCount = 18;
static_assert(sizeof(kIgnoredChunks) == std::size_t{5} * kIgnoredChunkCount, "each name is four letters and a zero");

// Where each of Adam7's passes begins and how far it steps, in rows and columns.
struct Adam7Pass {
    png_uint_32 firstRow;
    png_uint_32 rowStep;
    png_uint_32 firstColumn;
    png_uint_32 columnStep;
    // The rows (or columns) of `size` that a pass beginning at `first` and stepping `step` reaches.
    static png_uint_32 count(png_uint_32 size, png_uint_32 first, png_uint_32 step) {
        return size > first ? (size - first + step - 1) / step : 0;
    }
};
constexpr std::array<Adam7Pass, 7> kAdam7 = {{
    {0, 8, 0, 8},
    {0, 8, 4, 8},
    {4, 8, 0, 4},
    {0, 4, 2, 4},
    {2, 4, 0, 2},
    {0, 2, 1, 2},
    {1, 2, 0, 1},
}};

// What libpng's error callback throws, past libpng's own frames, to the reader below.
struct PngFailure {
    std::string text;
};

// The image as libpng's callbacks fill it.
struct Filling {
    explicit Filling(const ImageBudget& within) : budget(within) {}
    const ImageBudget& budget;
    SourceImage image;
    int passes = 1;
    int rowsDone = 0;              // rows of the last pass handed over
    std::uint64_t rowsToCome = 0;  // rows of every pass, to be handed over
    bool done = false;
};

[[noreturn]] void onError(png_structp /*png*/, png_const_charp message) {
    throw PngFailure{message};
}

void onWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Asks libpng for 8-bit RGBA, whatever the file holds.
void setTransforms(png_structp png, png_infop info, Filling& filling) {
    const png_byte colour = png_get_color_type(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    filling.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{png_get_image_width(png, info)} * kChannels)
        refuseDamaged("PNG", "its pixels cannot be made RGBA");
}

void onInfo(png_structp png, png_infop info) {
    auto* filling = static_cast<Filling*>(png_get_progressive_ptr(png));
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    filling->image = emptyImage(filling->budget, width, height);
    setTransforms(png, info, *filling);
    filling->rowsToCome = height;
    if (filling->passes > 1) {
        // Adam7's passes, but those that have no pixel in so narrow an image.
        filling->rowsToCome = 0;
        for (const Adam7Pass& pass : kAdam7) {
            if (Adam7Pass::count(width, pass.firstColumn, pass.columnStep) > 0) {
                filling->rowsToCome += Adam7Pass::count(height, pass.firstRow, pass.rowStep);
            }
        }
    }
}

void onRow(png_structp png, png_bytep row, png_uint_32 number, int pass) {
    auto* filling = static_cast<Filling*>(png_get_progressive_ptr(png));
    SourceImage& image = filling->image;
    if (row == nullptr || number >= static_cast<png_uint_32>(image.height)) return;
    const std::size_t rowStart = std::size_t{number} * static_cast<std::size_t>(image.width) * kChannels;
    // The passes of an interlaced image each add their pixels to the row that the ones before made.
    png_progressive_combine_row(png, image.rgba.data() + rowStart, row);
    if (pass == filling->passes - 1 || filling->passes == 1) filling->rowsDone = static_cast<int>(number) + 1;
    if (--filling->rowsToCome == 0) {
        filling->done = true;
        filling->rowsDone = image.height;
    }
}

class PngReader {
public:
    explicit PngReader(Filling& filling)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning)) {
        if (png_ == nullptr) throw std::bad_alloc();
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            png_destroy_read_struct(&png_, nullptr, nullptr);
            throw std::bad_alloc();
        }
        png_set_progressive_read_fn(png_, &filling, onInfo, onRow, nullptr);
        const auto side = static_cast<png_uint_32>(filling.budget.side);
        png_set_user_limits(png_, side, side);
        png_set_chunk_malloc_max(png_, kMaxChunkBytes);
        png_set_chunk_cache_max(png_, kMaxChunksCached);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
        png_set_benign_errors(png_, 1);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    PngReader(PngReader&&) = delete;
    PngReader& operator=(PngReader&&) = delete;
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }

    // Hands libpng the next bytes.
    void give(std::span<std::uint8_t> bytes) { png_process_data(png_, info_, bytes.data(), bytes.size()); }

private:
    png_structp png_;
    png_infop info_ = nullptr;
};

std::uint32_t bigEndian(std::span<const std::uint8_t> bytes) {
    return (std::uint32_t{bytes[0]} << 24U) | (std::uint32_t{bytes[1]} << 16U) | (std::uint32_t{bytes[2]} << 8U) |
           std::uint32_t{bytes[3]};
}

}  // namespace

SourceImage readPng(SourceStream& stream) {
    // The size that the header gives is checked before libpng reads it, whose refusals would name
    // its limits rather than the budget.
    constexpr std::size_t kSizeEnd = 24;
    const std::span<const std::uint8_t> header = stream.peek(kSizeEnd);
    if (header.size() < kSizeEnd) refuseEndsEarly("PNG");
    // Apple's form for iPhones puts a chunk of its own first, its pixels premultiplied and packed
    // otherwise: no standard reader takes it, but it is not damaged.
    if (std::memcmp(header.data() + 12, "CgBI", 4) == 0) {
        throw SourceImageRefused(
            report::filled(report::kSourceUnsupported,
                           {"PNG", "Apple's CgBI form for iPhones; saved again as a standard PNG it is read"}));
    }
    if (std::memcmp(header.data() + 12, "IHDR", 4) != 0) refuseDamaged("PNG", "it does not begin with its header");
    checkSize(stream.budget(), bigEndian(header.subspan(16)), bigEndian(header.subspan(20)));
    Filling filling(stream.budget());
    PngReader reader(filling);
    try {
        std::array<std::uint8_t, kPieceBytes> piece{};
        while (!filling.done) {
            const std::size_t got = stream.read(piece);
            if (got == 0) break;
            reader.give(std::span(piece).first(got));
        }
    } catch (const PngFailure& failure) {
        refuseDamaged("PNG", failure.text);
    }
    if (!filling.done) {
        // Rows read before the file ends are drawn; an interlaced image has none whole before its last pass.
        if (filling.rowsDone == 0) refuseEndsEarly("PNG");
        SourceImage& image = filling.image;
        image.endsEarly = true;
        image.firstMissingLine = filling.rowsDone;
        image.missingLines = image.height - filling.rowsDone;
    }
    return std::move(filling.image);
}

}  // namespace mchpack::screen::reading
