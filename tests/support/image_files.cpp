// The writers of the tests' image files.
#include "support/image_files.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace mchpack::testing {

namespace {

// Builds PNG, JPEG, GIF and BMP files in memory from a description of their contents. For PNG and
// GIF the library is handed the address of a local byte vector and a callback that appends to it;
// for JPEG the library fills a buffer of its own, which is copied out and freed. BMP headers are
// put together here field by field, low byte first. The sample and index data must match the
// stated sizes, since the JPEG and GIF writers step through them by width and height.
void appendPng(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Given a null flush function, libpng would fall back on its own, which treats the io pointer as a
// FILE; here it points to a Bytes.
void flushNothing(png_structp /*png*/) {}

// Low byte first: 300 becomes 2C 01. Bits above the sixteenth are dropped.
void put16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8U));
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFFU);
    put16(out, value >> 16U);
}

// giflib takes a count other than `length` as a failed write.
int appendGif(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

ColorMapObject* mapOf(const Bytes& palette) {
    if (palette.empty()) return nullptr;
    const int count = static_cast<int>(palette.size() / 3);
    // giflib makes a map only for a power of two of colours, so 6 palette bytes (2 colours) will
    // do and 9 will not. The caller frees the map.
    ColorMapObject* map = GifMakeMapObject(count, nullptr);
    for (int index = 0; index < count; ++index) {
        const auto at = static_cast<std::size_t>(index) * 3;
        map->Colors[index] = {palette[at], palette[at + 1], palette[at + 2]};
    }
    return map;
}

}  // namespace

Bytes pngFile(const PngPlan& plan) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendPng, flushNothing);
    // The header fields come first because libpng judges the palette and transparency by the
    // colour type set here.
    png_set_IHDR(png, info, static_cast<png_uint_32>(plan.width), static_cast<png_uint_32>(plan.height), plan.bitDepth,
                 plan.colourType, plan.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    palette.reserve(plan.palette.size() / 3);
    // An incomplete last triple is left out: 7 bytes give two colours.
    for (std::size_t at = 0; at + 2 < plan.palette.size(); at += 3) {
        palette.push_back({plan.palette[at], plan.palette[at + 1], plan.palette[at + 2]});
    }
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!plan.transparency.empty()) {
        png_color_16 colour{};
        const Bytes& t = plan.transparency;
        // The file holds these samples high byte first, so 01 02 is 0x0102. Grey needs two bytes
        // here, RGB six.
        if (plan.colourType == PNG_COLOR_TYPE_GRAY) colour.gray = static_cast<png_uint_16>((t[0] << 8U) | t[1]);
        if (plan.colourType == PNG_COLOR_TYPE_RGB) {
            colour.red = static_cast<png_uint_16>((t[0] << 8U) | t[1]);
            colour.green = static_cast<png_uint_16>((t[2] << 8U) | t[3]);
            colour.blue = static_cast<png_uint_16>((t[4] << 8U) | t[5]);
        }
        // Both forms are passed: libpng writes the byte table for palette images and the single
        // colour for grey or RGB.
        png_set_tRNS(png, info, t.data(), static_cast<int>(t.size()), &colour);
    }
    png_write_info(png, info);
    // Rows are rounded up to whole bytes: 10 pixels of 1 bit take 2.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows;
    rows.reserve(static_cast<std::size_t>(plan.height));
    Bytes samples = plan.samples;
    // Missing samples become zeros and surplus ones are cut, so each row pointer stays inside the
    // buffer. The pointers are taken after this, as resizing may move the data.
    samples.resize(rowBytes * static_cast<std::size_t>(plan.height));
    for (int y = 0; y < plan.height; ++y) rows.push_back(samples.data() + static_cast<std::size_t>(y) * rowBytes);
    // Takes whole rows even when interlaced; libpng makes the passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes jpegFile(int width, int height, const Bytes& rgb, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Set before the compressor is created, because creation already reports its errors through
    // it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;  // NOLINT(google-runtime-int): the library's type
    // With a null buffer the library allocates one and enlarges it as needed.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so they follow it, and they would overwrite
    // quality and progression if called later.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    Bytes row(static_cast<std::size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(info.next_scanline * row.size()), row.size(),
                    row.begin());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // `buffer` and `size` hold their final values only once compression has finished; destroying
    // the compressor does not free the buffer.
    Bytes out(buffer, buffer + size);
    std::free(buffer);  // NOLINT(cppcoreguidelines-no-malloc): the library's own allocation
    return out;
}

