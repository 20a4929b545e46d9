// mchview's run in memory: options, a file or a directory drawn, refusals and failures on the way.
#include "view/view_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/conversion.h"
#include "screen/difference.h"
#include "screen/laoo_palette.h"
#include "support/decoded_png.h"
#include "support/memory_environment.h"

namespace mchpack::view {
namespace {

using Arguments = std::vector<std::string_view>;

// Drives runView against an environment held in memory and compares the exit status, the printed
// text, the set of files and the decoded pixels. withPicture supplies one picture in two forms,
// listings in "pic" and the converted picture.mch, so that either can be drawn and the results
// compared; withTwoFrames adds a second frame as a directory. The images that runView writes come
// back through imageIn, and pngOf makes the source images that a picture is measured against.
// Tests that run more than once in an environment clear out or err first where they compare the
// whole text again.
constexpr std::string_view kTryHelp =
    "Usage: mchview [--force] [--scale N] [--palette FILE] [--blend yuv|rgb] [--source IMAGE [--difference MAP]] "
    "[-o OUT] SOURCE [SOURCE2]; mchview --help tells more.\r\n";

// The four inputs of a small picture: a COLBAK of $0E, then $34 from scan line 1 on, over a
// bitmap of COLOR0 ($46) and background pixels; the listing has a line that the converter echoes.
// Another frame gives other values for the first COLBAK.
void putPicture(testing::MemoryEnvironment& environment, const std::string& prefix,
                const std::string& firstColbak = "0E") {
    // The prefix is joined to each name as it stands, so a directory needs its slash: "pic/" gives
    // pic/output.png.rp. firstColbak is pasted in after "$" and so must be hex digits.
    environment.files[prefix + "output.png.rp"] = "line0\n lda #$" + firstColbak +
                                                  "\n sta COLBAK\n jmp elsewhere\nline1\n"
                                                  " lda #$34\n sta COLBAK\n";
    environment.files[prefix + "output.png.rp.ini"] = " lda #$46\n sta COLOR0\n";
    environment.files[prefix + "output.png.pmg"] = " .he 01 02 03 04 05 06 07 08 09\n";
    // 40 bytes for each of 240 scan lines, four two-bit pixels to a byte. The pixels alternate
    // between background and COLOR0, and each is two image pixels wide at scale 1: x 0 and 1 show
    // the background, 2 and 3 COLOR0.
    environment.files[prefix + "output.png.mic"] = std::string(9600, '\x11');  // 00 01 00 01
}

// An environment with the picture's inputs in "pic" and its converted file as "picture.mch".
testing::MemoryEnvironment withPicture() {
    // The conversion runs in an environment of its own, so that its echo and its output.mch do not
    // turn up in the one returned; tests compare out and err as whole strings.
    testing::MemoryEnvironment converted;
    putPicture(converted, "");
    // EXPECT and not ASSERT, since GoogleTest's ASSERT macros return without a value and so do not
    // compile in a function that returns one. If no output.mch came of it, value() below throws
    // and ends the test.
    EXPECT_EQ(run::convertInDirectory(converted), report::kStatusDone);
    testing::MemoryEnvironment environment;
    environment.directories.insert("pic");
    putPicture(environment, "pic/");
    environment.files["picture.mch"] = converted.file("output.mch").value();
    return environment;
}

// Shares its name with the namespace of the converter's run. That does no harm: a name before "::"
// is looked up among namespaces and types, not functions, so run::convertInDirectory still finds
// the namespace.
int run(testing::MemoryEnvironment& environment, const Arguments& arguments) {
    return runView(arguments, environment);
}

// Throws where the image is missing, because ASSERT cannot be used in a function that returns a
// value. GoogleTest reports the exception as a failure of the test, with the file's name in it.
testing::DecodedPng imageIn(const testing::MemoryEnvironment& environment, const std::string& name) {
    const std::optional<std::string> png = environment.file(name);
    if (!png) throw std::runtime_error(name + " was not written");
    return testing::decodePng(*png);
}

TEST(ViewRunTest, HelpAndVersionGoToStandardOutput) {
    testing::MemoryEnvironment environment;
    EXPECT_EQ(run(environment, {"--help"}), kStatusDrawn);
    // 135 is the length of the usage line with its CR LF, so just the first line is compared. An
    // option added to that line changes this number and kTryHelp too.
    EXPECT_EQ(environment.out.substr(0, 135),
              "Usage: mchview [--force] [--scale N] [--palette FILE] [--blend yuv|rgb] [--source IMAGE [--difference "
              "MAP]] [-o OUT] SOURCE [SOURCE2]\r\n");
    EXPECT_NE(environment.out.find("Exit status: 0 drawn, 1 SOURCE holds no picture to draw"), std::string::npos);
    testing::MemoryEnvironment version;
    EXPECT_EQ(run(version, {"--version"}), kStatusDrawn);
    EXPECT_EQ(version.out, "mchview " MCHPACK_TEST_VERSION "\r\n");
    EXPECT_EQ(environment.err + version.err, "");
}

// Each case pairs a command line with the text expected between "mchview: " and the usage
// reminder. The scales tried are the neighbours of the range, 0 and 9, and a number with a letter
// after it; options take their values both as the next argument and after "=".
TEST(ViewRunTest, UsageErrorsSayWhatWasWrongAndWriteNothing) {
    const struct {
        Arguments arguments;
        std::string problem;
    } cases[] = {
        {{}, "expected SOURCE, a file or a directory"},
        {{"picture.mch", "pic", "picture.mch"}, "expected one SOURCE, or two for a two-frame picture"},
        {{"--blend", "rgb", "picture.mch"}, "--blend mixes two frames; give two SOURCEs"},
        {{"--blend=cmyk", "picture.mch", "pic"}, "--blend takes yuv or rgb, not cmyk"},
        {{"--fast", "picture.mch"}, "unknown option --fast"},
        {{"-x", "picture.mch"}, "unknown option -x"},
        {{"picture.mch", "-o"}, "-o needs a value"},
        {{"picture.mch", "--palette"}, "--palette needs a value"},
        {{"--scale", "0", "picture.mch"}, "--scale takes a whole number from 1 to 8, not 0"},
        {{"--scale=9", "picture.mch"}, "--scale takes a whole number from 1 to 8, not 9"},
        {{"--scale", "2x", "picture.mch"}, "--scale takes a whole number from 1 to 8, not 2x"},
        {{"--force=yes", "picture.mch"}, "--force takes no value"},
        {{"--difference", "map.png", "picture.mch"},
         "--difference names the map of the differences from --source IMAGE; give --source too"},
        {{"picture.mch", "--source"}, "--source needs a value"},
    };
    for (const auto& c : cases) {
        // A new environment for each case keeps err down to one message. The files are counted
        // after the picture is put in, so an image written in spite of the error would show as one
        // more.
        testing::MemoryEnvironment environment = withPicture();
        const std::size_t files = environment.files.size();
        EXPECT_EQ(run(environment, c.arguments), kStatusTrouble) << c.problem;
        EXPECT_EQ(environment.err, "mchview: " + c.problem + "\r\n" + std::string(kTryHelp));
        EXPECT_EQ(environment.out, "");
        EXPECT_EQ(environment.files.size(), files);
    }
}

TEST(ViewRunTest, AFileIsDrawnBesideItInTheOptimisersPalette) {
    testing::MemoryEnvironment environment = withPicture();
    ASSERT_EQ(run(environment, {"picture.mch"}), kStatusDrawn) << environment.err;
    EXPECT_EQ(environment.out, "Drew picture.mch into picture.png, 320 x 240 pixels.\r\n");
    EXPECT_EQ(environment.err, "");
    const testing::DecodedPng image = imageIn(environment, "picture.png");
    // ASSERT here, so that a wrongly sized image ends the test before pixels are looked up at
    // places it may not have.
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 240);
    EXPECT_EQ(image.at(0, 0), screen::kLaooPalette[0x0E]);  // background pixel, COLBAK of line 0
    EXPECT_EQ(image.at(2, 0), screen::kLaooPalette[0x46]);  // COLOR0
    EXPECT_EQ(image.at(0, 1), screen::kLaooPalette[0x34]);
    // The last pixel of the last line: x 319 belongs to picture pixel 159, which is odd and
    // therefore COLOR0. A picture that is shifted or cut short would show here.
    EXPECT_EQ(image.at(319, 239), screen::kLaooPalette[0x46]);
}

TEST(ViewRunTest, ADirectoryIsConvertedInMemoryWithTheConvertersMessages) {
    testing::MemoryEnvironment environment = withPicture();
    ASSERT_EQ(run(environment, {"pic"}), kStatusDrawn) << environment.err;
    // The converter's own run on the same listings prints the same echo first.
    testing::MemoryEnvironment converter;
    putPicture(converter, "");
    ASSERT_EQ(run::convertInDirectory(converter), report::kStatusDone);
    // Without an echo to compare, the next check would hold even if the preview dropped the
    // converter's messages.
    ASSERT_NE(converter.out, "");
    EXPECT_EQ(environment.out, converter.out + "Drew pic into pic/preview.png, 320 x 240 pixels.\r\n");
    EXPECT_FALSE(environment.file("pic/output.mch").has_value()) << "a preview writes no output.mch";
    // The directory's preview is the file's, pixel for pixel.
    ASSERT_EQ(run(environment, {"picture.mch", "-o", "file.png"}), kStatusDrawn);
    // Pixels are compared and not the PNG bytes: what matters is that both ways of naming the
    // picture lead to the same image.
    EXPECT_EQ(imageIn(environment, "pic/preview.png").pixels, imageIn(environment, "file.png").pixels);
}

TEST(ViewRunTest, AConversionThatStopsOrFailsDrawsNothing) {
    testing::MemoryEnvironment stopped = withPicture();
    // The raster listing is still there, so its echo comes out before the missing file stops the
    // conversion. The converter's own message goes to standard output and names the file without
    // "pic/"; mchview's line on standard error names the directory.
    stopped.files.erase("pic/output.png.pmg");
    EXPECT_EQ(run(stopped, {"pic"}), kStatusNotDrawable);
    EXPECT_EQ(stopped.out, " jmp elsewhere\r\n\r\nCannot open file 'output.png.pmg'\r\n");
    EXPECT_EQ(stopped.err, "mchview: pic: the conversion stopped, as above; nothing was drawn.\r\n");
    EXPECT_FALSE(stopped.file("pic/preview.png").has_value());

    testing::MemoryEnvironment failed = withPicture();
    // "ZZ" is no line number, so the conversion ends in an error and not in an orderly stop. The
    // status expected is then the converter's own kStatusUnhandled, passed on, where the stop
    // above gave kStatusNotDrawable.
    failed.files["pic/output.png.rp"] = "lineZZ\n";
    EXPECT_EQ(run(failed, {"pic"}), report::kStatusUnhandled);
    EXPECT_NE(failed.err.find("EConvertError: \"ZZ\" is an invalid integer\r\n"), std::string::npos) << failed.err;
    EXPECT_FALSE(failed.file("pic/preview.png").has_value());
}

TEST(ViewRunTest, FilesThatCannotBeReadOrHoldNoPictureAreRefused) {
    testing::MemoryEnvironment environment = withPicture();
    // 100 zero bytes can be read but are not the 30833 that a converted file has. That is
    // kStatusNotDrawable, a fault of the content, while the files that cannot be read give
    // kStatusTrouble.
    environment.files["short.mch"] = std::string(100, '\0');
    environment.files["locked.mch"] = environment.file("picture.mch").value();
    environment.unreadable.insert("locked.mch");
    environment.files["gone.mch"] = environment.file("picture.mch").value();
    // gone.mch has an entry among the files, yet the message expected is the one for a name that
    // was never there.
    environment.vanishing.insert("gone.mch");
    const struct {
        Arguments arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"nowhere.mch"},
         kStatusTrouble,
         "mchview: cannot read nowhere.mch: there is no such file or directory; check the name\r\n"},
        {{"gone.mch"},
         kStatusTrouble,
         "mchview: cannot read gone.mch: there is no such file or directory; check the name\r\n"},
        {{"locked.mch"},
         kStatusTrouble,
         "mchview: cannot read locked.mch: Input/output error; check that you may read it\r\n"},
        {{"short.mch"},
         kStatusNotDrawable,
         "mchview: short.mch is not a file that mchpack can rebuild. Where it departs from one:\r\n"
         "  file:\r\n"
         "    at 100 (0x0064): expected 30833 bytes; found 100 bytes\r\n"
         "Only a file that mchpack writes can be drawn; mchunpack --check tells the same about it.\r\n"
         "Nothing was drawn.\r\n"},
    };
    for (const auto& c : cases) {
        // The cases share one environment, so err is emptied before each. out is left alone: no
        // case may print there, and text from an earlier case would fail the check too.
        environment.err.clear();
        const std::size_t files = environment.files.size();
        EXPECT_EQ(run(environment, c.arguments), c.status) << c.err;
        EXPECT_EQ(environment.err, c.err);
        EXPECT_EQ(environment.out, "");
        EXPECT_EQ(environment.files.size(), files);
    }
}

