// JPEG images by libjpeg-turbo, with its limits set: the size checked before any pixel is held, at
// most the budget's decoder memory for its own work (no backing store: beyond it, it stops), and a
// progress monitor that ends a progressive image after the budget's scans, as its authors advise,
// or once its scans cover more than the budget's blocks (the time a scan takes). Damaged
// entropy-coded data is refused; a file that ends early is drawn from what is there. The accurate
// integer transform and smooth upsampling, the library's defaults, give the same pixels from the
// plain C code (WebAssembly) as from its SIMD code.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <array>
#include <string>

#include "report/messages.h"
#include "screen/image_readers.h"

namespace mchpack::screen::reading {

namespace {

// What the error callbacks throw, past the library's own frames, to the reader below.
struct JpegFailure {
    std::string text;
};

constexpr std::array<JOCTET, 2> kEndOfImage = {0xFF, JPEG_EOI};

struct Reading {
    jpeg_source_mgr manager{};
    SourceStream* stream = nullptr;
    bool ended = false;
    // The first row not yet handed out when the file ended.
    JDIMENSION rowAtEnd = 0;
};

Reading& readingOf(j_decompress_ptr info) {
    // The manager is the first member of its Reading: the library hands back what it was given.
    return *reinterpret_cast<Reading*>(info->src);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

void startSource(j_decompress_ptr /*info*/) {}

boolean fillInput(j_decompress_ptr info) {
    Reading& reading = readingOf(info);
    const std::span<const std::uint8_t> held = reading.stream->takeHeld();
    if (!held.empty()) {
        reading.manager.next_input_byte = held.data();
        reading.manager.bytes_in_buffer = held.size();
        return TRUE;
    }
    // As the library's own sources do at the end: a warning, and an end-of-image marker in place of
    // the bytes that are missing.
    if (!reading.ended) {
        reading.ended = true;
        reading.rowAtEnd = info->output_scanline;
    }
    reading.manager.next_input_byte = kEndOfImage.data();
    reading.manager.bytes_in_buffer = kEndOfImage.size();
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {  // NOLINT(google-runtime-int): the library's type
    Reading& reading = readingOf(info);
    if (count <= 0) return;
    auto left = static_cast<std::size_t>(count);
    const std::size_t held = std::min(left, reading.manager.bytes_in_buffer);
    reading.manager.next_input_byte += held;
    reading.manager.bytes_in_buffer -= held;
    left -= held;
    if (left > 0 && reading.stream->skip(left) < left) static_cast<void>(fillInput(info));
}

void endSource(j_decompress_ptr /*info*/) {}

std::string messageOf(j_common_ptr info) {
    std::array<char, JMSG_LENGTH_MAX> text{};
    info->err->format_message(info, text.data());
    return text.data();
}

[[noreturn]] void onError(j_common_ptr info) {
    const int code = info->err->msg_code;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the library's base and derived
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    const ImageBudget& budget = readingOf(decompress).stream->budget();
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY) {
        throw SourceImageRefused(
            report::filled(report::kSourceNeedsMemory, {std::to_string(budget.decoderMemory >> 20U)}));
    }
    // Its own limit, below the side that JPEG allows, is past the budget's: said as the budget says it.
    if (code == JERR_IMAGE_TOO_BIG) checkSize(budget, decompress->image_width, decompress->image_height);
    throw JpegFailure{messageOf(info)};
}

// Warnings: bad entropy-coded data is damage, where the file has not ended; the rest (extra bytes
// before a marker, an unknown JFIF revision, ...) are drawn past.
void onMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    const int code = info->err->msg_code;
    const bool damage = code == JWRN_HUFF_BAD_CODE;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the library's base and derived
    if (damage && !readingOf(reinterpret_cast<j_decompress_ptr>(info)).ended) throw JpegFailure{messageOf(info)};
}

// The scans seen so far, and the blocks that they cover.
struct Progress {
    jpeg_progress_mgr manager{};
    const ImageBudget* budget = nullptr;
    int scansCounted = 0;
    std::uint64_t blocks = 0;
};

void onProgress(j_common_ptr info) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the library's base and derived
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    // The manager is the first member of its Progress: the library hands back what it was given.
    auto& progress =
        *reinterpret_cast<Progress*>(info->progress);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    const ImageBudget& budget = *progress.budget;
    if (decompress->input_scan_number > budget.scans) {
        const std::string scans = std::to_string(budget.scans);
        throw SourceImageRefused(report::filled(report::kSourceTooManyScans, {scans, scans}));
    }
    if (decompress->input_scan_number > progress.scansCounted) {
        progress.scansCounted = decompress->input_scan_number;
        for (int index = 0; index < decompress->comps_in_scan; ++index) {
            const jpeg_component_info* component = decompress->cur_comp_info[index];
            progress.blocks += std::uint64_t{component->width_in_blocks} * component->height_in_blocks;
        }
        if (progress.blocks > budget.scanBlocks) {
            throw SourceImageRefused(report::filled(report::kSourceScansTooLarge, {std::to_string(budget.scanBlocks)}));
        }
    }
}

class Decompressor {
public:
    explicit Decompressor(SourceStream& stream) {
        info_.err = jpeg_std_error(&errors_);
        errors_.error_exit = onError;
        errors_.emit_message = onMessage;
        jpeg_create_decompress(&info_);
        info_.mem->max_memory_to_use = static_cast<long>(stream.budget().decoderMemory);  // NOLINT(google-runtime-int)
        progress_.budget = &stream.budget();
        progress_.manager.progress_monitor = onProgress;
        info_.progress = &progress_.manager;
        reading_.stream = &stream;
        reading_.manager.init_source = startSource;
        reading_.manager.fill_input_buffer = fillInput;
        reading_.manager.skip_input_data = skipInput;
        reading_.manager.resync_to_restart = jpeg_resync_to_restart;
        reading_.manager.term_source = endSource;
        info_.src = &reading_.manager;
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    Decompressor(Decompressor&&) = delete;
    Decompressor& operator=(Decompressor&&) = delete;
    ~Decompressor() { jpeg_destroy_decompress(&info_); }

    jpeg_decompress_struct& info() { return info_; }
    const Reading& reading() const { return reading_; }

private:
    jpeg_error_mgr errors_{};
    Progress progress_;
    Reading reading_;
    jpeg_decompress_struct info_{};
};

// C * K / 255, rounded, for the inverted CMYK that Adobe's files hold.
std::uint8_t inkOf(unsigned colour, unsigned black) {
    const unsigned product = colour * black + 128;
    return static_cast<std::uint8_t>((product + (product >> 8U)) >> 8U);
}

void readRows(jpeg_decompress_struct& info, SourceImage& image, bool cmyk) {
    const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
    while (info.output_scanline < info.output_height) {
        std::uint8_t* row = image.rgba.data() + info.output_scanline * rowBytes;
        JSAMPROW rows[] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        if (!cmyk) continue;
        for (std::size_t at = 0; at < rowBytes; at += 4) {
            const unsigned black = row[at + 3];
            for (std::size_t channel = 0; channel < 3; ++channel) row[at + channel] = inkOf(row[at + channel], black);
            row[at + 3] = 255;
        }
    }
}

}  // namespace

SourceImage readJpeg(SourceStream& stream) {
    Decompressor decompressor(stream);
    jpeg_decompress_struct& info = decompressor.info();
    SourceImage image;
    try {
        if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || decompressor.reading().ended) refuseEndsEarly("JPEG");
        image = emptyImage(stream.budget(), info.image_width, info.image_height);
        const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
        info.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&info);
        if (info.output_width != info.image_width || info.output_height != info.image_height ||
            info.output_components != 4)
            refuseDamaged("JPEG", "its pixels cannot be made RGBA");
        // Nothing after the last row is read: no jpeg_finish_decompress.
        readRows(info, image, cmyk);
    } catch (const JpegFailure& failure) {
        if (!decompressor.reading().ended) refuseDamaged("JPEG", failure.text);
        if (info.global_state == 0 || image.rgba.empty()) refuseEndsEarly("JPEG");
    }
    if (decompressor.reading().ended) {
        image.endsEarly = true;
        // A progressive image's scans all come before its first row: it has every row, less detail.
        if (info.progressive_mode == 0) {
            image.firstMissingLine = static_cast<int>(decompressor.reading().rowAtEnd);
            image.missingLines = image.height - image.firstMissingLine;
            if (image.firstMissingLine == 0) refuseEndsEarly("JPEG");
        }
    }
    return image;
}

}  // namespace mchpack::screen::reading
