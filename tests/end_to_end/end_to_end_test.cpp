// Runs of the built converter in temporary directories: streams, statuses and output.mch bytes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "end_to_end/process.h"

namespace mchpack::testing {
namespace {

using namespace std::string_literals;

// Each test fills a fresh temporary directory with inputs, runs the converter there as a separate
// process, and compares its status, its streams and the bytes of output.mch. The EndToEndTest
// cases mostly start from the small picture and spoil one thing; the SampleTest cases take their
// inputs from the sample script. Where a failure must leave the old output alone, the test first
// writes "earlier" there and looks for it afterwards. A missing input is expected to give status 0
// and a message on standard output, an error status 217 and a report on standard error.
const fs::path kFixtures = MCHPACK_FIXTURES;

class EndToEndTest : public ::testing::Test {
protected:
    // Copies the contents of the fixture directory, not the directory itself, so the inputs lie
    // directly in `dir`. GoogleTest builds a new fixture object for each test, so no test sees
    // another's changes.
    void SetUp() override { fs::copy(kFixtures / "small-picture", dir.path(), fs::copy_options::recursive); }
    fs::path at(const std::string& name) const { return dir.path() / name; }
    std::string output() const { return readAll(at("output.mch")); }

    TemporaryDirectory dir;
};

TEST_F(EndToEndTest, ConvertsTheSmallPicture) {
    const Outcome run = runConverter(dir.path());
    ASSERT_EQ(run.status, 0);
    // The first echo comes from output.png.rp and the second from output.png.rp.ini, which is read
    // after it. Later tests use this to tell how far a failing run got.
    EXPECT_EQ(run.out, "\tdey\r\n\tinc\r\n");
    EXPECT_EQ(run.err, "");
    const std::string file = output();
    // The offsets below add up to this size: 10800 bytes of cells, blocks of one byte per scan
    // line up to 15600, 1280 bytes of player data up to 16880, 240 raster records of 58 bytes up
    // to 30800, and 33 closing bytes.
    ASSERT_EQ(file.size(), 30833U);
    // Cells: the 81-byte bitmap holds two scan lines and one byte; byte o of it is o + 1.
    EXPECT_EQ(file.substr(0, 9), "\x07\x01\x29\x51\0\0\0\0\0"s);
    // A cell is one leading byte and then one bitmap byte from each of eight scan lines, 40 bytes
    // apart. Column 5 takes bitmap bytes 5 and 45, which hold 6 and 46; only column 0 reaches a
    // third line, with byte 80.
    for (std::size_t column = 1; column < 40; ++column) {
        std::string cell(9, '\0');
        cell[1] = static_cast<char>(column + 1);
        cell[2] = static_cast<char>(column + 41);
        EXPECT_EQ(file.substr(9 * column, 9), cell) << "column " << column;
    }
    // One search proves two things: everything from 360 up to 10800 is zero, and the byte at 10800
    // is not. A cell row is 40 * 9 = 360 bytes, and 30 rows make 10800.
    EXPECT_EQ(file.find_first_not_of('\0', 360), 10800U) << "cell rows 1 to 29 are zero";
    EXPECT_EQ(file.substr(10800, 240), std::string(240, '\x1F'));  // COLBAK
    EXPECT_EQ(file.substr(11040, 240), std::string(240, '\x1F'));  // COLOR0, from the ini's store of A
    EXPECT_EQ(file.substr(11520, 240), std::string(240, '\x02'));  // COLOR2: "ldy #%101" reads "%10"
    EXPECT_EQ(file.substr(12000, 240), std::string(240, '\x44'));  // COLPM0
    EXPECT_EQ(file.substr(12960, 2400), std::string(2400, '\0'));
    EXPECT_EQ(file.substr(15360, 240), std::string(240, '\x14'));  // GTICTL, fixed over the ini's store
    EXPECT_EQ(file.substr(15600, 248), std::string(248, '\0'));
    EXPECT_EQ(file.substr(15848, 6), "\x01\x02\x03\xFF\0\0"s);
    EXPECT_EQ(file.substr(16880, 58), "\0\0\x01\x0E\x81\x1A\x02\x44\x82\x12"s + std::string(48, '\0'));
    EXPECT_EQ(file.substr(16938, 58), "\0\0\x01\x1F\x81\x1A"s + std::string(52, '\0'));
    EXPECT_EQ(file.substr(16996, std::size_t{58} * 237), std::string(std::size_t{58} * 237, '\0'));
    EXPECT_EQ(file.substr(30742, 58), "\0\0\x03\x02\x83\x18"s + std::string(52, '\0'));
    EXPECT_EQ(file.substr(30800),
              "\x13\0\0\0\0\x20\x28\xD0\xD8\x03\x03\x03\x03\xFF\0\0\0\0\xFF\x44\0\0\0\x1F\0\x02\0\x1F"
              "\x14\x02\x03\x44\x02"s);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"output.mch", "output.png.mic", "output.png.pmg",
                                                          "output.png.rp", "output.png.rp.ini"}));
}