TEST(ViewRunTest, AnExistingImageIsReplacedOnlyWithForce) {
    testing::MemoryEnvironment environment = withPicture();
    // "mine" is no PNG, so the decoding further down succeeds only if --force really replaced the
    // file.
    environment.files["picture.png"] = "mine";
    EXPECT_EQ(run(environment, {"picture.mch"}), kStatusTrouble);
    EXPECT_EQ(environment.err,
              "mchview: picture.png already exists; nothing was drawn. Give --force to replace it, or name another "
              "file with -o.\r\n");
    EXPECT_EQ(environment.file("picture.png"), "mine");

    environment.err.clear();
    EXPECT_EQ(run(environment, {"--force", "picture.mch"}), kStatusDrawn);
    EXPECT_EQ(imageIn(environment, "picture.png").width, 320);

    environment.directories.insert("images");
    environment.err.clear();
    // A directory in the image's place gets a message of its own, which does not offer --force.
    // --output= is the long form of -o.
    EXPECT_EQ(run(environment, {"picture.mch", "--output=images"}), kStatusTrouble);
    EXPECT_EQ(environment.err, "mchview: images is a directory; name the image file to write with -o.\r\n");
}

TEST(ViewRunTest, AnImageMadeBySomeoneElseAfterTheLookIsNeverReplacedWithoutForce) {
    testing::MemoryEnvironment environment = withPicture();
    // The file is not among the environment's files when the run starts; it turns up between the
    // look for an existing image and the write. The message differs from the one in the test
    // above, which shows that the write itself refuses to replace a file.
    environment.appearing["picture.png"] = "theirs";
    EXPECT_EQ(run(environment, {"picture.mch"}), kStatusTrouble);
    EXPECT_EQ(environment.err,
              "mchview: picture.png was there when the image came to be written, and was not replaced; nothing was "
              "drawn. Give --force to replace it, or name another file with -o.\r\n");
    EXPECT_EQ(environment.out, "");
    EXPECT_EQ(environment.file("picture.png"), "theirs");

    environment.appearing["picture.png"] = "theirs again";
    environment.err.clear();
    EXPECT_EQ(run(environment, {"--force", "picture.mch"}), kStatusDrawn) << environment.err;
    EXPECT_EQ(imageIn(environment, "picture.png").width, 320);
}