Bytes gifFile(const GifPlan& plan) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGif, &error);
    // Transparency needs GIF89a, and the version is written along with the screen descriptor, so
    // it is chosen before that.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = mapOf(plan.palette);
    // Grows to the bits an index needs: 2 colours give 1, 16 give 4, and no palette leaves 1.
    int bits = 1;
    while (global != nullptr && (1 << bits) < global->ColorCount) ++bits;
    EGifPutScreenDesc(gif, plan.width, plan.height, bits, plan.background, global);
    for (const GifFrame& frame : plan.frames) {
        // A negative index means no transparency. The extension applies to the image after it, so
        // it precedes the descriptor.
        if (frame.transparent >= 0) {
            GraphicsControlBlock control{};
            control.TransparentColor = frame.transparent;
            GifByteType block[4];
            const auto length = EGifGCBToExtension(&control, block);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
        }
        ColorMapObject* local = mapOf(frame.palette);
        // giflib forgets, without freeing it, the copy it keeps of a frame's palette when the next
        // frame has none.
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local);
        Bytes indices = frame.indices;
        // giflib takes the rows in the order the file holds them: interlaced, in four passes.
        std::vector<int> order;
        // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
        const int starts[] = {0, 4, 2, 1};
        const int steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < (frame.interlaced ? 4 : 1); ++pass) {
            for (int y = frame.interlaced ? starts[pass] : 0; y < frame.height;
                 y += frame.interlaced ? steps[pass] : 1) {
                order.push_back(y);
            }
        }
        for (const int y : order)
            EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y * frame.width), frame.width);
        // giflib keeps its own copy of the map, so this one can go.
        GifFreeMapObject(local);
    }
    // Closing writes the trailer, so `out` is complete only after this.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    return out;
}

Bytes bmpFile(const BmpPlan& plan) {
    Bytes header;
    const bool os2 = plan.headerSize == 12;
    put32(header, plan.headerSize);
    if (os2) {
        put16(header, static_cast<unsigned>(plan.width));
        put16(header, static_cast<unsigned>(plan.height));
    } else {
        // The cast keeps the bits of a negative size: -2 is written as FE FF FF FF.
        put32(header, static_cast<std::uint32_t>(plan.width));
        put32(header, static_cast<std::uint32_t>(plan.height));
    }
    put16(header, plan.planes);
    put16(header, plan.bits);
    if (!os2) {
        put32(header, plan.compression);
        put32(header, static_cast<std::uint32_t>(plan.rows.size()));
        // These four zero fields bring the header to 40 bytes.
        for (int field = 0; field < 4; ++field) put32(header, 0);
        if (plan.headerSize > 40) {
            for (const std::uint32_t mask : plan.masks) put32(header, mask);
        }
        // Pads the longer headers with zeros up to their stated size.
        header.resize(plan.headerSize, 0);
        // Added after the padding, these masks lie behind the 40-byte header but still count
        // towards the pixel offset.
        if (plan.headerSize == 40 && plan.compression == 3) {
            for (int channel = 0; channel < 3; ++channel) put32(header, plan.masks[channel]);
        }
    }
    Bytes out = {'B', 'M'};
    // The file header takes 14 bytes: with a 40-byte header and 8 palette bytes the pixels start
    // at 62.
    const auto pixelsAt = static_cast<std::uint32_t>(14 + header.size() + plan.palette.size());
    put32(out, pixelsAt + static_cast<std::uint32_t>(plan.rows.size()));
    put32(out, 0);
    put32(out, pixelsAt);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), plan.palette.begin(), plan.palette.end());
    out.insert(out.end(), plan.rows.begin(), plan.rows.end());
    return out;
}

}  // namespace mchpack::testing
