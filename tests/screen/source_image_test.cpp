// The source image reader: every format's pixels as the files hold them, and every hostile file
// refused in plain words, or drawn with what is missing named.
#include "screen/source_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "support/image_files.h"
#include "support/stb_reference.h"

namespace mchpack::screen {
namespace {

using testing::BmpPlan;
using testing::Bytes;
using testing::GifFrame;
using testing::GifPlan;
using testing::PngPlan;

// Fills the fields that every PNG case sets. Palette and transparency stay as a new plan has them,
// so a caller whose colour type needs them sets them on the result before it builds the file.
PngPlan pngPlan(int width, int height, int colourType, int bits, bool interlaced, Bytes samples) {
    PngPlan plan;
    plan.width = width;
    plan.height = height;
    plan.colourType = colourType;
    plan.bitDepth = bits;
    plan.interlaced = interlaced;
    plan.samples = std::move(samples);
    return plan;
}

// The masks default to four zeros and are copied whatever the compression is. The plan comes back
// without rows or palette: the caller adds rows that fit the width, height and bits given here.
BmpPlan bmpPlan(std::uint32_t header, std::int32_t width, std::int32_t height, std::uint16_t bits,
                std::uint32_t compression = 0, std::array<std::uint32_t, 4> masks = {}) {
    BmpPlan plan;
    plan.headerSize = header;
    plan.width = width;
    plan.height = height;
    plan.bits = bits;
    plan.compression = compression;
    std::copy(masks.begin(), masks.end(), plan.masks);
    return plan;
}

// Keeps the low eight bits of each number drawn. The same count and seed give the same bytes on
// every platform, since the standard fixes the sequence of mt19937, so a failing case can be run
// again as it was.
Bytes randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases every run
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// A file on which the reader and the reference decoder must agree pixel for pixel. Names repeat
// among the cases, so the test prints the index beside them.
struct Agreement {
    const char* name;
    Bytes file;
};

// Rows of `bits`-bit samples, `perPixel` of them a pixel, each row padded to whole bytes.
Bytes packedRows(int width, int height, int perPixel, int bits, unsigned seed) {
    // Rounds the row's bits up to whole bytes: 13 pixels of one 1-bit sample are 13 bits, (13 + 7)
    // / 8 = 2 bytes, and the last three bits are padding.
    const std::size_t rowBytes = (static_cast<std::size_t>(width * perPixel * bits) + 7) / 8;
    return randomBytes(rowBytes * static_cast<std::size_t>(height), seed);
}

// Gives 28 files: 14 pairs of colour type and depth, each plain and interlaced. Each kind's
// perPixel has to match its colour type, because it sets the length of the samples.
std::vector<Agreement> pngCases() {
    std::vector<Agreement> cases;
    const struct {
        int colourType;
        int bits;
        int perPixel;
    } kinds[] = {{0, 1, 1}, {0, 2, 1},  {0, 4, 1}, {0, 8, 1},  {0, 16, 1}, {4, 8, 2}, {4, 16, 2},
                 {2, 8, 3}, {2, 16, 3}, {6, 8, 4}, {6, 16, 4}, {3, 1, 1},  {3, 4, 1}, {3, 8, 1}};
    // Raised before each use, so no two cases share their bytes. A case put in the middle changes
    // the bytes of those after it.
    unsigned seed = 1;
    for (const auto& kind : kinds) {
        for (const bool interlaced : {false, true}) {
            // Neither side is a multiple of 8, so rows of 1-bit and 4-bit samples end inside a
            // byte, and the 8 x 8 interlace pattern is cut off at the right and at the bottom.
            PngPlan plan = pngPlan(13, 7, kind.colourType, kind.bits, interlaced,
                                   packedRows(13, 7, kind.perPixel, kind.bits, ++seed));
            if (kind.colourType == 3) {
                // Every index within the palette: a full palette for the depth.
                plan.palette = randomBytes(3U << static_cast<unsigned>(kind.bits), ++seed);
                plan.transparency = {0, 128, 255};
                // A PNG may not give more transparency entries than palette entries. At 1 bit the
                // palette has two, so the list is cut to {0, 128}; at 4 and 8 bits all three stay
                // and the later entries are opaque.
                plan.transparency.resize(std::min<std::size_t>(3, std::size_t{1} << static_cast<unsigned>(kind.bits)));
            }
            // For grey the transparent value is one 16-bit number, high byte first. Taking it from
            // a sample that is in the image makes sure that at least one pixel matches it.
            if (kind.colourType == 0 && kind.bits == 8) plan.transparency = {0, plan.samples[5]};
            // Here it is three 16-bit numbers, red, green and blue, taken from the first pixel,
            // which therefore has to come out transparent.
            if (kind.colourType == 2 && kind.bits == 8) {
                plan.transparency = {0, plan.samples[0], 0, plan.samples[1], 0, plan.samples[2]};
            }
            cases.push_back({"PNG", testing::pngFile(plan)});
        }
    }
    return cases;
}

// A BMP's rows of `bits` bits a pixel, each padded to four bytes.
Bytes bmpRows(int width, int height, int bits, unsigned seed) {
    // Rounds up to whole 32-bit words: 7 pixels of 24 bits are 168 bits, (168 + 31) / 32 = 6
    // words, so 24 bytes, of which three are padding.
    const std::size_t stride = (static_cast<std::size_t>(width * bits) + 31) / 32 * 4;
    return randomBytes(stride * static_cast<std::size_t>(height), seed);
}

// Each file is built when its case is added, so a plan can be changed afterwards and used again
// for the next case without touching the earlier one.
std::vector<Agreement> bmpCases() {
    std::vector<Agreement> cases;
    unsigned seed = 100;
    for (const int bits : {1, 4, 8}) {
        BmpPlan plan = bmpPlan(40, 11, 5, static_cast<std::uint16_t>(bits));
        // Four bytes an entry and a full palette for the depth, 8 bytes at 1 bit and 1024 at 8, so
        // that random indices cannot point past it.
        plan.palette = randomBytes(4U << static_cast<unsigned>(bits), ++seed);
        plan.rows = bmpRows(11, 5, bits, ++seed);
        cases.push_back({"BMP palette", testing::bmpFile(plan)});
    }
    // A positive height stores the bottom row first, a negative one the top row first.
    for (const std::int32_t height : {5, -5}) {
        BmpPlan plan = bmpPlan(40, 7, height, 24);
        plan.rows = bmpRows(7, 5, 24, ++seed);
        cases.push_back({"BMP 24 bits", testing::bmpFile(plan)});
    }
    BmpPlan alpha = bmpPlan(40, 6, 3, 32);
    alpha.rows = bmpRows(6, 3, 32, ++seed);
    cases.push_back({"BMP 32 bits with alpha", testing::bmpFile(alpha)});
    // The fourth byte of each pixel is its alpha. Rows of 32-bit pixels have no padding, so steps
    // of four from byte 3 meet each alpha byte and nothing else.
    for (std::size_t at = 3; at < alpha.rows.size(); at += 4) alpha.rows[at] = 0;
    cases.push_back({"BMP 32 bits, alpha all 0", testing::bmpFile(alpha)});
    BmpPlan plain16 = bmpPlan(40, 9, 4, 16);
    plain16.rows = bmpRows(9, 4, 16, ++seed);
    cases.push_back({"BMP 16 bits", testing::bmpFile(plain16)});
    BmpPlan masks16 = plain16;
    // Compression 3 says that bit masks give the channels: here five bits of red, six of green and
    // five of blue. The rows are those of the plain 16-bit case, so only the way they are read
    // differs.
    masks16.compression = 3;
    masks16.masks[0] = 0xF800;
    masks16.masks[1] = 0x07E0;
    masks16.masks[2] = 0x001F;
    cases.push_back({"BMP 16 bits 565", testing::bmpFile(masks16)});
    for (const std::uint32_t header : {108U, 124U}) {
        BmpPlan v4 = bmpPlan(header, 5, -4, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
        v4.rows = bmpRows(5, 4, 32, ++seed);
        cases.push_back({"BMP V4/V5 masks and alpha", testing::bmpFile(v4)});
        BmpPlan odd = v4;
        // Masks that do not sit on byte borders and are narrower than eight bits: six bits each
        // for red, green and blue, from bits 4, 10 and 16, and four for alpha from bit 24. The
        // reader has to shift each value down and widen it to a full byte.
        odd.masks[0] = 0x000003F0;
        odd.masks[1] = 0x0000FC00;
        odd.masks[2] = 0x003F0000;
        odd.masks[3] = 0x0F000000;
        cases.push_back({"BMP V4/V5 odd masks", testing::bmpFile(odd)});
        BmpPlan plain = v4;
        // The masks stay in the plan while the compression no longer calls for them.
        plain.compression = 0;
        cases.push_back({"BMP V4/V5 plain", testing::bmpFile(plain)});
    }
    // The 12-byte header is the oldest form, with width and height of 16 bits each.
    BmpPlan os2 = bmpPlan(12, 5, 3, 24);
    os2.rows = bmpRows(5, 3, 24, ++seed);
    cases.push_back({"BMP OS/2", testing::bmpFile(os2)});
    return cases;
}

// A plan lists the screen's width and height, its background index, its palette and its frames. A
// frame lists its left, top, width, height, interlacing, transparent index (-1 for none), own
// palette (empty for none) and indices.
std::vector<Agreement> gifCases() {
    std::vector<Agreement> cases;
    const Bytes palette = randomBytes(std::size_t{3} * 16, 200);
    const Bytes indices = randomBytes(std::size_t{9} * 6, 201);
    Bytes small(indices);
    // Keeps the indices within the palette's 16 entries. The last case uses these same indices
    // with a palette of four, so there many of them lie past its end.
    for (auto& index : small) index &= 15U;
    cases.push_back({"GIF", testing::gifFile({9, 6, 0, palette, {{0, 0, 9, 6, false, -1, {}, small}}})});
    cases.push_back({"GIF interlaced", testing::gifFile({9, 6, 0, palette, {{0, 0, 9, 6, true, -1, {}, small}}})});
    cases.push_back({"GIF transparent", testing::gifFile({9, 6, 0, palette, {{0, 0, 9, 6, false, 3, {}, small}}})});
    // Twelve indices, for a frame of 4 x 3.
    Bytes frameIndices(small.begin(), small.begin() + 12);
    cases.push_back({"GIF frame inside, background 0",
                     testing::gifFile({9, 6, 0, palette, {{2, 1, 4, 3, false, -1, {}, frameIndices}}})});
    // Another seed than the shared palette's, so looking the first frame's indices up in the wrong
    // palette gives other colours.
    const Bytes local = randomBytes(std::size_t{3} * 16, 202);
    cases.push_back(
        {"GIF local palette, two frames",
         testing::gifFile(
             {9, 6, 0, palette, {{1, 1, 4, 3, false, -1, local, frameIndices}, {0, 0, 9, 6, false, -1, {}, small}}})});
    // Indices past a palette of 4: drawn transparent.
    cases.push_back(
        {"GIF indices past the palette",
         testing::gifFile(
             {9, 6, 0, Bytes(palette.begin(), palette.begin() + 12), {{0, 0, 9, 6, false, -1, {}, small}}})});
    return cases;
}

// Compares size and every RGBA byte with what the reference decoder gives, with no tolerance,
// since these three formats lose nothing. The files are whole, so none may be reported as ending
// early.
TEST(SourceImageTest, PngBmpAndGifFilesGiveThePixelsTheyAlwaysGave) {
    std::vector<Agreement> cases = pngCases();
    for (auto& c : bmpCases()) cases.push_back(std::move(c));
    for (auto& c : gifCases()) cases.push_back(std::move(c));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Agreement& c = cases[index];
        int width = 0;
        int height = 0;
        const Bytes expected = testing::stbPixels(c.file, width, height);
        // An empty result gives nothing to compare with, so the test stops here rather than blame
        // the reader for a file that the reference did not decode.
        ASSERT_FALSE(expected.empty()) << c.name << " " << index;
        const SourceImage image = decodeSourceImage(c.file);
        EXPECT_EQ(image.width, width) << c.name << " " << index;
        EXPECT_EQ(image.height, height) << c.name << " " << index;
        EXPECT_EQ(image.rgba, expected) << c.name << " " << index;
        EXPECT_FALSE(image.endsEarly) << c.name << " " << index;
    }
}

// Where the screen names a background, the pixels that the first frame does not reach have that
// colour, red, green and blue, opaque (the reader before had its red and blue the wrong way round).
TEST(SourceImageTest, AGifsBackgroundFillsWhatItsFirstFrameDoesNotReach) {
    const Bytes palette = randomBytes(std::size_t{3} * 16, 210);
    // The frame covers columns 2 to 5 of rows 1 to 3. Its second index is 7, the transparent one,
    // and lands on pixel (3, 1).
    const GifFrame frame{2, 1, 4, 3, false, 7, {}, Bytes{1, 7, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    const SourceImage image = decodeSourceImage(testing::gifFile({9, 6, 5, palette, {frame}}));
    const auto at = [&](int x, int y) {
        // Nine pixels a row and four bytes a pixel: (8, 5) is pixel 5 * 9 + 8 = 53, the last of
        // the 54.
        const auto first = image.rgba.begin() + static_cast<std::ptrdiff_t>(y * 9 + x) * 4;
        return Bytes(first, first + 4);
    };
    // The background index is 5 and an entry takes three bytes, so its colour starts at byte 15.
    const Bytes background = {palette[15], palette[16], palette[17], 255};
    EXPECT_EQ(at(0, 0), background);
    EXPECT_EQ(at(8, 5), background);
    EXPECT_EQ(at(2, 1), (Bytes{palette[3], palette[4], palette[5], 255}));
    // The transparent colour in the frame stays transparent black.
    EXPECT_EQ(at(3, 1), (Bytes{0, 0, 0, 0}));
}

TEST(SourceImageTest, JpegsOfEveryKindAreReadNearTheirPixels) {
    const int width = 24;
    const int height = 16;
    Bytes rgb(static_cast<std::size_t>(width * height) * 3);
    // A ramp that rises by 6 a column, with the channels 30 apart. It is smooth, so JPEG loses
    // little of it, and its highest value is 40 + 23 * 6 + 60 = 238, so no sample wraps round.
    for (std::size_t at = 0; at < rgb.size(); ++at)
        rgb[at] = static_cast<std::uint8_t>(40 + (at / 3) % 24 * 6 + at % 3 * 30);
    for (const bool progressive : {false, true}) {
        const SourceImage image = decodeSourceImage(testing::jpegFile(width, height, rgb, progressive));
        // The size is asserted, not just expected, because the loops below index the pixels by it.
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        int worst = 0;
        for (std::size_t pixel = 0; pixel < rgb.size() / 3; ++pixel) {
            for (std::size_t channel = 0; channel < 3; ++channel) {
                worst = std::max(worst, std::abs(int{image.rgba[pixel * 4 + channel]} - int{rgb[pixel * 3 + channel]}));
            }
            EXPECT_EQ(image.rgba[pixel * 4 + 3], 255);
        }
        // JPEG is lossy, so the samples need only be near. One check of the largest difference
        // stands for all of them and keeps a failure to one line.
        EXPECT_LE(worst, 12) << progressive;
    }
}

// Overwrites in the copy it was given and never lengthens it, so at plus the count of bytes must
// lie within the file. Checksums are left as they were.
Bytes withBytes(Bytes file, std::size_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

// A size past the end gives the whole file.
Bytes cut(const Bytes& file, std::size_t size) {
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(size, file.size())));
}

// A progressive JPEG whose last scan is repeated, `times` over, before its end.
Bytes withScansRepeated(const Bytes& jpeg, int times) {
    // Ends at the last 0xFF 0xDA pair, the marker that opens a scan. Coded data follows a 0xFF
    // byte with 0 when it is not a marker, so the pair does not turn up inside the pixels.
    std::size_t last = 0;
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) last = at;
    }
    // Leaves off the last two bytes, so the file has to finish with its end marker. The copies go
    // in before that marker, which is then put back; otherwise the decoder would stop before it
    // met them.
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    for (int time = 0; time < times; ++time) out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

TEST(SourceImageTest, HostileFilesAreRefusedInPlainWords) {
    // In a PNG the first chunk's type is at byte 12, the width at 16, the height at 20 and the
    // checksum at 29. The cases that change the size leave the checksum stale, yet expect the size
    // as the reason, so the size has to be judged first. The 2^28 case has both sides at the limit
    // of 16384, so only the total can refuse it.
    const Bytes png = testing::pngFile(pngPlan(8, 8, 2, 8, false, randomBytes(std::size_t{8} * 8 * 3, 300)));
    Bytes rgb(std::size_t{16} * 16 * 3, 90);
    // The case of 65535 a side writes height and width at byte 163. That place depends on the
    // segments that jpegFile writes before the frame header, and moves if they change.
    const Bytes jpeg = testing::jpegFile(16, 16, rgb, false);
    const Bytes progressive = testing::jpegFile(16, 16, rgb, true);
    // The palette's two entries take 6 bytes after the 13 of header and screen, so the frame's
    // marker is at 19 and its left edge at 20. A left edge of 3 with a width of 4 passes the
    // screen's 4 columns.
    const Bytes gif = testing::gifFile({4, 4, 0, randomBytes(6, 301), {{0, 0, 4, 4, false, -1, {}, Bytes(16, 1)}}});
    BmpPlan bmp = bmpPlan(40, 4, 4, 24);
    bmp.rows = bmpRows(4, 4, 24, 302);
    // Each case changes a copy of the plan, so the cases do not affect one another. The rows stay
    // as they are unless the change replaces them.
    const auto bmpWith = [&](auto change) {
        BmpPlan plan = bmp;
        change(plan);
        return testing::bmpFile(plan);
    };
    const std::string text = "P3 2 2 255 not an image at all";
    // A JPEG whose Huffman table declares more codes than it can hold (17 lengths of 255).
    Bytes huffman = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
    // The segment's length, 0x13, is 19: two bytes for itself, one for the table's number and
    // these sixteen counts. They add up to 4080 codes, where a table holds at most 256.
    huffman.insert(huffman.end(), 16, 0xFF);
    const struct {
        const char* name;
        Bytes file;
        std::string reason;
    } cases[] = {
        {"empty", {}, "the file is empty"},
        {"text", Bytes(text.begin(), text.end()), "it is not a PNG, JPEG, BMP or GIF image"},
        {"PNG cut in its header", cut(png, 20), "the PNG file ends early"},
        {"PNG cut before its pixels", cut(png, 40), "the PNG file ends early"},
        {"PNG 65535 a side", withBytes(png, 16, {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}),
         "the image is 65535 x 65535 pixels; at most 16384 a side"},
        {"PNG of 2^28 pixels", withBytes(png, 16, {0, 0, 0x40, 0, 0, 0, 0x40, 0}),
         "the image is 16384 x 16384 pixels; at most 67108864 in all"},
        {"PNG of no pixels", withBytes(png, 16, {0, 0, 0, 0}), "the image is 0 x 8 pixels; it has none to draw"},
        {"PNG with a damaged header", withBytes(png, 29, {0}), "the PNG data is damaged (IHDR: CRC error)"},
        {"PNG without its header", withBytes(png, 12, {'I', 'D', 'A', 'T'}),
         "the PNG data is damaged (it does not begin with its header)"},
        {"PNG in Apple's form", withBytes(png, 12, {'C', 'g', 'B', 'I'}),
         "it is a PNG image of a kind that is not read (Apple's CgBI form for iPhones; saved again as a standard "
         "PNG it is read)"},
        {"JPEG cut in its header", cut(jpeg, 100), "the JPEG file ends early"},
        {"JPEG of too many codes", huffman, "the JPEG data is damaged (Bogus Huffman table definition)"},
        {"JPEG 65535 a side", withBytes(jpeg, 163, {0xFF, 0xFF, 0xFF, 0xFF}),
         "the image is 65535 x 65535 pixels; at most 16384 a side"},
        {"JPEG of 10,000 scans", withScansRepeated(progressive, 10000),
         "the JPEG image has more than 100 scans; at most 100 are read"},
        {"GIF cut in its header", cut(gif, 8), "the GIF file ends early"},
        {"GIF of no image", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B},
         "the GIF file holds no image"},
        {"GIF frame outside", withBytes(gif, 13 + 6 + 1, {3}),
         "the GIF data is damaged (its frame lies outside its screen)"},
        {"GIF of no pixels", withBytes(gif, 6, {0, 0}), "the image is 0 x 4 pixels; it has none to draw"},
        {"BMP of no width", bmpWith([](BmpPlan& p) { p.width = 0; }), "the image is 0 x 4 pixels; it has none to draw"},
        {"BMP of no height", bmpWith([](BmpPlan& p) { p.height = 0; }),
         "the image is 4 x 0 pixels; it has none to draw"},
        {"BMP 65535 a side", bmpWith([](BmpPlan& p) { p.width = 65535; }),
         "the image is 65535 x 4 pixels; at most 16384 a side"},
        {"BMP of negative width", bmpWith([](BmpPlan& p) { p.width = -4; }),
         "the BMP data is damaged (its width is negative)"},
        {"BMP run-length", bmpWith([](BmpPlan& p) { p.compression = 1; }),
         "it is a BMP image of a kind that is not read (run-length compressed)"},
        {"BMP of 7 bits", bmpWith([](BmpPlan& p) { p.bits = 7; }), "the BMP data is damaged (7 bits a pixel)"},
        {"BMP of 2 planes", bmpWith([](BmpPlan& p) { p.planes = 2; }),
         "the BMP data is damaged (its planes are not 1)"},
        {"BMP of an odd header", withBytes(testing::bmpFile(bmp), 14, {41}),
         "it is a BMP image of a kind that is not read (a header of 41 bytes)"},
        {"BMP cut in its header", cut(testing::bmpFile(bmp), 30), "the BMP file ends early"},
        {"BMP cut before its pixels", cut(testing::bmpFile(bmp), 56), "the BMP file ends early"},
        {"BMP of 9-bit masks", bmpWith([](BmpPlan& p) {
             p.bits = 32;
             p.compression = 3;
             // Nine bits, one more than allowed; the green mask has seven and the blue eight, so
             // red alone causes the refusal.
             p.masks[0] = 0x1FF;
             p.masks[1] = 0xFE00;
             p.masks[2] = 0xFF0000;
             // Rows of 32-bit pixels take 16 bytes where the 24-bit ones took 12, so the old rows
             // would leave the file short.
             p.rows = bmpRows(4, 4, 32, 303);
         }),
         "the BMP data is damaged (a bit mask of more than 8 bits)"},
    };
    for (const auto& c : cases) {
        try {
            const SourceImage image = decodeSourceImage(c.file);
            // Records the failure and goes on, so one file that is wrongly read does not hide the
            // cases after it. An exception of another type is not caught here and fails the test.
            ADD_FAILURE() << c.name << ": read, " << image.width << " x " << image.height;
        } catch (const SourceImageRefused& refusal) {
            EXPECT_EQ(refusal.reason(), c.reason) << c.name;
        }
    }
}

TEST(SourceImageTest, AFileThatEndsEarlyIsDrawnWithTheLinesThatAreMissingNamed) {
    // Noise, which no compression shortens: half the file is about half the rows.
    const Bytes rgb = randomBytes(std::size_t{16} * 160 * 3, 403);
    const Bytes png = testing::pngFile(pngPlan(16, 160, 2, 8, false, rgb));
    const Bytes jpeg = testing::jpegFile(16, 160, rgb, false);
    const Bytes progressive = testing::jpegFile(16, 160, rgb, true);
    // Indices run over all 256 values, so the palette below needs its full 256 entries.
    const GifFrame full{0, 0, 16, 160, false, -1, {}, randomBytes(std::size_t{16} * 160, 401)};
    const Bytes gif = testing::gifFile({16, 160, 0, randomBytes(std::size_t{3} * 256, 400), {full}});
    BmpPlan bmp = bmpPlan(40, 16, 160, 24);
    bmp.rows = bmpRows(16, 160, 24, 402);
    BmpPlan topDown = bmp;
    // The same rows, now stored from the top, so the same cut loses the other end of the picture.
    topDown.height = -160;
    const Bytes bmpFile = testing::bmpFile(bmp);
    const Bytes topDownFile = testing::bmpFile(topDown);
    const struct {
        const char* name;
        Bytes file;
        // -1 where compression decides which row the cut falls in; those cases are checked by
        // range. The progressive file expects 0 missing lines: its scans each refine the picture,
        // so the cut costs detail and not rows.
        int firstMissing;
        int missing;
    } cases[] = {
        {"PNG", cut(png, png.size() / 2), -1, -1},
        {"JPEG", cut(jpeg, jpeg.size() / 2), -1, -1},
        {"progressive JPEG", cut(progressive, progressive.size() * 3 / 4), 0, 0},
        {"GIF", cut(gif, gif.size() / 2), -1, -1},
        // Ten whole rows of 48 bytes after the 54-byte header; the rest of the eleventh.
        {"BMP from the bottom", cut(bmpFile, 54 + 48 * 10 + 20), 0, 150},
        {"BMP from the top", cut(topDownFile, 54 + 48 * 10 + 20), 10, 150},
    };
    for (const auto& c : cases) {
        const SourceImage image = decodeSourceImage(c.file);
        EXPECT_TRUE(image.endsEarly) << c.name;
        if (c.missing >= 0) {
            EXPECT_EQ(image.firstMissingLine, c.firstMissing) << c.name;
            EXPECT_EQ(image.missingLines, c.missing) << c.name;
        } else {
            // Cut half way: some rows read, and the rest, to the last, missing.
            EXPECT_GT(image.firstMissingLine, 0) << c.name;
            EXPECT_LT(image.firstMissingLine, 150) << c.name;
            // The missing lines have to run on to the last of the 160.
            EXPECT_EQ(image.firstMissingLine + image.missingLines, 160) << c.name;
        }
    }
    // What was read is as the whole file's.
    const SourceImage whole = decodeSourceImage(png);
    const SourceImage half = decodeSourceImage(cut(png, png.size() / 2));
    // Compares only the lines above the first missing one, at 16 pixels of four bytes each.
    const auto readBytes = static_cast<std::ptrdiff_t>(half.firstMissingLine) * 16 * 4;
    EXPECT_TRUE(std::equal(half.rgba.begin(), half.rgba.begin() + readBytes, whole.rgba.begin()));
}

TEST(SourceImageTest, NothingAfterTheImageIsRead) {
    // A source that fails the test when read past the image's last byte.
    class Bounded final : public ByteSource {
    public:
        Bounded(const Bytes& bytes, std::size_t end) : bytes_(bytes), end_(end) {}
        // Hands out bytes beyond end_ as well and fails nothing itself: the test compares
        // furthest() with end() afterwards. Once the bytes run out it returns 0.
        std::size_t read(std::span<std::uint8_t> into) override {
            const std::size_t count = std::min(into.size(), bytes_.size() - at_);
            std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, into.begin());
            at_ += count;
            furthest_ = std::max(furthest_, at_);
            return count;
        }
        std::size_t furthest() const { return furthest_; }
        std::size_t end() const { return end_; }

    private:
        // Held by reference, so the bytes must outlive the source; in the loop below padded is
        // declared first.
        const Bytes& bytes_;
        std::size_t end_;
        std::size_t at_ = 0;
        std::size_t furthest_ = 0;
    };
    // Each image followed by 1 MiB of bytes that belong to no image: a reader may take up to its
    // buffer's 64 KiB of them, and no more.
    BmpPlan bmp = bmpPlan(40, 16, 16, 24);
    bmp.rows = bmpRows(16, 16, 24, 500);
    const Bytes files[] = {
        testing::pngFile(pngPlan(16, 16, 2, 8, false, randomBytes(std::size_t{16} * 16 * 3, 501))),
        testing::jpegFile(16, 16, randomBytes(std::size_t{16} * 16 * 3, 502), false),
        testing::gifFile({16, 16, 0, randomBytes(6, 503), {{0, 0, 16, 16, false, -1, {}, Bytes(256, 1)}}}),
        testing::bmpFile(bmp)};
    for (const Bytes& file : files) {
        Bytes padded = file;
        // The padding is far longer than the 64 KiB allowed, so a reader that runs on is caught by
        // the bound and not stopped by the end of the data.
        padded.resize(file.size() + (std::size_t{1} << 20U), 0);
        Bounded source(padded, file.size());
        // The pixels do not matter here, but the file must still be accepted: a refusal would
        // throw and fail the test.
        static_cast<void>(decodeSourceImage(source));
        EXPECT_LE(source.furthest(), source.end() + std::size_t{64} * 1024);
    }
}

}  // namespace
}  // namespace mchpack::screen