TEST(ViewRunTest, NamesAndScaleOfTheImage) {
    testing::MemoryEnvironment environment = withPicture();
    // A name without an extension: the image becomes frame.png, while picture.mch gave picture.png
    // with its extension replaced.
    environment.files["frame"] = environment.file("picture.mch").value();
    ASSERT_EQ(run(environment, {"frame", "--scale", "2"}), kStatusDrawn);
    const testing::DecodedPng image = imageIn(environment, "frame.png");
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    EXPECT_EQ(image.at(3, 1), screen::kLaooPalette[0x0E]);
    EXPECT_EQ(image.at(4, 1), screen::kLaooPalette[0x46]);
    EXPECT_EQ(image.at(0, 2), screen::kLaooPalette[0x34]);
    // After "--" the arguments are sources and no longer options. Scale 8 is the top of the range:
    // 8 x 320 = 2560.
    ASSERT_EQ(run(environment, {"--scale=8", "-o", "big.png", "--", "picture.mch"}), kStatusDrawn);
    EXPECT_EQ(imageIn(environment, "big.png").width, 2560);
}

TEST(ViewRunTest, APaletteFileGivesTheColours) {
    testing::MemoryEnvironment environment = withPicture();
    // Four bytes more than the 768 of the 256 colours, which must not be refused; short.pal below
    // is one byte under 768, which must be.
    std::string act(772, '\0');
    // A colour's red byte stands at three times its value, with green and blue after it: 3 x 14 =
    // 42 for $0E.
    constexpr std::size_t kGrey = std::size_t{3} * 0x0E;  // colour $0E: 11 22 33
    act[kGrey] = '\x11';
    act[kGrey + 1] = '\x22';
    act[kGrey + 2] = '\x33';
    environment.files["grey.act"] = act;
    environment.files["short.pal"] = std::string(767, '\x01');
    ASSERT_EQ(run(environment, {"--palette", "grey.act", "picture.mch"}), kStatusDrawn) << environment.err;
    EXPECT_EQ(imageIn(environment, "picture.png").at(0, 0), (screen::Rgb{0x11, 0x22, 0x33}));

    const struct {
        std::string_view palette;
        std::string err;
    } cases[] = {
        {"short.pal",
         "mchview: short.pal is too short for a palette: it needs 768 bytes, red, green and blue for each of the 256 "
         "colour values; it has 767.\r\n"},
        {"none.pal", "mchview: cannot read the palette none.pal: there is no such file; check the name\r\n"},
    };
    for (const auto& c : cases) {
        environment.err.clear();
        // picture.png is there from the run above and would be a reason to refuse by itself.
        // Another name leaves the palette as the one thing wrong.
        EXPECT_EQ(run(environment, {"--palette", c.palette, "picture.mch", "-o", "other.png"}), kStatusTrouble);
        EXPECT_EQ(environment.err, c.err);
        EXPECT_FALSE(environment.file("other.png").has_value());
    }
}

