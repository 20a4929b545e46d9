// GIF images, their first frame, by giflib. Drawn as a first frame is drawn on the GIF's screen: the
// frame's pixels over transparent black, its transparent colour left so, and where the screen names
// a background colour (any but the first), that colour, opaque, on every pixel that the frame does
// not reach.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "report/messages.h"
#include "screen/image_readers.h"

namespace mchpack::screen::reading {

namespace {

// Ties giflib's read callback to the stream. The flag is set at the first short read and never
// cleared, so later code can tell a file that stops early from one whose data is bad.
struct Reading {
    SourceStream& stream;
    bool ended = false;
};

int onRead(GifFileType* gif, GifByteType* into, int length) {
    auto* reading = static_cast<Reading*>(gif->UserData);
    // A negative length would turn into a huge count if cast directly, so it asks for nothing.
    const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
    const std::size_t got = reading->stream.read(std::span(into, wanted));
    if (got < wanted) reading->ended = true;
    // giflib compares this count with the length it asked for and raises its own read error when
    // it is short.
    return static_cast<int>(got);
}

// Owns the giflib handle: opened in the constructor, closed once in the destructor, hence neither
// copied nor moved. The handle keeps a pointer to the Reading, which must therefore outlive this
// object.
class GifFile {
public:
    explicit GifFile(Reading& reading) : gif_(DGifOpen(&reading, onRead, &error_)) {}
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
    GifFile(GifFile&&) = delete;
    GifFile& operator=(GifFile&&) = delete;
    ~GifFile() {
        if (gif_ != nullptr) static_cast<void>(DGifCloseFile(gif_, &error_));
    }
    GifFileType* get() const { return gif_; }
    // A failed open leaves no handle to hold the code, so it comes from error_; after that giflib
    // keeps its code in the handle.
    int error() const { return gif_ != nullptr ? gif_->Error : error_; }

private:
    // Declared before gif_ because members are initialised in this order: DGifOpen writes its code
    // here, and a later initialiser would reset it to 0.
    int error_ = 0;
    GifFileType* gif_;
};

[[noreturn]] void refuse(const GifFile& file, const Reading& reading) {
    // Tested first, since giflib reports a short read as just another error and its text would
    // hide the real cause.
    if (reading.ended) refuseEndsEarly("GIF");
    const char* text = GifErrorString(file.error());
    refuseDamaged("GIF", text != nullptr ? text : "unknown error");
}

using Colour = std::array<std::uint8_t, 4>;

// An index outside the table gives transparent black instead of reading past its end.
Colour colourOf(const ColorMapObject* map, int index) {
    if (map == nullptr || index < 0 || index >= map->ColorCount) return {0, 0, 0, 0};
    const GifColorType& entry = map->Colors[index];
    return {entry.Red, entry.Green, entry.Blue, 255};
}

// The transparent index that the extensions before the frame set, or -1; reads up to the frame.
int readUpToFrame(const GifFile& file, const Reading& reading) {
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file.get(), &record) == GIF_ERROR) refuse(file, reading);
        if (record == IMAGE_DESC_RECORD_TYPE) return transparent;
        if (record == TERMINATE_RECORD_TYPE) throw SourceImageRefused(std::string(report::kSourceNoImage));
        if (record != EXTENSION_RECORD_TYPE) refuseDamaged("GIF", "a record of no known kind");
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(file.get(), &code, &block) == GIF_ERROR) refuse(file, reading);
        constexpr int kControlLength = 4;
        // giflib puts the block's length in byte 0, so the data starts at byte 1: the flags, two
        // bytes of delay, then the transparent index in byte 4.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == kControlLength) {
            // A later control block replaces an earlier one, and one with the flag clear takes the
            // transparency away again.
            transparent = (block[1] & 1U) != 0 ? block[4] : -1;
        }
        // The extension's remaining sub-blocks must be read through before the next record can be;
        // giflib gives a null block at their end.
        while (block != nullptr) {
            if (DGifGetExtensionNext(file.get(), &block) == GIF_ERROR) refuse(file, reading);
        }
    }
}

// The frame's rows in the order the file holds them: interlaced, in four passes.
std::vector<int> rowOrder(const GifImageDesc& frame) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(frame.Height));
    if (!frame.Interlace) {
        for (int row = 0; row < frame.Height; ++row) rows.push_back(row);
        return rows;
    }
    // For 10 rows the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    constexpr std::array<int, 4> kPassStart = {0, 4, 2, 1};
    constexpr std::array<int, 4> kPassStep = {8, 8, 4, 2};
    for (std::size_t pass = 0; pass < kPassStart.size(); ++pass) {
        for (int row = kPassStart[pass]; row < frame.Height; row += kPassStep[pass]) rows.push_back(row);
    }
    return rows;
}

