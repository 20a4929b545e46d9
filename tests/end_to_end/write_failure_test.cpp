// Writes that fail on the real file system: a file-size limit that cuts a write short, a directory
// where a file is to go, and links that lead round in a loop. Every program keeps the earlier file
// byte for byte, leaves no temporary file, and says so in its designed words and status.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "end_to_end/process.h"

namespace mchpack::testing {
namespace {

// Smaller than every file that the programs write for the sample.
constexpr rlim_t kSmallLimit = 400;

// A message that names the failure in the system's own words ("File too large" here, other words on
// Windows) between the designed words before and after it.
::testing::AssertionResult saysAround(const std::string& message, const std::string& before, const std::string& after) {
    if (message.starts_with(before) && message.ends_with(after) && message.size() > before.size() + after.size()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << message << "is not " << before << "..." << after;
}

// The sample's inputs in "sample", converted there into output.mch, and unpacked into "listings".
class WriteFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(writeSample(at("sample")), 0);
        ASSERT_EQ(runConverter(at("sample")).status, 0);
        ASSERT_EQ(runUnpacker(dir.path(), {"sample/output.mch", "listings"}).status, 0);
    }
    fs::path at(const std::string& name) const { return dir.path() / name; }

    TemporaryDirectory dir;
};

TEST_F(WriteFailureTest, AConversionCutShortKeepsTheEarlierOutput) {
    writeAll(at("sample/output.mch"), "earlier");
    const std::set<std::string> before = namesIn(at("sample"));
    const Outcome run =
        runProgram(converterPath(), {}, at("sample"), Stdout::Captured, User::Same, FileSizeLimit(kSmallLimit));
    EXPECT_EQ(run.status, 217);
    EXPECT_TRUE(reportedError(run.err).starts_with("EInOutError: ")) << run.err;
    EXPECT_TRUE(run.err.starts_with("An unhandled exception occurred at $00000402:")) << "the write: " << run.err;
    EXPECT_EQ(readAll(at("sample/output.mch")), "earlier");
    EXPECT_EQ(namesIn(at("sample")), before) << "no temporary file is left";
}

TEST_F(WriteFailureTest, AnUnpackingCutShortKeepsTheEarlierListings) {
    std::string earlier[4];
    const char* const names[] = {"output.png.rp", "output.png.rp.ini", "output.png.pmg", "output.png.mic"};
    for (int i = 0; i < 4; ++i) writeAll(at("listings") / names[i], earlier[i] = std::string("earlier ") + names[i]);
    const Outcome forced = runProgram(unpackerPath(), {"--force", "sample/output.mch", "listings"}, dir.path(),
                                      Stdout::Captured, User::Same, FileSizeLimit(kSmallLimit));
    EXPECT_EQ(forced.status, 2);
    EXPECT_TRUE(saysAround(forced.err, "mchunpack: cannot write listings/output.png.rp: ",
                           ". Nothing of this run was left in listings. Choose another directory, and run mchunpack "
                           "again.\r\n"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(readAll(at("listings") / names[i]), earlier[i]) << names[i];
    EXPECT_EQ(namesIn(at("listings")).size(), 4U) << "no temporary file is left";

    const Outcome fresh = runProgram(unpackerPath(), {"sample/output.mch", "new"}, dir.path(), Stdout::Captured,
                                     User::Same, FileSizeLimit(kSmallLimit));
    EXPECT_EQ(fresh.status, 2);
    EXPECT_TRUE(fs::is_empty(at("new"))) << "nothing of the run, temporary or not, is left";
}

// The fourth file cannot be put in place: the three that the run made before it are removed again.
TEST_F(WriteFailureTest, AnUnpackingThatMeetsADirectoryRemovesTheFilesItMade) {
    fs::create_directories(at("new/output.png.mic"));
    const Outcome forced = runUnpacker(dir.path(), {"--force", "sample/output.mch", "new"});
    EXPECT_EQ(forced.status, 2);
    EXPECT_EQ(
        forced.err,
        "mchunpack: cannot write new/output.png.mic: it is a directory, not a plain file. Nothing of this run was "
        "left in new. Choose another directory, and run mchunpack again.\r\n");
    EXPECT_EQ(namesIn(at("new")), std::set<std::string>{"output.png.mic"});
    EXPECT_TRUE(fs::is_empty(at("new/output.png.mic")));

    // Without --force the directory stands where a new file is to go, and is not replaced either.
    const Outcome plain = runUnpacker(dir.path(), {"sample/output.mch", "new"});
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.err,
              "mchunpack: new/output.png.mic was there when the run came to write it, and was not replaced. Nothing "
              "of this run was left in new. Choose another directory, or give --force to replace it.\r\n");
    EXPECT_EQ(namesIn(at("new")), std::set<std::string>{"output.png.mic"});
}

TEST_F(WriteFailureTest, AnImageCutShortKeepsTheEarlierImage) {
    writeAll(at("picture.png"), "earlier");
    const std::set<std::string> before = namesIn(dir.path());
    const Outcome run = runProgram(viewerPath(), {"--force", "-o", "picture.png", "sample/output.mch"}, dir.path(),
                                   Stdout::Captured, User::Same, FileSizeLimit(kSmallLimit));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(saysAround(
        run.err, "mchview: cannot write picture.png: ", ". Nothing was drawn; name another file with -o.\r\n"));
    EXPECT_EQ(readAll(at("picture.png")), "earlier");
    EXPECT_EQ(namesIn(dir.path()), before) << "no temporary file is left";
}

// output.mch -> a -> output.mch: the links stay as they are, and the run ends with the report.
// Under a file-size limit the executable and mchopt's picture fail as any write fails: a message,
// status 2, nothing half written left (before, mchxex died by SIGXFSZ and left its temporary file).
TEST_F(WriteFailureTest, AnExecutableOrAPictureCutShortLeavesNothingHalfWritten) {
    const std::set<std::string> before = namesIn(dir.path());
    const Outcome executable = runProgram(xexPath(), {"-o", "picture.xex", "sample/output.mch"}, dir.path(),
                                          Stdout::Captured, User::Same, FileSizeLimit(kSmallLimit));
    EXPECT_EQ(executable.status, 2) << executable.err;
    EXPECT_EQ(executable.signal, 0);
    EXPECT_TRUE(executable.err.starts_with("mchxex: cannot write picture.xex: ")) << executable.err;
    EXPECT_EQ(namesIn(dir.path()), before) << "no temporary file is left";

    ASSERT_EQ(runViewer(dir.path(), {"-o", "photo.png", "sample/output.mch"}).status, 0);
    fs::create_directory(at("made"));
    const Outcome picture = runProgram(optPath(), {"--evaluations", "1000", "-o", "made", "photo.png"}, dir.path(),
                                       Stdout::Captured, User::Same, FileSizeLimit(kSmallLimit));
    EXPECT_EQ(picture.status, 2) << picture.err;
    EXPECT_EQ(picture.signal, 0);
    EXPECT_TRUE(picture.err.starts_with("mchopt: cannot write the picture into made: ")) << picture.err;
    EXPECT_TRUE(fs::is_empty(at("made")));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".made.")) << "a staging directory is left";
    }
}

TEST_F(WriteFailureTest, AnOutputLinkThatLoopsIsLeftAlone) {
    fs::remove(at("sample/output.mch"));
    fs::create_symlink("a", at("sample/output.mch"));
    fs::create_symlink("output.mch", at("sample/a"));
    const std::set<std::string> before = namesIn(at("sample"));
    const Outcome run = runConverter(at("sample"));
    EXPECT_EQ(run.status, 217);
    EXPECT_EQ(reportedError(run.err), "EInOutError: Too many levels of symbolic links") << run.err;
    EXPECT_TRUE(run.err.starts_with("An unhandled exception occurred at $00000403:")) << run.err;
    EXPECT_EQ(fs::read_symlink(at("sample/output.mch")), "a");
    EXPECT_EQ(fs::read_symlink(at("sample/a")), "output.mch");
    EXPECT_EQ(namesIn(at("sample")), before) << "no temporary file is left";
}

}  // namespace
}  // namespace mchpack::testing