TEST(ViewRunTest, AFailedWriteSaysSoAndLeavesNothing) {
    testing::MemoryEnvironment environment = withPicture();
    environment.unwritable.insert("pic/preview.png");
    EXPECT_EQ(run(environment, {"pic"}), kStatusTrouble);
    EXPECT_EQ(environment.err,
              "mchview: cannot write pic/preview.png: Disk Full. Nothing was drawn; free some space or name another "
              "file with -o.\r\n");
    EXPECT_FALSE(environment.file("pic/preview.png").has_value());
}

TEST(ViewRunTest, RunningOutOfMemoryIsSaidAndEndsWithStatusTwo) {
    testing::MemoryEnvironment environment = withPicture();
    // --version needs no source, so the failing standard output is all that can go wrong here.
    environment.stdoutRunsOutOfMemory = true;
    EXPECT_EQ(run(environment, {"--version"}), kStatusTrouble);
    EXPECT_EQ(environment.err, "mchview: Out of memory\r\n");
}

TEST(ViewRunTest, OverlongScanLinesAreNamedOnStandardError) {
    testing::MemoryEnvironment environment = withPicture();
    std::string listing;
    // Two lines that are too long and not next to each other: each must get its own warning, in
    // the order of the lines. The run still ends with kStatusDrawn, since the warnings do not keep
    // the image from being written.
    for (const int line : {3, 7}) {
        listing += "line" + std::to_string(line) + "\n";
        for (int i = 0; i < 20; ++i) listing += " cmp byt2\n";  // 60 cycles, then a store: not trimmed
        listing += " sta COLBAK\n";
    }
    environment.files["pic/output.png.rp"] = listing;
    ASSERT_EQ(run(environment, {"pic"}), kStatusDrawn);
    EXPECT_EQ(environment.err,
              "Warning: scan line 3 takes more than 57 processor cycles; the preview runs its last instructions after "
              "the line's last pixel\r\n"
              "Warning: scan line 7 takes more than 57 processor cycles; the preview runs its last instructions after "
              "the line's last pixel\r\n");
}

