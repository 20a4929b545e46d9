// Runs of the built mchunpack: the sample's round trip, refusals, and file-system errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "end_to_end/process.h"

namespace mchpack::testing {
namespace {

// Each test runs the real program as a child process and judges it by its exit status, both output
// streams and the files on disk. The fixture first converts the sample, so its tests start from a
// valid picture.mch beside the four listings it was made from. Arguments are relative because the
// child starts in the temporary directory, which also keeps the paths in its messages predictable.
// Status 1 marks contents that cannot be rebuilt; 2 covers usage errors, file-system errors and a
// refusal to overwrite.
const char* const kNames[] = {"output.png.rp", "output.png.rp.ini", "output.png.pmg", "output.png.mic"};

// A directory with the sample picture converted into "picture.mch".
class UnpackEndToEndTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test's body, so no test runs on a half-made
    // sample.
    void SetUp() override {
        ASSERT_EQ(writeSample(at("sample")), 0);
        ASSERT_EQ(runConverter(at("sample")).status, 0);
        // Moving the result out leaves only the four inputs in sample, which the count of 4 after
        // a forced run relies on.
        fs::rename(at("sample/output.mch"), at("picture.mch"));
        picture = readAll(at("picture.mch"));
        // The refusal cases depend on this size: they cut the file at 30000 and change the byte at
        // 15360.
        ASSERT_EQ(picture.size(), 30833U);
    }
    fs::path at(const std::string& name) const { return dir.path() / name; }

    TemporaryDirectory dir;
    std::string picture;
};

TEST_F(UnpackEndToEndTest, TheSampleRoundTripsByteForByte) {
    // Neither new nor new/listings exists yet, so the program has to make both levels.
    const Outcome unpacked = runUnpacker(dir.path(), {"picture.mch", "new/listings"});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out,
              "Wrote output.png.rp, output.png.rp.ini, output.png.pmg and output.png.mic into new/listings; mchpack "
              "run there rebuilds picture.mch.\r\n");
    EXPECT_EQ(unpacked.err, "");
    for (const char* name : kNames) EXPECT_TRUE(fs::is_regular_file(at("new/listings") / name)) << name;
    // The converted listings are the sample's in another spelling: the bitmap is the same bytes.
    EXPECT_TRUE(readAll(at("new/listings/output.png.mic")) == readAll(at("sample/output.png.mic")));

    // The converter is given no file names that count, so it must run inside the directory that
    // holds the listings.
    const Outcome rebuilt = runConverter(at("new/listings"));
    ASSERT_EQ(rebuilt.status, 0);
    EXPECT_EQ(rebuilt.out + rebuilt.err, "");
    // Comparing inside EXPECT_TRUE keeps a failure from printing two binary files.
    EXPECT_TRUE(readAll(at("new/listings/output.mch")) == picture) << "the rebuilt file differs";
}

TEST_F(UnpackEndToEndTest, ExistingListingsAreKeptUnlessForced) {
    const Outcome refused = runUnpacker(dir.path(), {"picture.mch", "sample"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "mchunpack: sample already holds output.png.rp, output.png.rp.ini, output.png.pmg and output.png.mic; "
              "nothing was written. Give --force to replace them, or choose another directory.\r\n");
    const std::string hexadecimalListing = readAll(at("sample/output.png.rp"));
    ASSERT_NE(hexadecimalListing.find("\nlineEF\r\n"), std::string::npos);

    ASSERT_EQ(runUnpacker(dir.path(), {"--force", "picture.mch", "sample"}).status, 0);
    EXPECT_NE(readAll(at("sample/output.png.rp")).find("\nline239\r\n"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(at("sample")), fs::directory_iterator()), 4)
        << "no temporary file is left";
}

TEST_F(UnpackEndToEndTest, MissingShortAndChangedFilesAreRefusedAndNothingIsWritten) {
    writeAll(at("short.mch"), picture.substr(0, 30000));
    // The length stays right, so this copy gets past the size and is refused for a single byte of
    // a table.
    std::string changed = picture;
    changed[15360] = 0x15;  // the GTICTL table
    writeAll(at("changed.mch"), changed);
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string start;
    } cases[] = {
        {{"missing.mch", "out"}, 2, "mchunpack: cannot read missing.mch: there is no such file; check the name\r\n"},
        {{"short.mch", "out"},
         1,
         "mchunpack: short.mch is not a file that mchpack can rebuild. Where it departs from one:\r\n  file:\r\n    at "
         "30000 (0x7530): expected 30833 bytes; found 30000 bytes\r\n"},
        {{"changed.mch", "out"},
         1,
         "mchunpack: changed.mch is not a file that mchpack can rebuild. Where it departs from one:\r\n  GTICTL "
         "table:\r\n    at 15360 (0x3C00): expected $14 in all 240 bytes, as register block byte 27 (GTICTL); "
         "found $15 (1 of 240 bytes depart)\r\n"},
    };
    // The runs share one target, so out must still be absent after each of them. Only the start of
    // each message is compared.
    for (const auto& c : cases) {
        const Outcome run = runUnpacker(dir.path(), c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[0];
        EXPECT_EQ(run.err.substr(0, c.start.size()), c.start);
        EXPECT_FALSE(fs::exists(at("out"))) << c.arguments[0];
    }
    // With --check no directory is given, and the findings go to standard output instead of
    // standard error.
    const Outcome check = runUnpacker(dir.path(), {"--check", "changed.mch"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("(1 of 240 bytes depart)"), std::string::npos);
}

TEST_F(UnpackEndToEndTest, ADirectoryThatCannotBeMadeIsAFileSystemError) {
    // picture.mch is a plain file, so no directory can be made below it. The 54 characters
    // compared stop before the system's own reason.
    const Outcome run = runUnpacker(dir.path(), {"picture.mch", "picture.mch/out"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, 54), "mchunpack: cannot make the directory picture.mch/out: ");
}

TEST_F(UnpackEndToEndTest, AnUnwritableDirectoryIsAccessDeniedAndLeavesNothingBehind) {
    // Only root can switch the child to another user and group.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run mchunpack as an unprivileged user";
    fs::create_directory(at("locked"));
    // mkdtemp gives the directory to its owner alone, so the unprivileged user could not reach
    // picture.mch or locked without this.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(at("picture.mch"), fs::perms::owner_read | fs::perms::others_read);
    // Others may list and enter locked but not write there, so the run gets as far as its first
    // file before it fails.
    fs::permissions(at("locked"), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const Outcome run = runUnpacker(dir.path(), {"picture.mch", "locked"}, User::Unprivileged);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "mchunpack: cannot write locked/output.png.rp: Access denied. Nothing of this run was left in locked. "
              "Check that you may write there or choose another directory, and run mchunpack again.\r\n");
    EXPECT_TRUE(fs::is_empty(at("locked")));
}

// A plain TEST, as these runs need no converted sample.
TEST(UnpackUsageTest, HelpVersionAndUsageErrors) {
    TemporaryDirectory dir;
    const Outcome help = runUnpacker(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, 37), "Usage: mchunpack [--force] FILE DIR\r\n");
    const Outcome version = runUnpacker(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "mchunpack " MCHPACK_TEST_VERSION "\r\n");
    const Outcome wrong = runUnpacker(dir.path(), {"only-one"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err.substr(0, 34), "mchunpack: expected FILE and DIR\r\n");
}

}  // namespace
}  // namespace mchpack::testing
