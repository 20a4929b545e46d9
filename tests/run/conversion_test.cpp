// Whole conversions in memory: pass order, messages, exit statuses and the written file.
#include "run/conversion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "report/messages.h"
#include "support/memory_environment.h"

namespace mchpack::run {
namespace {

using namespace std::string_literals;

// The raster block holds 58 bytes for each of 240 scan lines, so it ends at 16880 + 58 * 240 =
// 30800. One single byte follows there, and then the register block.
constexpr std::size_t kRasterBlock = 16880;
// The last 32 bytes of the file: 30801 + 32 = 30833, the size that the complete run checks.
constexpr std::size_t kRegisterBlock = 30801;

// A small picture: colours per scan line, a store in the ini listing, two players' bytes.
testing::MemoryEnvironment picture() {
    // Each call builds a fresh environment, so a test can change or erase files without affecting
    // another. The 0x1A byte in the raster listing ends it, so the bad register name behind it
    // raises no error. The bitmap is 40 bytes for each of 240 scan lines, 9600 in all.
    testing::MemoryEnvironment environment;
    environment.files["output.png.rp"] =
        "; raster program\r\n"
        "\tjmp ignored_before_the_first_label\r\n"
        "line0\r\n"
        "\tlda #$0E\r\n"
        "\tsta COLBAK\r\n"
        "\tnop\r\n"
        "line1\r\n"
        "\tldx #$44\r\n"
        "\tstx COLPM0\r\n"
        "\x1A\tsta WSYNC_IS_NO_REGISTER_BUT_IS_NOT_REACHED\r\n";
    environment.files["output.png.rp.ini"] = "\tsta COLOR1\n\tldy #3\n\tsty SIZEP0\n\tsty HPOSP0\n\tfoo\n";
    environment.files["output.png.pmg"] = " .ds 8\n .he 01 02\n";
    environment.files["output.png.mic"] = std::string(9600, '\x55');
    return environment;
}

// Gives fewer bytes when the range runs past the end of the file, so a comparison with the full
// expected text then fails; an offset beyond the end throws std::out_of_range.
std::string bytesAt(const std::string& file, std::size_t offset, std::size_t size) {
    return file.substr(offset, size);
}

TEST(ConversionTest, CompleteRunWritesTheFileAndEchoesUnknownLines) {
    testing::MemoryEnvironment environment = picture();
    EXPECT_EQ(convertInDirectory(environment), report::kStatusDone);
    // Only the unknown line of the ini listing is echoed. The jmp in the raster listing stands
    // before the first label and is skipped without an echo.
    EXPECT_EQ(environment.out, "\tfoo\r\n");
    EXPECT_EQ(environment.err, "");
    const std::string file = environment.file("output.mch").value();
    ASSERT_EQ(file.size(), 30833U);
    // A cell takes 9 bytes: one leading byte, then 8 bitmap bytes, one for each of its scan lines.
    EXPECT_EQ(file[0], 7);
    EXPECT_EQ(bytesAt(file, 1, 8), std::string(8, '\x55'));
    // Raster: the nop after the last store of line 0 is trimmed; the ini's slots never appear.
    EXPECT_EQ(bytesAt(file, kRasterBlock, 8), "\0\0\x01\x0E\x81\x1A\0\0"s);
    EXPECT_EQ(bytesAt(file, kRasterBlock + 58, 6), "\0\0\x02\x44\x82\x12"s);
    EXPECT_EQ(bytesAt(file, kRasterBlock + 116, 58), std::string(58, '\0'));
    // The ini's first store takes A from the raster listing; SIZEP0 is fixed afterwards.
    EXPECT_EQ(bytesAt(file, 11280, 240), std::string(240, '\x0E'));  // COLOR1
    EXPECT_EQ(bytesAt(file, 10800, 240), std::string(240, '\x0E'));  // COLBAK
    EXPECT_EQ(bytesAt(file, 12000, 240), std::string(240, '\x44'));  // COLPM0
    // No listing stores to GTICTL; 0x14 comes from the fixed overrides, which are applied before
    // the tables are filled.
    EXPECT_EQ(bytesAt(file, 15360, 240), std::string(240, '\x14'));  // GTICTL
    EXPECT_EQ(bytesAt(file, 15600, 248), std::string(248, '\0'));    // stream bytes 8 to 255: the reserve
    // Stream byte 8 is at 15600, so offset 248 is stream byte 256, where the two .he bytes follow
    // the reserve.
    EXPECT_EQ(bytesAt(file, 15600 + 248, 3), "\x01\x02\0"s);
    EXPECT_EQ(bytesAt(file, 30800, 1), "\x13");
    // Entry 0 is 3 from the ini's store to HPOSP0, entry 18 is $44 from the raster listing, and
    // entry 23 is $0E from the ini's store to COLOR1. The last three entries are A, X and Y as
    // both listings left them: $0E, $44 and 3.
    EXPECT_EQ(
        bytesAt(file, kRegisterBlock, 32),
        "\x03\0\0\0\x20\x28\xD0\xD8\x03\x03\x03\x03\xFF\0\0\0\0\xFF\x44\0\0\0\0\x0E\0\0\x0E\x14\x02\x0E\x44\x03"s);
}

TEST(ConversionTest, LineEndsDoNotChangeTheResult) {
    testing::MemoryEnvironment crlf = picture();
    ASSERT_EQ(convertInDirectory(crlf), report::kStatusDone);
    for (const char* lineEnd : {"\n", "\r"}) {
        testing::MemoryEnvironment other = picture();
        for (auto& [name, bytes] : other.files) {
            // The bitmap is binary data, not lines of text, so it must stay as it is.
            if (name == "output.png.mic") continue;
            std::string converted;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                // At the last byte compare sees only one character, which cannot equal the pair,
                // so the test needs no bounds check of its own.
                if (bytes.compare(i, 2, "\r\n") == 0) {
                    converted += lineEnd;
                    // Skips the line feed of the pair; otherwise it would be converted again and
                    // add an empty line.
                    ++i;
                } else if (bytes[i] == '\n') {
                    converted += lineEnd;
                } else {
                    converted += bytes[i];
                }
            }
            bytes = converted;
        }
        // With one byte per read, each line is put together from many reads.
        other.chunkSize = 1;
        ASSERT_EQ(convertInDirectory(other), report::kStatusDone);
        EXPECT_EQ(other.file("output.mch"), crlf.file("output.mch"));
        EXPECT_EQ(other.out, crlf.out);
    }
}

TEST(ConversionTest, ListingsAndBitmapsLargerThanTheOutputConvertAlike) {
    testing::MemoryEnvironment small = picture();
    small.chunkSize = 1 << 20;  // each read as large as the buffer allows
    ASSERT_EQ(convertInDirectory(small), report::kStatusDone);

    testing::MemoryEnvironment large = picture();
    large.chunkSize = 1 << 20;
    std::string comments;
    while (comments.size() < 100'000) comments += "; a comment line that changes nothing\r\n";
    // The comments go in front, so the lines that matter are reached only after more than 100,000
    // bytes, over three times the size of the output file.
    large.files["output.png.rp"].insert(0, comments);
    large.files["output.png.pmg"].insert(0, comments);
    // If any of these bytes were used, 0xEE would show up among the 0x55 cells and the files would
    // differ.
    large.files["output.png.mic"].append(50'000, '\xEE');  // past the used bytes
    ASSERT_EQ(convertInDirectory(large), report::kStatusDone);
    EXPECT_EQ(large.file("output.mch"), small.file("output.mch"));
    EXPECT_EQ(large.out, small.out);
}

TEST(ConversionTest, ABitmapShorterThanItsUsedBytesReadsAsZerosWhateverTheStateHeld) {
    // A run takes its state as it comes: the bitmap's bytes that the file does not hold are not
    // cleared before the run, and must still read as 0.
    testing::MemoryEnvironment environment = picture();
    // The 41 bytes take six reads, five of 7 bytes and one of 6, so the file ends in the middle of
    // a read.
    environment.chunkSize = 7;
    environment.files["output.png.mic"] = std::string(41, '\x55');
    const auto state = std::make_unique<ConversionState>();
    // A value that is neither 0 nor in the file, so a byte left over from the state can be told
    // from a cleared one.
    state->bitmap.fill(0xEE);
    runConversion(*state, environment);
    const std::string file = environment.file("output.mch").value();
    // The first row of cells holds scan line 0 and the first byte of scan line 1; the rest is 0.
    EXPECT_EQ(bytesAt(file, 0, 9), "\x07\x55\x55\0\0\0\0\0\0"s);
    for (std::size_t column = 1; column < 40; ++column) {
        EXPECT_EQ(bytesAt(file, 9 * column, 9), "\0\x55\0\0\0\0\0\0\0"s) << column;
    }
    // The other rows of cells, from the end of the first row at 40 * 9 = 360 up to the colour
    // tables at 10800.
    EXPECT_EQ(bytesAt(file, 360, 10800 - 360).find_first_not_of('\0'), std::string::npos);
}

TEST(ConversionTest, FirstMissingFileInRunOrderIsReportedAfterTheEarlierPasses) {
    // Each case holds what the passes before the missing file leave behind. The ini pass echoes
    // its unknown line, so that echo comes first once the ini listing has been read.
    const struct {
        const char* missing;
        std::string out;
        std::vector<std::string> read;
    } cases[] = {
        {"output.png.rp", "\r\nCannot open file 'output.png.rp'\r\n", {}},
        {"output.png.rp.ini", "\r\nCannot open file 'output.png.rp.ini'\r\n", {"output.png.rp"}},
        {"output.png.pmg",
         "\tfoo\r\n\r\nCannot open file 'output.png.pmg'\r\n",
         {"output.png.rp", "output.png.rp.ini"}},
        {"output.png.mic",
         "\tfoo\r\n\r\nCannot open file 'output.png.mic'\r\n",
         {"output.png.rp", "output.png.rp.ini", "output.png.pmg"}},
    };
    for (const auto& c : cases) {
        testing::MemoryEnvironment environment = picture();
        environment.files.erase(c.missing);
        // An output file from an earlier run must survive a run that stops early.
        environment.files["output.mch"] = "earlier";
        EXPECT_EQ(convertInDirectory(environment), report::kStatusDone) << c.missing;
        EXPECT_EQ(environment.out, c.out) << c.missing;
        EXPECT_EQ(environment.filesRead, c.read) << c.missing;
        EXPECT_EQ(environment.file("output.mch"), "earlier") << c.missing;
    }
    // With nothing present, only the first file in run order is reported.
    testing::MemoryEnvironment empty;
    EXPECT_EQ(convertInDirectory(empty), report::kStatusDone);
    EXPECT_EQ(empty.out, "\r\nCannot open file 'output.png.rp'\r\n");
    EXPECT_FALSE(empty.file("output.mch"));
}

TEST(ConversionTest, HandledErrorsPrintTheirLinesAfterTheEchoesAndEndWithStatus0) {
    // A load without # prints the character found in its place: 5 for "lda 5", and a zero byte
    // when the line ends there, which is why that text needs the s suffix. A register name is
    // printed in capitals although the listing has it in small letters, and $D01A leaves an empty
    // name.
    const struct {
        std::string rp;
        std::string ini;
        std::string out;
    } cases[] = {
        {"line0\n jmp x\n lda 5\n", "", " jmp x\r\nError 5\r\n lda 5\r\n"},
        {"line0\n lda\n", "", "Error \0\r\n lda\r\n"s},
        {"line0\n jmp x\n", " sta wsync\n", " jmp x\r\nError\r\nWSYNC\r\n"},
        {"line0\n", " sta $D01A\n", "Error\r\n\r\n"},
    };
    for (const auto& c : cases) {
        testing::MemoryEnvironment environment = picture();
        environment.files["output.png.rp"] = c.rp;
        environment.files["output.png.rp.ini"] = c.ini;
        EXPECT_EQ(convertInDirectory(environment), report::kStatusDone);
        EXPECT_EQ(environment.out, c.out);
        // Nothing is written even when the raster listing was already read in full, as in the last
        // two cases.
        EXPECT_FALSE(environment.file("output.mch"));
        EXPECT_EQ(environment.err, "");
    }
}

TEST(ConversionTest, BadLabelNumberIsReportedOnStandardErrorWithStatus217) {
    testing::MemoryEnvironment environment = picture();
    // The label number runs to the end of the line, so the colon belongs to it and "12:" does not
    // convert. The jmp before it is echoed first, which shows that lines are handled as they are
    // read.
    environment.files["output.png.rp"] = "line0\n jmp x\nline12:\n";
    EXPECT_EQ(convertInDirectory(environment), report::kStatusUnhandled);
    EXPECT_EQ(environment.out, " jmp x\r\n");
    EXPECT_EQ(environment.err,
              "An unhandled exception occurred at $00000101:\r\n"
              "EConvertError: \"12:\" is an invalid integer\r\n"
              "  $00000101\r\n"
              "  $00001002\r\n"
              "  $00001000\r\n"
              "\r\n");
    EXPECT_FALSE(environment.file("output.mch"));
}

TEST(ConversionTest, EachRasterListingDecidesItsOwnLabelNumbering) {
    // Decimal in the raster listing, hexadecimal in the initial-register listing: both convert.
    testing::MemoryEnvironment environment = picture();
    environment.files["output.png.rp"] = "line10\n lda #1\n sta COLBAK\nline11\n nop\n";
    // Here lineA is the first label, so this listing is read as hexadecimal even though the raster
    // listing was decimal.
    environment.files["output.png.rp.ini"] = "lineA\n lda #7\n sta COLOR0\n";
    ASSERT_EQ(convertInDirectory(environment), report::kStatusDone);
    const std::string file = environment.file("output.mch").value();
    EXPECT_EQ(bytesAt(file, kRasterBlock + std::size_t{58} * 10, 6), "\0\0\x01\x01\x81\x1A"s);
    EXPECT_EQ(bytesAt(file, 11040, 1), "\x07");

    // Hexadecimal in the raster listing does not carry over: the initial-register listing's line10
    // makes it decimal, and its lineA then fails.
    environment = picture();
    environment.files["output.png.rp"] = "lineA\n nop\n";
    environment.files["output.png.rp.ini"] = "line10\nlineA\n";
    EXPECT_EQ(convertInDirectory(environment), report::kStatusUnhandled);
    // Takes the second line of the report, past the first line with its address; 42 is the length
    // of the expected text with its line end.
    EXPECT_EQ(environment.err.substr(environment.err.find("\r\n") + 2, 42),
              "EConvertError: \"A\" is an invalid integer\r\n");
}

TEST(ConversionTest, InputOutputFailuresEndTheRunWith217AndKeepTheEarlierFile) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each one gets
        // the environment to break as its argument.
        void (*breakIt)(testing::MemoryEnvironment&);
        std::string secondLine;
    } cases[] = {
        {"UnreadableListing", [](testing::MemoryEnvironment& e) { e.unreadable.insert("output.png.pmg"); },
         "EInOutError: Input/output error"},
        {"UnreadableBitmap", [](testing::MemoryEnvironment& e) { e.unreadable.insert("output.png.mic"); },
         "EInOutError: Input/output error"},
        {"StandardOutputFails", [](testing::MemoryEnvironment& e) { e.stdoutFails = true; }, "EInOutError: Disk Full"},
        {"OutputCannotBeWritten", [](testing::MemoryEnvironment& e) { e.outputFails = true; },
         "EInOutError: Disk Full"},
    };
    for (const auto& c : cases) {
        testing::MemoryEnvironment environment = picture();
        environment.files["output.mch"] = "earlier";
        c.breakIt(environment);
        EXPECT_EQ(convertInDirectory(environment), report::kStatusUnhandled) << c.name;
        EXPECT_EQ(environment.file("output.mch"), "earlier") << c.name;
        const std::string& err = environment.err;
        // The address after the dollar sign depends on where the run failed, so only the 36
        // characters before it are compared.
        EXPECT_EQ(err.substr(0, 36), "An unhandled exception occurred at $") << c.name;
        const std::size_t firstEnd = err.find("\r\n");
        EXPECT_EQ(err.substr(firstEnd + 2, c.secondLine.size() + 2), c.secondLine + "\r\n") << c.name;
        // The report closes with an empty line, hence two line ends in a row.
        EXPECT_EQ(err.substr(err.size() - 4), "\r\n\r\n") << c.name;
    }
}

TEST(ConversionTest, MissingFileReportThatCannotBePrintedIsUnhandled) {
    testing::MemoryEnvironment environment;
    // With no files present, the run's first output is the missing-file message. It cannot be
    // printed, so an ordinary stop with status 0 turns into an unhandled error.
    environment.stdoutFails = true;
    EXPECT_EQ(convertInDirectory(environment), report::kStatusUnhandled);
    EXPECT_EQ(environment.err,
              "An unhandled exception occurred at $00000301:\r\n"
              "EInOutError: Disk Full\r\n"
              "  $00000301\r\n"
              "  $0000100B\r\n"
              "  $00001000\r\n"
              "\r\n");
}

TEST(ConversionTest, RunningOutOfMemoryWhileReportingEndsWithTheReportsStatus) {
    const std::string report =
        "An unhandled exception occurred at $00000501:\r\n"
        "EOutOfMemory: Out of memory\r\n"
        "  $00000501\r\n"
        "  $00001000\r\n"
        "\r\n";
    // While the missing-file report is printed; then also while the report of that is printed,
    // whose fixed form takes no memory; then with no line printable at all.
    const struct {
        // How many times printing to standard error runs out of memory before it works. One
        // failure still gives the same text, and 100 leave no output, but the status stays the
        // same.
        int stderrAllocationFailures;
        std::string err;
    } cases[] = {{0, report}, {1, report}, {100, ""}};
    for (const auto& c : cases) {
        testing::MemoryEnvironment environment;
        environment.stdoutRunsOutOfMemory = true;
        environment.stderrAllocationFailures = c.stderrAllocationFailures;
        EXPECT_EQ(convertInDirectory(environment), report::kStatusUnhandled) << c.stderrAllocationFailures;
        EXPECT_EQ(environment.err, c.err) << c.stderrAllocationFailures;
    }
}

TEST(ConversionTest, SnapshotIsTakenBeforeTheIniListingAndTheTrimDoesNotReachIt) {
    testing::MemoryEnvironment environment = picture();
    environment.files["output.png.rp"] = "line0\n lda #1\n nop\n";
    environment.files["output.png.rp.ini"] = " nop\n nop\n nop\n lda #2\nline1\n sta COLBAK\n";
    ASSERT_EQ(convertInDirectory(environment), report::kStatusDone);
    const std::string file = environment.file("output.mch").value();
    EXPECT_EQ(bytesAt(file, kRasterBlock, 58), "\0\0\x01\x01"s + std::string(54, '\0'));
    EXPECT_EQ(bytesAt(file, kRasterBlock + 58, 58), std::string(58, '\0'));
    // The ini still acts on the registers: its load and store give COLBAK the value 2, though its
    // slots are left out of the raster block.
    EXPECT_EQ(bytesAt(file, 10800, 1), "\x02");
}

}  // namespace
}  // namespace mchpack::run