// Two frames: picture.mch, and in "second" the same picture with a first COLBAK of $86.
testing::MemoryEnvironment withTwoFrames() {
    // The second frame exists just as a directory. With picture.mch and "pic" for the first, tests
    // can mix files and directories in either order.
    testing::MemoryEnvironment environment = withPicture();
    environment.directories.insert("second");
    putPicture(environment, "second/", "86");
    return environment;
}

TEST(ViewTwoFramesTest, EachPixelIsTheBlendOfTheTwoFramesPixels) {
    testing::MemoryEnvironment environment = withTwoFrames();
    // All other colours stay black, so every channel of a blended pixel can be traced to one
    // entry: red at 3 x 14 = 42, green at 3 x 52 + 1 = 157, blue at 3 x 134 + 2 = 404.
    std::string act(768, '\0');
    act[std::size_t{3} * 0x0E] = '\xFF';      // the first frame's COLBAK: red
    act[std::size_t{3} * 0x86 + 2] = '\xFF';  // the second's: blue
    act[std::size_t{3} * 0x34 + 1] = '\x40';  // line 1 on, the same in both
    environment.files["red-blue.act"] = act;
    // A file and a directory, mixed; the image is named after the first.
    ASSERT_EQ(run(environment, {"--palette", "red-blue.act", "picture.mch", "second"}), kStatusDrawn)
        << environment.err;
    // The echo appears once: "second" is converted during this run, while picture.mch was
    // converted beforehand. Without --blend the mixing is yuv.
    EXPECT_EQ(environment.out,
              " jmp elsewhere\r\nDrew the blend (yuv) of picture.mch and second into picture.blend.png, 320 x 240 "
              "pixels.\r\n");
    EXPECT_EQ(environment.err, "");
    const testing::DecodedPng yuv = imageIn(environment, "picture.blend.png");
    // Red is 255 in one frame and 0 in the other, with a mean of 127.5. The yuv blend is expected
    // to give 128 and the rgb blend below 127, so this one step tells the two apart.
    EXPECT_EQ(yuv.at(0, 0), (screen::Rgb{128, 0, 128}));
    EXPECT_EQ(yuv.at(2, 0), (screen::Rgb{0, 0, 0}));  // COLOR0 in both
    EXPECT_EQ(yuv.at(0, 1), (screen::Rgb{0, 0x40, 0}));

    environment.out.clear();
    ASSERT_EQ(run(environment, {"--palette=red-blue.act", "--blend=rgb", "-o", "rgb.png", "picture.mch", "second"}),
              kStatusDrawn);
    EXPECT_EQ(imageIn(environment, "rgb.png").at(0, 0), (screen::Rgb{127, 0, 127}));
    // The second frame first: a directory's blend is named inside it.
    ASSERT_EQ(run(environment, {"second", "picture.mch"}), kStatusDrawn);
    EXPECT_TRUE(environment.file("second/preview.blend.png").has_value());
}

