// Runs of the built mchview: the sample drawn from its file and from its directory, options and refusals.
#include <gtest/gtest.h>

#include <string>

#include "end_to_end/process.h"
#include "support/decoded_png.h"

namespace mchpack::testing {
namespace {

// A directory with the sample's inputs in "sample" and the sample converted into "picture.mch".
class ViewEndToEndTest : public ::testing::Test {
protected:
    // The conversion has to come before the rename, and the rename leaves "sample" without an
    // output.mch. The check that a preview writes none would fail if the file stayed there.
    void SetUp() override {
        ASSERT_EQ(writeSample(at("sample")), 0);
        const Outcome converted = runConverter(at("sample"));
        ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
        fs::rename(at("sample/output.mch"), at("picture.mch"));
    }
    fs::path at(const std::string& name) const { return dir.path() / name; }

    TemporaryDirectory dir;
};

// The sample's screen, as its listings set it: background pixels at picture x 0-39, in COLBAK $00
// on scan line 0, then bars of COLOR0 $00, COLOR1 $46 and COLOR2 $C8 at x 40, 80 and 120.
TEST_F(ViewEndToEndTest, TheSampleIsDrawnFromItsFileAndFromItsDirectoryAlike) {
    // Without -o the image name comes from the input: picture.mch gives picture.png, and a
    // directory gives preview.png inside it.
    const Outcome file = runViewer(dir.path(), {"picture.mch"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "Drew picture.mch into picture.png, 320 x 240 pixels.\r\n");
    EXPECT_EQ(file.err, "");
    const DecodedPng image = decodePng(readAll(at("picture.png")));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 240);
    EXPECT_EQ(image.channels, 3);
    // The lambda keeps the commas of a braced Rgb out of the EXPECT_EQ arguments, where the
    // preprocessor would split on them. Later checks use extra parentheses for the same purpose.
    const auto colour = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return screen::Rgb{r, g, b}; };
    EXPECT_EQ(image.at(0, 0), colour(0, 0, 0));          // laoo $00
    // The image has two pixels for each picture x, so 161 / 2 = 80 falls on the first column of
    // the COLOR1 bar. In the same way 319 / 2 = 159 lies in the last bar.
    EXPECT_EQ(image.at(161, 0), colour(180, 76, 162));   // laoo $46, COLOR1
    EXPECT_EQ(image.at(319, 239), colour(112, 186, 8));  // laoo $C8, COLOR2

