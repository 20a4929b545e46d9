// Runs of the built converter against broken, forbidden and very large inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "end_to_end/process.h"

namespace mchpack::testing {
namespace {

using namespace std::string_literals;

// Runs the converter on inputs that are directories, forbidden, empty or far larger than a picture
// needs. Every test starts with the small picture and an output.mch that holds "earlier", so a run
// that must not write can be told from one that did. The large cases check exact bytes as well as
// survival, because surplus input has to be dropped without disturbing what came before it.
const fs::path kFixtures = MCHPACK_FIXTURES;
// What the small picture's two listings echo; seeing both means that the run got past them.
const std::string kEchoes = "\tdey\r\n\tinc\r\n";

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(kFixtures / "small-picture", dir.path(), fs::copy_options::recursive);
        writeAll(at("output.mch"), "earlier");
    }
    fs::path at(const std::string& name) const { return dir.path() / name; }
    // Five before a run: the four inputs and output.mch. A sixth would be a leftover.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }

    TemporaryDirectory dir;
};

TEST_F(FaultTest, EachInputThatIsADirectoryIsReportedMissing) {
    const struct {
        const char* name;
        std::string out;
    } cases[] = {
        {"output.png.rp", ""},
        {"output.png.rp.ini", "\tdey\r\n"},
        {"output.png.pmg", kEchoes},
        {"output.png.mic", kEchoes},
    };
    for (const auto& c : cases) {
        // The input is kept and put back at the end of the round, so each run has just one bad
        // input. The expected echoes grow with the order in which the inputs are read.
        const std::string kept = readAll(at(c.name));
        fs::remove(at(c.name));
        fs::create_directory(at(c.name));
        const Outcome run = runConverter(dir.path());
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.out, c.out + "\r\nCannot open file '" + c.name + "'\r\n");
        EXPECT_EQ(readAll(at("output.mch")), "earlier") << c.name;
        fs::remove(at(c.name));
        writeAll(at(c.name), kept);
    }
}

TEST_F(FaultTest, ForbiddenInputIsAccessDenied) {
    // Only root can switch to another user, and root itself is not held back by file modes, so the
    // run needs both.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the converter as an unprivileged user";
    // mkdtemp makes the directory for its owner alone. It is opened here so that the listing's own
    // mode is what refuses access.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(at("output.png.rp.ini"), fs::perms::none);
    const Outcome run = runConverter(dir.path(), Stdout::Captured, User::Unprivileged);
    EXPECT_EQ(run.status, 217);
    EXPECT_EQ(run.out, "\tdey\r\n");
    EXPECT_EQ(reportedError(run.err), "EInOutError: Access denied");
    EXPECT_EQ(readAll(at("output.mch")), "earlier");
}