// Does no bounds check: callers keep x and y inside the image. At width 10, pixel (3, 2) starts at
// byte 4 * (2 * 10 + 3) = 92.
void putColour(SourceImage& image, std::size_t x, std::size_t y, const Colour& colour) {
    const auto at = static_cast<std::ptrdiff_t>(4 * (y * static_cast<std::size_t>(image.width) + x));
    std::copy(colour.begin(), colour.end(), image.rgba.begin() + at);
}

// The frame's rows, as far as the file holds them; gives how many were read, and marks their lines.
std::size_t readRows(const GifFile& file, const Reading& reading, const ColorMapObject* map, int transparent,
                     SourceImage& image, std::vector<bool>& drawn) {
    const GifImageDesc& frame = file.get()->Image;
    const std::vector<int> rows = rowOrder(frame);
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    const auto left = static_cast<std::size_t>(frame.Left);
    std::size_t done = 0;
    for (; frame.Width > 0 && done < rows.size(); ++done) {
        if (DGifGetLine(file.get(), line.data(), frame.Width) == GIF_ERROR) {
            // Running out of file keeps the rows read so far; any other failure refuses the image.
            // The row that failed is neither counted nor marked as drawn.
            if (!reading.ended) refuse(file, reading);
            break;
        }
        const auto y = static_cast<std::size_t>(frame.Top) + static_cast<std::size_t>(rows[done]);
        // Marked whatever the row's pixels are, so transparent ones inside the frame stay
        // transparent and do not take the background colour.
        drawn[y] = true;
        for (std::size_t x = 0; x < line.size(); ++x) {
            // With no transparent index the value is -1, which no pixel equals, so each one is
            // put.
            if (line[x] != transparent) putColour(image, left + x, y, colourOf(map, line[x]));
        }
    }
    return done;
}

// Where the screen names a background colour: that colour, opaque, where the frame did not draw.
void fillBackground(const GifFileType* gif, const std::vector<bool>& drawn, SourceImage& image) {
    if (gif->SBackGroundColor <= 0) return;
    Colour background = colourOf(gif->SColorMap, gif->SBackGroundColor);
    // An index outside the screen's table comes back as transparent black, which this turns into
    // opaque black.
    background[3] = 255;
    const auto left = static_cast<std::size_t>(gif->Image.Left);
    const std::size_t right = left + static_cast<std::size_t>(gif->Image.Width);
    for (std::size_t y = 0; y < drawn.size(); ++y) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(image.width); ++x) {
            // Covers the rows above and below the frame, those the file ended before, and the
            // columns on either side of it.
            if (!drawn[y] || x < left || x >= right) putColour(image, x, y, background);
        }
    }
}

}  // namespace

SourceImage readGif(SourceStream& stream) {
    Reading reading{stream};
    const GifFile file(reading);
    if (file.get() == nullptr) refuse(file, reading);
    GifFileType* gif = file.get();
    // Negative sizes become 0 before the unsigned cast, so they are refused as no size and not
    // taken for enormous ones. The budget is checked here, before any frame data is read.
    SourceImage image = emptyImage(stream.budget(), static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                                   static_cast<std::uint64_t>(std::max(gif->SHeight, 0)));
    const int transparent = readUpToFrame(file, reading);
    if (DGifGetImageDesc(gif) == GIF_ERROR) refuse(file, reading);
    const GifImageDesc& frame = gif->Image;
    // readRows and putColour index the image and the drawn rows without checks of their own, so
    // this must come before them.
    if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0 ||
        frame.Left + frame.Width > image.width || frame.Top + frame.Height > image.height)
        refuseDamaged("GIF", "its frame lies outside its screen");
    // The frame's own table wins over the screen's; the background colour is looked up in the
    // screen's table regardless.
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr) refuseDamaged("GIF", "it has no colour table");
    std::vector<bool> drawn(static_cast<std::size_t>(image.height), false);
    const std::size_t done = readRows(file, reading, map, transparent, image, drawn);
    fillBackground(gif, drawn, image);
    // A frame of width 0 has no rows read, yet nothing is missing from it.
    if (frame.Width > 0 && done < static_cast<std::size_t>(frame.Height)) {
        image.endsEarly = true;
        // An interlaced frame's missing rows are scattered over its height, so no single run of
        // lines can be named.
        if (!frame.Interlace) {
            image.firstMissingLine = frame.Top + static_cast<int>(done);
            image.missingLines = frame.Top + frame.Height - image.firstMissingLine;
        }
    }
    return image;
}

}  // namespace mchpack::screen::reading
