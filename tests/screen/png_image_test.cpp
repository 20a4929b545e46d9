// The preview image: colours by palette, the doubled and scaled pixels, and the PNG read back by a decoder.
#include "screen/png_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "screen/laoo_palette.h"
#include "support/decoded_png.h"

namespace mchpack::screen {
namespace {

// A palette whose entry i is (i, 255 - i, i / 2), so that every colour tells its index.
Palette countingPalette() {
    Palette palette{};
    // Entry $34 is (52, 203, 26), for example. Red alone already differs for each entry, so a
    // wrong index cannot give the right colour.
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                      static_cast<std::uint8_t>(i / 2)};
    }
    return palette;
}

// A screen with a colour value at a few odd places, the rest 0.
Screen markedScreen() {
    Screen screen;
    // Pixels are stored row by row, so (1, 239) is at 239 * 160 + 1 = 38241. The casts make the
    // sum in std::size_t, without mixing in signed numbers.
    auto set = [&](int x, int y, std::uint8_t value) {
        screen.colours[static_cast<std::size_t>(y) * kPictureWidth + static_cast<std::size_t>(x)] = value;
    };
    set(0, 0, 0x35);  // odd: shows entry $34
    set(159, 0, 0x0E);
    set(1, 239, 0xFF);
    set(80, 120, 0x94);
    return screen;
}

// The view does not own the bytes, so the vector must outlive it.
std::string_view bytesOf(const std::vector<std::uint8_t>& png) {
    return {reinterpret_cast<const char*>(png.data()), png.size()};
}

testing::DecodedPng decoded(const Image& image) {
    // The encoded vector is a temporary that lives to the end of this statement, long enough for
    // the decoder to read it through the view.
    testing::DecodedPng png = testing::decodePng(bytesOf(encodePng(image)));
    // An ASSERT would not compile here, because it returns without a value and this function has
    // to return the image.
    EXPECT_EQ(png.channels, 3) << "8-bit RGB";
    return png;
}

TEST(PaletteTest, AnOddColourValueShowsTheEvenEntryBelowIt) {
    const Palette palette = countingPalette();
    EXPECT_EQ(colourOf(palette, 0x35), (Rgb{0x34, 0xCB, 0x1A}));
    EXPECT_EQ(colourOf(palette, 0x34), (Rgb{0x34, 0xCB, 0x1A}));
    EXPECT_EQ(colourOf(palette, 0xFF), (Rgb{0xFE, 0x01, 0x7F}));
}

TEST(PaletteTest, AFileGivesItsFirst768BytesAndAShorterOneNothing) {
    // Four bytes more than the 256 * 3 that a palette needs, so the surplus has to be ignored.
    std::vector<std::uint8_t> bytes(772);
    // 251 does not divide 256, so bytes 256 apart differ, and colours read from the wrong place
    // are noticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    const std::optional<Palette> palette = paletteFromFile(bytes);
    ASSERT_TRUE(palette.has_value());
    EXPECT_EQ((*palette)[0], (Rgb{0, 1, 2}));
    EXPECT_EQ((*palette)[255], (Rgb{765 % 251, 766 % 251, 767 % 251}));
    // One byte short: there is no partly filled palette, the result is empty.
    bytes.resize(767);
    EXPECT_FALSE(paletteFromFile(bytes).has_value());
    EXPECT_FALSE(paletteFromFile({}).has_value());
}

TEST(PaletteTest, TheBuiltInPaletteIsTheBundledTable) {
    std::ifstream table(MCHPACK_DATA_DIR "/laoo.tsv");
    ASSERT_TRUE(table) << MCHPACK_DATA_DIR "/laoo.tsv";
    std::string line;
    std::size_t rows = 0;
    while (std::getline(table, line)) {
        // Blank lines and # comments do not count as rows, so they do not disturb the index check
        // below.
        if (line.empty() || line.front() == '#') continue;
        std::istringstream fields(line);
        unsigned index = 0;
        unsigned red = 0;
        unsigned green = 0;
        unsigned blue = 0;
        // Read as unsigned because >> into a std::uint8_t would take a single character, not a
        // number.
        fields >> index >> red >> green >> blue;
        // The rows must run from 0 upwards without a gap or a repeat.
        ASSERT_EQ(index, rows);
        EXPECT_EQ(kLaooPalette[index], (Rgb{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                            static_cast<std::uint8_t>(blue)}))
            << "entry " << index;
        ++rows;
    }
    // The loop compares only the rows it finds, so without this count a table that is cut short,
    // or empty, would pass.
    EXPECT_EQ(rows, 256U);
}

TEST(ImageTest, EachPicturePixelIsTwoImagePixelsWideInItsPaletteColour) {
    const Palette palette = countingPalette();
    const testing::DecodedPng image = decoded(imageOf(markedScreen(), palette, 1));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 240);
    EXPECT_EQ(image.at(0, 0), palette[0x34]);
    EXPECT_EQ(image.at(1, 0), palette[0x34]);
    EXPECT_EQ(image.at(2, 0), palette[0]);
    EXPECT_EQ(image.at(317, 0), palette[0]);
    // Picture column 159 covers image columns 318 and 319, the last two; 317 still belongs to
    // column 158.
    EXPECT_EQ(image.at(318, 0), palette[0x0E]);
    EXPECT_EQ(image.at(319, 0), palette[0x0E]);
    EXPECT_EQ(image.at(1, 239), palette[0]);
    // Picture column 1 covers image columns 2 and 3. The value $FF shows entry $FE.
    EXPECT_EQ(image.at(2, 239), palette[0xFE]);
    EXPECT_EQ(image.at(3, 239), palette[0xFE]);
    EXPECT_EQ(image.at(160, 120), palette[0x94]);
    EXPECT_EQ(image.at(161, 120), palette[0x94]);
    // The row above is still background, so at scale 1 the doubling is in width only.
    EXPECT_EQ(image.at(160, 119), palette[0]);
}

TEST(ImageTest, AScaleOfNMakesEachPicturePixelTwoNWideAndNHigh) {
    const Palette palette = countingPalette();
    // At scale 3, picture pixel (80, 120) covers image columns 480 to 485 and rows 360 to 362.
    for (const int scale : {2, 3, 8}) {
        SCOPED_TRACE(scale);
        const testing::DecodedPng image = decoded(imageOf(markedScreen(), palette, scale));
        ASSERT_EQ(image.width, 320 * scale);
        ASSERT_EQ(image.height, 240 * scale);
        // Picture pixel (80, 120) covers image x 160s to 162s - 1 and y 120s to 121s - 1.
        EXPECT_EQ(image.at(160 * scale, 120 * scale), palette[0x94]);
        // The far corner of the block; the four checks after it step just outside, to the right,
        // left, below and above.
        EXPECT_EQ(image.at(162 * scale - 1, 121 * scale - 1), palette[0x94]);
        EXPECT_EQ(image.at(162 * scale, 120 * scale), palette[0]);
        EXPECT_EQ(image.at(160 * scale - 1, 120 * scale), palette[0]);
        EXPECT_EQ(image.at(160 * scale, 121 * scale), palette[0]);
        EXPECT_EQ(image.at(160 * scale, 120 * scale - 1), palette[0]);
        // The far corner of picture pixel (0, 0), which shows that the block at the origin has the
        // full size too.
        EXPECT_EQ(image.at(2 * scale - 1, scale - 1), palette[0x34]);
    }
}

}  // namespace
}  // namespace mchpack::screen