    const Outcome directory = runViewer(dir.path(), {"sample"});
    ASSERT_EQ(directory.status, 0) << directory.err;
    EXPECT_EQ(directory.out, "Drew sample into sample/preview.png, 320 x 240 pixels.\r\n");
    EXPECT_FALSE(fs::exists(at("sample/output.mch"))) << "a preview writes no output.mch";
    // Decoded pixels are compared, so the check does not depend on how the two PNG files are
    // encoded.
    EXPECT_TRUE(decodePng(readAll(at("sample/preview.png"))).pixels == image.pixels);
}

TEST_F(ViewEndToEndTest, OutputForceScaleAndPalette) {
    fs::create_directory(at("images"));
    // A scale of 3 turns 320 x 240 into 960 x 720. The width then serves as a marker: 960 after
    // the refused run shows the old image is still there, and 320 after the forced one shows it
    // was replaced.
    const Outcome scaled = runViewer(dir.path(), {"--scale", "3", "-o", "images/big.png", "picture.mch"});
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    const DecodedPng big = decodePng(readAll(at("images/big.png")));
    EXPECT_EQ(big.width, 960);
    EXPECT_EQ(big.height, 720);

    const Outcome refused = runViewer(dir.path(), {"picture.mch", "-o", "images/big.png"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "mchview: images/big.png already exists; nothing was drawn. Give --force to replace it, or name another "
              "file with -o.\r\n");
    EXPECT_EQ(decodePng(readAll(at("images/big.png"))).width, 960);

    std::string palette(768, '\0');
    // The palette has 256 entries of three bytes, and i / 3 gives all three the entry's own
    // number. Entry $46 is 70, so bytes 210 to 212 hold 70 and the pixel checked below must be
    // grey $46.
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<char>(i / 3);  // grey ramp
    writeAll(at("ramp.act"), palette);
    const Outcome forced =
        runViewer(dir.path(), {"--force", "--palette", "ramp.act", "picture.mch", "-o", "images/big.png"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    const DecodedPng grey = decodePng(readAll(at("images/big.png")));
    EXPECT_EQ(grey.width, 320);
    EXPECT_EQ(grey.at(161, 0), (screen::Rgb{0x46, 0x46, 0x46}));
    EXPECT_EQ(std::distance(fs::directory_iterator(at("images")), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

TEST_F(ViewEndToEndTest, RefusalsWriteNothing) {
    std::string changed = readAll(at("picture.mch"));
    // Offset $7850 is 30800, which leaves 32 bytes after it in the 30833-byte file. The length
    // stays right, so the refusal comes from this one value.
    changed[0x7850] = 20;  // the byte before the register block is always 19
    writeAll(at("changed.mch"), changed);
    const Outcome notDrawable = runViewer(dir.path(), {"changed.mch"});
    EXPECT_EQ(notDrawable.status, 1);
    EXPECT_NE(notDrawable.err.find("mchview: changed.mch is not a file that mchpack can rebuild."), std::string::npos)
        << notDrawable.err;
    EXPECT_FALSE(fs::exists(at("changed.png")));

    // With one input gone the conversion itself stops. Its own message goes to standard output,
    // and the viewer adds on standard error that nothing was drawn.
    fs::remove(at("sample/output.png.mic"));
    const Outcome stopped = runViewer(dir.path(), {"sample"});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out, "\r\nCannot open file 'output.png.mic'\r\n");
    EXPECT_EQ(stopped.err, "mchview: sample: the conversion stopped, as above; nothing was drawn.\r\n");
    EXPECT_FALSE(fs::exists(at("sample/preview.png")));

    const Outcome missing = runViewer(dir.path(), {"nowhere"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "mchview: cannot read nowhere: there is no such file or directory; check the name\r\n");
    // picture.mch is a good file, so only the scale can cause this refusal. No earlier run in this
    // test draws it, so picture.png must still be absent.
    const Outcome usage = runViewer(dir.path(), {"--scale", "9", "picture.mch"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_FALSE(fs::exists(at("picture.png")));
}

// Two frames: the sample's file, and its directory whose scan line 0 has COLBAK $86 in place of $00.
TEST_F(ViewEndToEndTest, TwoFramesAreDrawnAsTheirBlend) {
    // picture.mch was converted in SetUp, so editing the listing now changes only the directory's
    // frame. The first "lda #$00" is the one replaced, by text of the same 8 characters; if it
    // were not found, replace would throw.
    std::string listing = readAll(at("sample/output.png.rp"));
    listing.replace(listing.find("lda #$00"), 8, "lda #$86");
    writeAll(at("sample/output.png.rp"), listing);
    std::string palette(768, '\0');
    palette[0] = '\xFF';                          // $00: red
    // Entry $86 is 134, so its blue byte is at 3 * 134 + 2 = 404. Every other entry except $00
    // stays black, so a wrong colour lookup would show.
    palette[std::size_t{3} * 0x86 + 2] = '\xFF';  // $86: blue
    writeAll(at("red-blue.act"), palette);

    const Outcome yuv = runViewer(dir.path(), {"--palette", "red-blue.act", "picture.mch", "sample"});
    ASSERT_EQ(yuv.status, 0) << yuv.err;
    EXPECT_EQ(yuv.out, "Drew the blend (yuv) of picture.mch and sample into picture.blend.png, 320 x 240 pixels.\r\n");
    const DecodedPng blended = decodePng(readAll(at("picture.blend.png")));
    // Red and blue average to 127.5 in each of the two channels. The default yuv blend gives 128
    // and the rgb blend below gives 127, so this one step tells the modes apart.
    EXPECT_EQ(blended.at(0, 0), (screen::Rgb{128, 0, 128}));
    EXPECT_EQ(blended.at(0, 1), (screen::Rgb{255, 0, 0})) << "scan line 1 is alike in both frames";

    // The frames are swapped here: the output is named after the first one, so it now goes into
    // "sample".
    const Outcome rgb = runViewer(dir.path(), {"--blend", "rgb", "--palette", "red-blue.act", "sample", "picture.mch"});
    ASSERT_EQ(rgb.status, 0) << rgb.err;
    EXPECT_EQ(decodePng(readAll(at("sample/preview.blend.png"))).at(0, 0), (screen::Rgb{127, 0, 127}));

    fs::remove(at("sample/output.png.pmg"));
    // The blend already exists, so --force is needed to get past that refusal and reach the second
    // frame's failure. The first frame alone could be drawn, yet the earlier image has to survive.
    const Outcome stopped = runViewer(dir.path(), {"--force", "picture.mch", "sample"});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.err,
              "mchview: sample: the conversion stopped, as above; nothing was drawn.\r\n"
              "mchview: the second frame (sample) cannot be drawn, as above; a two-frame picture needs both, and "
              "nothing was written.\r\n");
    EXPECT_EQ(decodePng(readAll(at("picture.blend.png"))).at(0, 0), (screen::Rgb{128, 0, 128})) << "left as it was";
}

}  // namespace
}  // namespace mchpack::testing