TEST_F(FaultTest, OutputInAForbiddenDirectoryIsAccessDeniedAndTheEarlierFileStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the converter as an unprivileged user";
    // The other user may enter and read but not create entries, and output.mch is read-only below,
    // so neither a new file nor a write into the old one can succeed.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    for (const char* name : {"output.png.rp", "output.png.rp.ini", "output.png.pmg", "output.png.mic", "output.mch"}) {
        fs::permissions(at(name), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const Outcome run = runConverter(dir.path(), Stdout::Captured, User::Unprivileged);
    EXPECT_EQ(run.status, 217);
    EXPECT_EQ(run.out, kEchoes);
    EXPECT_EQ(reportedError(run.err), "EInOutError: Access denied");
    EXPECT_EQ(readAll(at("output.mch")), "earlier");
    EXPECT_EQ(entries(), 5U);
}

TEST_F(FaultTest, SingleLinesOf64MiBAreHandedOverWhole) {
    const std::size_t size = 64U << 20;
    // An unknown instruction is echoed whole.
    writeAll(at("output.png.rp"), "line0\n\tjmp " + std::string(size, 'x') + "\n");
    // A hex line is decoded until the stream is full; its bytes past the stream are dropped.
    std::string hex = " .he";
    while (hex.size() < size) hex += " 5a";
    writeAll(at("output.png.pmg"), hex);
    Outcome run = runConverter(dir.path());
    ASSERT_EQ(run.status, 0);
    // "\tjmp " is 5 characters, the long operand `size`, its CR LF 2, and "\tinc\r\n" 6. The
    // listing ends its lines with a bare line feed, yet the echo ends in CR LF.
    ASSERT_EQ(run.out.size(), 5 + size + 2 + 6);
    EXPECT_EQ(run.out.substr(0, 8), "\tjmp xxx");
    EXPECT_EQ(run.out.substr(run.out.size() - 10), "xx\r\n\tinc\r\n");
    const std::string file = readAll(at("output.mch"));
    ASSERT_EQ(file.size(), 30833U);
    // The whole block from 15600 to 16880 is filled.
    EXPECT_EQ(file.substr(15600, 1280), std::string(1280, '\x5A'));

    // A label of that length is no number; the report carries its text.
    writeAll(at("output.png.rp"), "line" + std::string(size, '7') + "\n");
    run = runConverter(dir.path());
    EXPECT_EQ(run.status, 217);
    EXPECT_EQ(reportedError(run.err), "EConvertError: \"" + std::string(size, '7') + "\" is an invalid integer");
}

TEST_F(FaultTest, ListingOfAMillionLinesConverts) {
    std::string listing;
    for (int i = 0; i < 1000000; ++i) {
        // Five lines make one group: label, load, store, nop, comment. The 200000 labels run
        // through the 240 scan lines over and over, so the last group for a scan line must replace
        // the earlier ones in its record.
        const int step = i % 5;
        if (step == 0) listing += "line" + std::to_string(i / 5 % 240) + "\r\n";
        // The values run from 10 to 99, always two digits, and are read as hexadecimal because of
        // the "$".
        if (step == 1) listing += "\tlda #$" + std::to_string(i % 90 + 10) + "\r\n";
        if (step == 2) listing += "\tsta COLBAK\r\n";
        if (step == 3) listing += "\tnop\r\n";
        if (step == 4) listing += "; comment\r\n";
    }
    writeAll(at("output.png.rp"), listing);
    const Outcome run = runConverter(dir.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\tinc\r\n");
    const std::string file = readAll(at("output.mch"));
    ASSERT_EQ(file.size(), 30833U);
    // The last load is that of line 999996: "lda #$16", as 999996 % 90 + 10 = 16.
    EXPECT_EQ(file.substr(10800, 240), std::string(240, '\x16'));
    // Scan line 0 was last labelled at line 999600; its load, line 999601, is "lda #$71".
    EXPECT_EQ(file.substr(16880, 8), "\0\0\x01\x71\x81\x1A\0\0"s);
}

TEST_F(FaultTest, EmptyAndHugeBitmaps) {
    writeAll(at("output.png.mic"), "");
    ASSERT_EQ(runConverter(dir.path()).status, 0);
    std::string file = readAll(at("output.mch"));
    // With no bitmap bytes, only the leading byte of the first cell is set.
    EXPECT_EQ(file.substr(0, 10800), "\x07"s + std::string(10799, '\0'));

    std::string bitmap(9600, '\0');
    // The values run from 1 to 251, so no byte is zero, and the period does not divide evenly into
    // lines of 40 bytes, so a shifted line shows.
    for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<char>(i % 251 + 1);
    writeAll(at("output.png.mic"), bitmap);
    ASSERT_EQ(runConverter(dir.path()).status, 0);
    const std::string exact = readAll(at("output.mch"));
    // Growing the file appends zeros and leaves the first 9600 bytes, 40 for each of 240 scan
    // lines, as they were. The equal output shows that nothing past them is used.
    fs::resize_file(at("output.png.mic"), 100U << 20);
    ASSERT_EQ(runConverter(dir.path()).status, 0);
    EXPECT_EQ(readAll(at("output.mch")), exact);
    // Bitmap bytes 0, 40, 80 and so on to 280 follow the leading byte. The last is 280 % 251 + 1 =
    // 30, or $1E.
    EXPECT_EQ(exact.substr(0, 9), "\x07\x01\x29\x51\x79\xA1\xC9\xF1\x1E"s);
}

}  // namespace
}  // namespace mchpack::testing