TEST(ViewTwoFramesTest, TheSameFrameTwiceGivesTheSingleFramesImage) {
    testing::MemoryEnvironment environment = withPicture();
    ASSERT_EQ(run(environment, {"picture.mch"}), kStatusDrawn);
    ASSERT_EQ(run(environment, {"picture.mch", "picture.mch"}), kStatusDrawn);
    // The same picture once as a directory and once as a file, so two ways of loading meet in one
    // blend. Blending equal colours must give them back exactly, with no loss from rounding.
    ASSERT_EQ(run(environment, {"--scale", "2", "pic", "picture.mch"}), kStatusDrawn);
    // Needs a name of its own: picture.png already holds the image at scale 1 and would not be
    // replaced without --force.
    ASSERT_EQ(run(environment, {"--scale", "2", "picture.mch", "-o", "single2.png"}), kStatusDrawn);
    EXPECT_EQ(imageIn(environment, "picture.blend.png").pixels, imageIn(environment, "picture.png").pixels);
    EXPECT_EQ(imageIn(environment, "pic/preview.blend.png").pixels, imageIn(environment, "single2.png").pixels);
}

TEST(ViewTwoFramesTest, AFrameThatCannotBeDrawnIsNamedAndNothingIsWritten) {
    constexpr std::string_view kRefusal =
        "mchview: short.mch is not a file that mchpack can rebuild. Where it departs from one:\r\n"
        "  file:\r\n"
        "    at 100 (0x0064): expected 30833 bytes; found 100 bytes\r\n"
        "Only a file that mchpack writes can be drawn; mchunpack --check tells the same about it.\r\n"
        "Nothing was drawn.\r\n";
    // The frame's own message comes first, then the line that says which of the two it was; the
    // status is that of the frame that failed. In the last case the first frame converts and still
    // no image may be left behind.
    const struct {
        Arguments arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"picture.mch", "short.mch"},
         kStatusNotDrawable,
         std::string(kRefusal) +
             "mchview: the second frame (short.mch) cannot be drawn, as above; a two-frame picture needs both, and "
             "nothing was written.\r\n"},
        {{"nowhere.mch", "picture.mch"},
         kStatusTrouble,
         "mchview: cannot read nowhere.mch: there is no such file or directory; check the name\r\n"
         "mchview: the first frame (nowhere.mch) cannot be drawn, as above; a two-frame picture needs both, and "
         "nothing was written.\r\n"},
        {{"second", "pic"},
         kStatusNotDrawable,
         "mchview: pic: the conversion stopped, as above; nothing was drawn.\r\n"
         "mchview: the second frame (pic) cannot be drawn, as above; a two-frame picture needs both, and nothing "
         "was written.\r\n"},
    };
    for (const auto& c : cases) {
        testing::MemoryEnvironment environment = withTwoFrames();
        environment.files["short.mch"] = std::string(100, '\0');
        environment.files.erase("pic/output.png.pmg");
        // Counted after short.mch is added and the listing erased, so that the difference shows
        // what the run did and not this preparation.
        const std::size_t files = environment.files.size();
        EXPECT_EQ(run(environment, c.arguments), c.status) << c.err;
        EXPECT_EQ(environment.err, c.err);
        EXPECT_EQ(environment.files.size(), files) << "nothing written";
    }
}