TEST_F(EndToEndTest, ReplacesALongerEarlierOutput) {
    // Longer than the 30833 bytes of a result, so writing over the old file without cutting it
    // would leave 40000 bytes.
    writeAll(at("output.mch"), std::string(40000, 'x'));
    ASSERT_EQ(runConverter(dir.path()).status, 0);
    EXPECT_EQ(output().size(), 30833U);
}

TEST_F(EndToEndTest, ReplacedOutputKeepsItsPermissions) {
    // Mode 0640 differs from the usual 0644 of a new file and from the 0600 of a private temporary
    // one, so a mode that was not carried over shows.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    writeAll(at("output.mch"), "earlier");
    fs::permissions(at("output.mch"), mode);
    ASSERT_EQ(runConverter(dir.path()).status, 0);
    EXPECT_EQ(output().size(), 30833U);
    EXPECT_EQ(fs::status(at("output.mch")).permissions(), mode);
}

TEST_F(EndToEndTest, NoInputsGiveTheMissingFileReportForTheRasterListing) {
    TemporaryDirectory empty;
    const Outcome run = runConverter(empty.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\r\nCannot open file 'output.png.rp'\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(namesIn(empty.path()).empty());
}

TEST_F(EndToEndTest, DirectoriesAndDanglingLinksCountAsMissing) {
    writeAll(at("output.mch"), "earlier");
    fs::remove(at("output.png.pmg"));
    fs::create_directory(at("output.png.pmg"));
    Outcome run = runConverter(dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\tdey\r\n\tinc\r\n\r\nCannot open file 'output.png.pmg'\r\n");

    // The bitmap file is reached only after this one, so it must be put back, or the second run
    // would stop at the same place as the first.
    fs::remove(at("output.png.pmg"));
    fs::copy(kFixtures / "small-picture" / "output.png.pmg", at("output.png.pmg"));
    fs::remove(at("output.png.mic"));
    // The link itself exists but its target does not, so a check that follows links finds nothing.
    fs::create_symlink("nowhere", at("output.png.mic"));
    run = runConverter(dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\tdey\r\n\tinc\r\n\r\nCannot open file 'output.png.mic'\r\n");
    EXPECT_EQ(output(), "earlier");
}

TEST_F(EndToEndTest, BadLabelNumberEndsWithTheReportAndStatus217) {
    // All the text after "line" counts as the number, with its leading space and the comment, and
    // the report quotes it whole. The jmp stands before the bad label, so its echo is already out
    // when the run fails.
    writeAll(at("output.png.rp"), "line0\r\n\tjmp x\r\nline 12 ; first colour\r\n\tlda #1\r\n");
    const Outcome run = runConverter(dir.path());
    EXPECT_EQ(run.status, 217);
    EXPECT_EQ(run.out, "\tjmp x\r\n");
    EXPECT_EQ(reportedError(run.err), "EConvertError: \" 12 ; first colour\" is an invalid integer");
    EXPECT_FALSE(fs::exists(at("output.mch")));
}

TEST_F(EndToEndTest, FailingStandardOutputIsDiskFullWithoutDeathBySignal) {
    writeAll(at("output.mch"), "earlier");
    // Writing to /dev/full fails for lack of space; writing to a pipe that nobody reads raises
    // SIGPIPE, which ends a process that does not handle or ignore it. Both must end in the same
    // report.
    for (const Stdout where : {Stdout::DevFull, Stdout::PipeWithoutReader}) {
        const Outcome run = runConverter(dir.path(), where);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 217);
        EXPECT_EQ(reportedError(run.err), "EInOutError: Disk Full");
        EXPECT_EQ(output(), "earlier");
    }
}

TEST_F(EndToEndTest, UnreadableBitmapEndsWith217AndKeepsTheEarlierOutput) {
    writeAll(at("output.mch"), "earlier");
    fs::remove(at("output.png.mic"));
    // Opening this file succeeds; reading from its start fails.
    fs::create_symlink("/proc/self/mem", at("output.png.mic"));
    const Outcome run = runConverter(dir.path());
    EXPECT_EQ(run.status, 217);
    EXPECT_EQ(run.out, "\tdey\r\n\tinc\r\n");
    // The text is the system's own description of the failure.
    EXPECT_TRUE(reportedError(run.err).starts_with("EInOutError: ")) << run.err;
    EXPECT_EQ(output(), "earlier");
    // The four inputs, the link among them, and output.mch.
    EXPECT_EQ(namesIn(dir.path()).size(), 5U) << "no temporary file is left";
}

TEST_F(EndToEndTest, UnreadableListingEndsWith217) {
    fs::remove(at("output.png.rp.ini"));
    fs::create_symlink("/proc/self/mem", at("output.png.rp.ini"));
    const Outcome run = runConverter(dir.path());
    EXPECT_EQ(run.status, 217);
    // Only the first listing's echo is there: the run ended before the second listing gave its
    // own.
    EXPECT_EQ(run.out, "\tdey\r\n");
    // The text is the system's own description of the failure.
    EXPECT_TRUE(reportedError(run.err).starts_with("EInOutError: ")) << run.err;
    EXPECT_FALSE(fs::exists(at("output.mch")));
}

TEST_F(EndToEndTest, AnInputThatIsThereButWillNotOpenEndsWith217AtTheOpening) {
    writeAll(at("output.mch"), "earlier");
    fs::remove(at("output.png.pmg"));
    // A socket is a file that stat finds and open refuses, to every user; it stays in the directory
    // when the socket that made it is closed.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = at("output.png.pmg").string();
    // The path must leave room for a closing zero, which the zeroed `address` supplies.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const int bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::close(socket);
    // Checked only after the close, so that a failed bind does not leave the descriptor open.
    ASSERT_EQ(bound, 0);
    const Outcome run = runConverter(dir.path());
    EXPECT_EQ(run.status, 217);
    EXPECT_EQ(run.out, "\tdey\r\n\tinc\r\n");
    // reportedError accepts any eight hexadecimal digits as the place; this comparison also pins
    // the place that stands for a failed opening.
    EXPECT_TRUE(run.err.starts_with("An unhandled exception occurred at $00000201:\r\nEInOutError: ")) << run.err;
    EXPECT_EQ(output(), "earlier");
}

TEST_F(EndToEndTest, OutputThatIsADirectoryEndsWith217AndLeavesNoTemporaryFile) {
    fs::create_directory(at("output.mch"));
    const Outcome run = runConverter(dir.path());
    EXPECT_EQ(run.status, 217);
    // The kind must follow directly after the first line end. If both texts are missing, the sides
    // are npos and 1, as npos + 2 wraps round, so the check still fails.
    EXPECT_EQ(run.err.find("EInOutError: "), run.err.find("\r\n") + 2) << run.err;
    EXPECT_TRUE(fs::is_directory(at("output.mch")));
    EXPECT_TRUE(fs::is_empty(at("output.mch")));
    EXPECT_EQ(namesIn(dir.path()).size(), 5U) << "no temporary file is left";
}

TEST_F(EndToEndTest, OutputLinkStaysALinkAndItsTargetGetsTheFile) {
    fs::create_directory(at("elsewhere"));
    writeAll(at("elsewhere/picture.mch"), "earlier");
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    fs::permissions(at("elsewhere/picture.mch"), mode);
    fs::create_symlink("elsewhere/picture.mch", at("output.mch"));
    ASSERT_EQ(runConverter(dir.path()).status, 0);
    EXPECT_TRUE(fs::is_symlink(at("output.mch")));
    EXPECT_EQ(readAll(at("elsewhere/picture.mch")).size(), 30833U);
    EXPECT_EQ(fs::status(at("elsewhere/picture.mch")).permissions(), mode) << "the target keeps its mode";
    // Looks beside the target, where a temporary file for replacing it could have been left.
    EXPECT_EQ(namesIn(at("elsewhere")), std::set<std::string>{"picture.mch"});

    fs::remove(at("elsewhere/picture.mch"));  // a dangling link gets its target created
    ASSERT_EQ(runConverter(dir.path()).status, 0);
    EXPECT_TRUE(fs::is_symlink(at("output.mch")));
    EXPECT_EQ(readAll(at("elsewhere/picture.mch")).size(), 30833U);
}

TEST(SampleTest, TheBundledSamplePictureConverts) {
    TemporaryDirectory dir;
    ASSERT_EQ(writeSample(dir.path()), 0);
    const Outcome run = runConverter(dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::string file = readAll(dir.path() / "output.mch");
    ASSERT_EQ(file.size(), 30833U);
    // Scan line 0 loads 0 and $8A; its trailing nop and compare are trimmed away.
    EXPECT_EQ(file.substr(16880, 58), "\0\0\x01\x00\x81\x1A\x02\x8A\x82\x12\x82\x13"s + std::string(46, '\0'));
    // The last scan line's background, $FE, is the last value stored into COLBAK.
    EXPECT_EQ(file.substr(10800, 240), std::string(240, '\xFE'));
    // Player 0 begins at stream byte 256, so its rows 64 on stand at 248 + 64 in the block.
    EXPECT_EQ(file.substr(15600 + 248 + 64, 8), "\x3C\x3C\x3C\x3C\xFF\xFF\xFF\xFF"s);
}

// The raster listing with its hexadecimal scan-line labels written in decimal instead.
std::string withDecimalLabels(const std::string& listing) {
    std::istringstream lines(listing);
    std::string result;
    for (std::string line; std::getline(lines, line);) {
        // getline removes the line feed but leaves the carriage return, at which stoi stops:
        // "lineEF\r" gives 239. The label is rebuilt with its own "\r"; other lines still have
        // theirs.
        if (line.rfind("line", 0) == 0) line = "line" + std::to_string(std::stoi(line.substr(4), nullptr, 16)) + "\r";
        result += line + "\n";
    }
    return result;
}

TEST(SampleTest, HexadecimalAndDecimalLabelsGiveTheSameFile) {
    TemporaryDirectory dir;
    ASSERT_EQ(writeSample(dir.path()), 0);
    const fs::path listing = dir.path() / "output.png.rp";
    const std::string hexadecimal = readAll(listing);
    // Makes sure that the sample really has labels with letters, without which the comparison
    // would prove little.
    ASSERT_NE(hexadecimal.find("\nlineA\r\n"), std::string::npos);
    ASSERT_NE(hexadecimal.find("\nlineEF\r\n"), std::string::npos);
    ASSERT_EQ(runConverter(dir.path()).status, 0);
    const std::string fromHexadecimal = readAll(dir.path() / "output.mch");

    writeAll(listing, withDecimalLabels(hexadecimal));
    ASSERT_NE(readAll(listing).find("\nline239\r\n"), std::string::npos);
    // Without this, a second run that wrote nothing would leave the first run's file to be
    // compared with itself.
    fs::remove(dir.path() / "output.mch");
    const Outcome run = runConverter(dir.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    const std::string fromDecimal = readAll(dir.path() / "output.mch");
    ASSERT_EQ(fromDecimal.size(), 30833U);
    // Compared as a bool, so that a failure does not print both files.
    EXPECT_TRUE(fromDecimal == fromHexadecimal) << "the two files differ";
    // Scan line 239 (lineEF) is recorded in the last raster record, not lost past the table.
    EXPECT_EQ(fromDecimal.substr(16880 + 58 * 239, 6), "\0\0\x01\xFE\x81\x1A"s);
}

}  // namespace
}  // namespace mchpack::testing