TEST(ViewTwoFramesTest, OverlongScanLinesNameTheirFrame) {
    testing::MemoryEnvironment environment = withTwoFrames();
    std::string listing = "line5\n";
    for (int i = 0; i < 20; ++i) listing += " cmp byt2\n";
    listing += " sta COLBAK\n";
    // The long line is in the second frame alone. Its warning must carry the frame's place and
    // name, as the scan line number would not tell which frame is meant.
    environment.files["second/output.png.rp"] = listing;
    ASSERT_EQ(run(environment, {"picture.mch", "second"}), kStatusDrawn);
    EXPECT_EQ(environment.err,
              "Warning: second frame (second): scan line 5 takes more than 57 processor cycles; the preview runs its "
              "last instructions after the line's last pixel\r\n");
}

}  // namespace
}  // namespace mchpack::view

namespace mchpack::view {
namespace {

// An image file of the size given, every pixel in one colour.
std::string pngOf(int width, int height, screen::Rgb colour) {
    screen::Image image{width, height, {}};
    // Three bytes for each pixel. With one colour throughout, the order of rows and columns does
    // not matter.
    for (int i = 0; i < width * height; ++i) image.rgb.insert(image.rgb.end(), {colour.red, colour.green, colour.blue});
    const std::vector<std::uint8_t> png = screen::encodePng(image);
    // The environment keeps its files as strings, so the encoded bytes are copied into one. The
    // two iterators give the length, so zero bytes within the PNG do not cut it short.
    return {png.begin(), png.end()};
}

TEST(ViewSourceTest, ThePictureAsItsOwnSourceDiffersNowhere) {
    testing::MemoryEnvironment environment = withPicture();
    ASSERT_EQ(run(environment, {"picture.mch"}), kStatusDrawn);
    environment.out.clear();
    // The source is twice as wide as the 160 pixels measured on a line. Both halves of each pair
    // have the same colour, so narrowing it changes nothing and the differences are exactly zero.
    ASSERT_EQ(run(environment, {"--source", "picture.png", "picture.mch", "-o", "again.png"}), kStatusDrawn)
        << environment.err;
    // With every line at 0.00 the list of the worst ones is a tie throughout, and a tie is
    // expected to go by line number: 0 to 9.
    EXPECT_EQ(environment.out,
              "Drew picture.mch into again.png, 320 x 240 pixels.\r\n"
              "Mapped the differences into again.difference.png, 320 x 240 pixels.\r\n"
              "Difference from picture.png (CIEDE2000): mean 0.00, largest 0.00\r\n"
              "Scan lines that differ most: 0 (0.00), 1 (0.00), 2 (0.00), 3 (0.00), 4 (0.00), 5 (0.00), 6 (0.00), "
              "7 (0.00), 8 (0.00), 9 (0.00)\r\n");
    const testing::DecodedPng map = imageIn(environment, "again.difference.png");
    EXPECT_EQ(map.width, 320);
    EXPECT_EQ(map.height, 240);
    EXPECT_TRUE(std::all_of(map.pixels.begin(), map.pixels.end(), [](std::uint8_t byte) { return byte == 0; }));
}

TEST(ViewSourceTest, AWhiteSourceGivesEachColoursDifferenceInFiguresAndMap) {
    testing::MemoryEnvironment environment = withPicture();
    const screen::Rgb white{255, 255, 255};
    environment.files["white.png"] = pngOf(320, 480, white);  // halved each way: each pixel still exactly white
    ASSERT_EQ(run(environment, {"--scale=2", "--source=white.png", "picture.mch", "--difference", "d.png"}),
              kStatusDrawn)
        << environment.err;
    // The expected figures come from the same colour functions that the program provides. The test
    // is therefore about which pixels are paired, summed and printed, not about the CIEDE2000
    // formula.
    const auto from = [&](screen::Rgb colour) {
        return screen::ciede2000(screen::labOf(white), screen::labOf(colour));
    };
    // The figures from the preview's own pixels, one in each 4 x 2 block.
    const testing::DecodedPng preview = imageIn(environment, "picture.png");
    std::vector<std::pair<double, int>> lines;
    double sum = 0;
    double largest = 0;
    for (int y = 0; y < 240; ++y) {
        double line = 0;
        for (int x = 0; x < 160; ++x) {
            // At scale 2 picture pixel (x, y) starts at image pixel (4x, 2y): pixel (3, 5) is read
            // at (12, 10). One sample from each block is enough, as a block has one colour.
            const double d = from(preview.at(4 * x, 2 * y));
            line += d;
            largest = std::max(largest, d);
        }
        sum += line;
        lines.emplace_back(-line / 160, y);
    }
    std::sort(lines.begin(), lines.end());
    std::string worst;
    for (std::size_t i = 0; i < 10; ++i) {
        worst +=
            (i == 0 ? "" : ", ") + std::to_string(lines[i].second) + " (" + screen::figureText(-lines[i].first) + ")";
    }
    EXPECT_NE(environment.out.find("Mapped the differences into d.png, 640 x 480 pixels.\r\n"
                                   "Difference from white.png (CIEDE2000): mean " +
                                   screen::figureText(sum / (160 * 240)) + ", largest " + screen::figureText(largest) +
                                   "\r\nScan lines that differ most: " + worst + "\r\n"),
              std::string::npos)
        << environment.out << worst;
    const testing::DecodedPng map = imageIn(environment, "d.png");
    // Places on either side of block borders: x 4 starts the second pixel, y 2 the second scan
    // line, and (639, 479) is the last corner. Map and preview have the same scale, so the same
    // coordinates serve for both.
    for (const auto& [x, y] : {std::pair{0, 0}, {4, 0}, {0, 2}, {300, 3}, {639, 479}}) {
        EXPECT_EQ(map.at(x, y), screen::mapColourOf(from(preview.at(x, y)))) << x << "," << y;
    }
}

TEST(ViewSourceTest, ADirectoryIsMeasuredOnTheScanLinesOfItsBitmapListing) {
    testing::MemoryEnvironment environment = withPicture();
    environment.files["pic/output.png.mic"] = std::string(40 * 100 + 39, '\x11');  // 100 whole lines
    environment.files["src.png"] = pngOf(160, 100, {0, 0, 0});
    ASSERT_EQ(run(environment, {"pic", "--source", "src.png"}), kStatusDrawn) << environment.err;
    EXPECT_NE(environment.out.find("Drew pic into pic/preview.png, 320 x 240 pixels.\r\n"
                                   "Mapped the differences into pic/preview.difference.png, 320 x 100 pixels.\r\n"),
              std::string::npos)
        << environment.out;
    EXPECT_EQ(imageIn(environment, "pic/preview.difference.png").height, 100);
}

TEST(ViewSourceTest, RefusalsNameTheFileAndWriteNothing) {
    testing::MemoryEnvironment environment = withPicture();
    environment.files["white.png"] = pngOf(4, 4, {255, 255, 255});
    environment.files["text.png"] = "not an image";
    // The name that the map gets by default from picture.mch. picture.png itself is free, so in
    // the first case the map alone causes the refusal; the other cases use -o p.png and keep clear
    // of it.
    environment.files["picture.difference.png"] = "mine";
    const struct {
        Arguments arguments;
        std::string err;
    } cases[] = {
        {{"--source", "white.png", "picture.mch"},
         "mchview: picture.difference.png already exists; nothing was drawn. Give --force to replace it, or name "
         "another file with -o.\r\n"},
        {{"--source", "nowhere.png", "picture.mch", "-o", "p.png"},
         "mchview: cannot read the source image nowhere.png: there is no such file; check the name\r\n"},
        {{"--source", "text.png", "picture.mch", "-o", "p.png"},
         "mchview: cannot read the source image text.png: it is not a PNG, JPEG, BMP or GIF image\r\n"},
        {{"--source", "white.png", "picture.mch", "-o", "p.png", "--difference", "p.png"},
         "mchview: the image and the map of the differences would both be p.png; name another file with -o or "
         "--difference\r\n"},
    };
    for (const auto& c : cases) {
        environment.err.clear();
        // Counted again for each case, as the environment is shared. Neither the image nor the map
        // may be written when just one of them is refused.
        const std::size_t files = environment.files.size();
        EXPECT_EQ(run(environment, c.arguments), kStatusTrouble) << c.err;
        EXPECT_EQ(environment.err, c.err);
        EXPECT_EQ(environment.out, "");
        EXPECT_EQ(environment.files.size(), files);
    }
    EXPECT_EQ(environment.file("picture.difference.png"), "mine");
    // The 4 x 4 source that came with the refusals is accepted here, so its small size was not
    // what they were about. The width read back shows that the map took the place of "mine", which
    // is no PNG.
    ASSERT_EQ(run(environment, {"--force", "--source", "white.png", "picture.mch"}), kStatusDrawn);
    EXPECT_EQ(imageIn(environment, "picture.difference.png").width, 320);
}

}  // namespace
}  // namespace mchpack::view
