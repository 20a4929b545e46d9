// mchunpack's run in memory: options, refusals, the four files written, and failures on the way.
#include "unpack/unpack_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/conversion.h"
#include "support/memory_environment.h"

namespace mchpack::unpack {
namespace {

using Arguments = std::vector<std::string_view>;

// The order matters for messages: the refusal and the list of replaced files below name files in
// this order. The round-trip test also uses the list to copy the written files to where the
// converter looks for them.
const std::vector<std::string> kListings{"output.png.rp", "output.png.rp.ini", "output.png.pmg", "output.png.mic"};

// A directory that holds "picture.mch", converted from a small picture.
testing::MemoryEnvironment withPicture() {
    testing::MemoryEnvironment environment;
    environment.files["output.png.rp"] = "line0\n lda #$0E\n sta COLBAK\n";
    environment.files["output.png.rp.ini"] = "";
    environment.files["output.png.pmg"] = " .he 01 02 03 04 05 06 07 08 09\n";
    environment.files["output.png.mic"] = std::string(9600, '\x11');
    // EXPECT rather than ASSERT, since a gtest ASSERT can only be used in a function that returns
    // void. If the conversion leaves no output.mch, the value() below throws and the calling test
    // fails there.
    EXPECT_EQ(run::convertInDirectory(environment), report::kStatusDone);
    // A second environment leaves the converter's four inputs behind, so a test starts with
    // exactly one file and no directories. The file counts checked below rest on this.
    testing::MemoryEnvironment directory;
    directory.files["picture.mch"] = environment.file("output.mch").value();
    return directory;
}

// Output gathers in the environment's out and err, so a test that runs twice on one environment
// clears the stream before it compares the second message.
int run(testing::MemoryEnvironment& environment, const Arguments& arguments) {
    return runUnpack(arguments, environment);
}

TEST(UnpackRunTest, HelpAndVersionGoToStandardOutput) {
    testing::MemoryEnvironment environment;
    EXPECT_EQ(run(environment, {"--help"}), kStatusDone);
    // The first 39 characters are the usage line (35), its CR LF (2) and the indent of the next
    // line (2), so the rest of the help can change without touching this check.
    EXPECT_EQ(environment.out.substr(0, 39), "Usage: mchunpack [--force] FILE DIR\r\n  ");
    EXPECT_NE(environment.out.find("Exit status: 0 done, 1 FILE is not one that mchpack can rebuild"),
              std::string::npos);
    testing::MemoryEnvironment version;
    EXPECT_EQ(run(version, {"--version"}), kStatusDone);
    // MCHPACK_TEST_VERSION has to be a string literal, because it is joined to its neighbours at
    // compile time.
    EXPECT_EQ(version.out, "mchunpack " MCHPACK_TEST_VERSION "\r\n");
    EXPECT_EQ(environment.err + version.err, "");
}

TEST(UnpackRunTest, UsageErrorsSayWhatWasWrongAndHowToAsk) {
    // The rows cover none, one and three operands, an unknown option beside two good operands, and
    // --check with too few operands, too many, or together with --force.
    const struct {
        Arguments arguments;
        std::string problem;
    } cases[] = {
        {{}, "expected FILE and DIR"},
        {{"picture.mch"}, "expected FILE and DIR"},
        {{"picture.mch", "out", "more"}, "expected FILE and DIR"},
        {{"--fast", "picture.mch", "out"}, "unknown option --fast"},
        {{"--check"}, "--check takes one FILE"},
        {{"--check", "picture.mch", "out"}, "--check takes one FILE"},
        {{"--check", "--force", "picture.mch"}, "--check writes nothing to --force"},
    };
    for (const auto& c : cases) {
        // A fresh environment for each row keeps err to one message, and a single file at the end
        // shows that the refused run wrote nothing.
        testing::MemoryEnvironment environment = withPicture();
        EXPECT_EQ(run(environment, c.arguments), kStatusTrouble) << c.problem;
        EXPECT_EQ(environment.err, "mchunpack: " + c.problem +
                                       "\r\nUsage: mchunpack [--force] FILE DIR, or mchunpack --check FILE; mchunpack "
                                       "--help tells more.\r\n");
        EXPECT_EQ(environment.files.size(), 1U);
    }
}

TEST(UnpackRunTest, WritesTheFourFilesFromWhichTheConverterRebuildsTheFile) {
    testing::MemoryEnvironment environment = withPicture();
    EXPECT_EQ(run(environment, {"picture.mch", "out/"}), kStatusDone);
    EXPECT_EQ(environment.out,
              "Wrote output.png.rp, output.png.rp.ini, output.png.pmg and output.png.mic into out/; mchpack run there "
              "rebuilds picture.mch.\r\n");
    // The directory is recorded with the slash it was given, while the files are found under
    // "out/" plus the name, so no second slash is put in.
    EXPECT_EQ(environment.directories, (std::set<std::string, std::less<>>{"out/"}));

    // Only the four written files go into the new environment, so the converter cannot draw on
    // anything else from the first run.
    testing::MemoryEnvironment rebuilt;
    for (const std::string& name : kListings) rebuilt.files[name] = environment.file("out/" + name).value();
    EXPECT_EQ(run::convertInDirectory(rebuilt), report::kStatusDone);
    // Both sides are optionals, and a missing output.mch fails the comparison too. EXPECT_TRUE
    // keeps a failure from printing two binary files.
    EXPECT_TRUE(rebuilt.file("output.mch") == environment.file("picture.mch"));
}

TEST(UnpackRunTest, ExistingFilesAreKeptUnlessForced) {
    testing::MemoryEnvironment environment = withPicture();
    // Two of the four names are taken. The message lists rp before pmg, which is neither the order
    // they are added here nor alphabetical order.
    environment.files["out/output.png.pmg"] = "mine";
    environment.files["out/output.png.rp"] = "mine too";
    EXPECT_EQ(run(environment, {"picture.mch", "out"}), kStatusTrouble);
    EXPECT_EQ(environment.err,
              "mchunpack: out already holds output.png.rp and output.png.pmg; nothing was written. Give --force to "
              "replace them, or choose another directory.\r\n");
    // The picture and the two files already there: the ini listing and the bitmap were not written
    // either, although their names were free.
    EXPECT_EQ(environment.files.size(), 3U);
    EXPECT_EQ(environment.file("out/output.png.pmg"), "mine");

    EXPECT_EQ(run(environment, {"--force", "picture.mch", "out"}), kStatusDone);
    // The picture plus all four outputs, two of them replaced and two new.
    EXPECT_EQ(environment.files.size(), 5U);
    EXPECT_NE(environment.file("out/output.png.pmg"), "mine");
}

TEST(UnpackRunTest, AFileMadeBySomeoneElseAfterTheLookIsNeverReplacedWithoutForce) {
    testing::MemoryEnvironment environment = withPicture();
    // The file is not there when the run looks for existing ones, but is by the time it writes.
    // The early refusal of the test above therefore does not apply, and the write itself has to
    // notice.
    environment.appearing["out/output.png.pmg"] = "theirs";
    EXPECT_EQ(run(environment, {"picture.mch", "out"}), kStatusTrouble);
    EXPECT_EQ(environment.err,
              "mchunpack: out/output.png.pmg was there when the run came to write it, and was not replaced. Nothing "
              "of this run was left in out. Choose another directory, or give --force to replace it.\r\n");
    EXPECT_EQ(environment.file("out/output.png.pmg"), "theirs");
    EXPECT_EQ(environment.files.size(), 2U) << "the two listings that the run made are gone";

    // With --force the run replaces what it finds, as it always did.
    environment.appearing["out/output.png.mic"] = "theirs too";
    // Cleared so that the text shown if the next check fails comes from the forced run alone.
    environment.err.clear();
    EXPECT_EQ(run(environment, {"--force", "picture.mch", "out"}), kStatusDone) << environment.err;
    // 9600 bytes is the size of the bitmap that withPicture converts, so the ten bytes of "theirs
    // too" have been replaced.
    EXPECT_EQ(environment.file("out/output.png.mic").value().size(), 9600U);
}

TEST(UnpackRunTest, AFailedWriteRemovesWhatTheRunMadeAndNamesWhatItReplaced) {
    testing::MemoryEnvironment environment = withPicture();
    // The pmg file comes third, so the rp and ini listings are already written when this failure
    // strikes and there is something to remove.
    environment.unwritable.insert("out/output.png.pmg");
    EXPECT_EQ(run(environment, {"picture.mch", "out"}), kStatusTrouble);
    EXPECT_EQ(environment.err,
              "mchunpack: cannot write out/output.png.pmg: Disk Full. Nothing of this run was left in out. Free some "
              "space or choose another directory, and run mchunpack again.\r\n");
    EXPECT_EQ(environment.files.size(), 1U);

    // Now rp exists beforehand and ini does not. The forced run overwrites the first, whose old
    // content is lost and so must be named, and creates the second, which it can simply delete.
    environment.files["out/output.png.rp"] = "mine";
    environment.err.clear();
    EXPECT_EQ(run(environment, {"--force", "picture.mch", "out"}), kStatusTrouble);
    EXPECT_EQ(environment.err,
              "mchunpack: cannot write out/output.png.pmg: Disk Full. Already replaced: output.png.rp; the other "
              "files are as they were. Free some space or choose another directory, and run mchunpack again.\r\n");
    EXPECT_EQ(environment.files.size(), 2U) << "the ini listing that the run made is gone";
}

TEST(UnpackRunTest, FilesThatCannotBeReadOrHoldNoPictureAreRefused) {
    testing::MemoryEnvironment environment = withPicture();
    environment.files["short.mch"] = std::string(100, '\0');
    // The same bytes as the good picture, so only the failing read can be the cause of the
    // refusal.
    environment.files["locked.mch"] = environment.file("picture.mch").value();
    environment.unreadable.insert("locked.mch");
    environment.directories.insert("pictures");
    // Input that cannot be read, or a directory that cannot be made, gives kStatusTrouble; a file
    // that was read but does not hold a rebuildable picture gives kStatusRefused. The last row
    // names a good picture, so the run gets as far as making the directory, where a file of that
    // name stands in the way.
    const struct {
        Arguments arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"nowhere.mch", "out"},
         kStatusTrouble,
         "mchunpack: cannot read nowhere.mch: there is no such file; check the name\r\n"},
        {{"pictures", "out"},
         kStatusTrouble,
         "mchunpack: cannot read pictures: it is a directory; name the combined picture file in it\r\n"},
        {{"locked.mch", "out"},
         kStatusTrouble,
         "mchunpack: cannot read locked.mch: Input/output error; check that you may read it\r\n"},
        {{"short.mch", "out"},
         kStatusRefused,
         "mchunpack: short.mch is not a file that mchpack can rebuild. Where it departs from one:\r\n"
         "  file:\r\n"
         "    at 100 (0x0064): expected 30833 bytes; found 100 bytes\r\n"
         "Check that it is the file you meant: mchpack writes such files, and a change made to one since shows "
         "here.\r\n"
         "Nothing was written.\r\n"},
        {{"picture.mch", "picture.mch"},
         kStatusTrouble,
         "mchunpack: cannot make the directory picture.mch: Not a directory; choose another directory. Nothing was "
         "written.\r\n"},
    };
    // The rows share one environment: err is cleared for each, while out must stay empty and the
    // three files set up above must remain the only ones throughout.
    for (const auto& c : cases) {
        environment.err.clear();
        EXPECT_EQ(run(environment, c.arguments), c.status) << c.err;
        EXPECT_EQ(environment.err, c.err);
        EXPECT_EQ(environment.out, "");
        EXPECT_EQ(environment.files.size(), 3U);
    }
}

TEST(UnpackRunTest, CheckAnswersOnStandardOutputAndWritesNothing) {
    testing::MemoryEnvironment environment = withPicture();
    EXPECT_EQ(run(environment, {"--check", "picture.mch"}), kStatusDone);
    EXPECT_EQ(environment.out, "picture.mch: a combined picture file that mchpack rebuilds byte for byte\r\n");

    environment.out.clear();
    // One changed byte inside the 30833 of the file is enough for a refusal, and the report gives
    // its offset in both bases: 30800 is 0x7850.
    environment.files["picture.mch"][30800] = 0;
    // The "--" ends the options, and the name after it is still taken as FILE.
    EXPECT_EQ(run(environment, {"--check", "--", "picture.mch"}), kStatusRefused);
    EXPECT_EQ(environment.out,
              "mchunpack: picture.mch is not a file that mchpack can rebuild. Where it departs from one:\r\n"
              "  end of the raster block:\r\n"
              "    at 30800 (0x7850): expected $13; found $00\r\n"
              "Check that it is the file you meant: mchpack writes such files, and a change made to one since shows "
              "here.\r\n");
    // With --check even a negative answer is the result asked for, so it goes to standard output;
    // the same finding while unpacking goes to standard error.
    EXPECT_EQ(environment.err, "");
    EXPECT_EQ(environment.files.size(), 1U);
}

TEST(UnpackRunTest, AFailingStandardOutputIsAFileSystemError) {
    testing::MemoryEnvironment environment = withPicture();
    // --check is used because its answer goes to standard output. The picture itself is good, so
    // the status comes from the failed print alone.
    environment.stdoutFails = true;
    EXPECT_EQ(run(environment, {"--check", "picture.mch"}), kStatusTrouble);
    EXPECT_EQ(environment.err, "mchunpack: cannot write to standard output: Disk Full\r\n");
}

TEST(UnpackRunTest, RunningOutOfMemoryIsSaidWhenItCanBeAndEndsWithStatusTwo) {
    // With 0 failures the message gets through. With 1, printing the message runs out of memory as
    // well, so err stays empty and the status alone tells of the trouble.
    for (const int stderrFailures : {0, 1}) {
        testing::MemoryEnvironment environment = withPicture();
        environment.stdoutRunsOutOfMemory = true;
        environment.stderrAllocationFailures = stderrFailures;
        EXPECT_EQ(run(environment, {"--check", "picture.mch"}), kStatusTrouble);
        EXPECT_EQ(environment.err, stderrFailures == 0 ? "mchunpack: Out of memory\r\n" : "");
    }
}

TEST(UnpackRunTest, ABackslashIsPartOfADirectorysNameOnPosixSystems) {
    testing::MemoryEnvironment environment = withPicture();
    // ASSERT, because the checks below look for what this run made.
    ASSERT_EQ(run(environment, {"picture.mch", "out\\"}), kStatusDone) << environment.err;
    EXPECT_TRUE(environment.directories.contains("out\\"));
#ifdef _WIN32
    // Here the backslash already separates directory and file, so the name follows it directly.
    EXPECT_TRUE(environment.file("out\\output.png.rp").has_value());
#else
    // Here the backslash is an ordinary character, so a slash has to be added after it. Without
    // one, the files would land beside the directory under names that begin with "out\".
    EXPECT_TRUE(environment.file("out\\/output.png.rp").has_value()) << "the files go into the directory made";
    EXPECT_FALSE(environment.file("out\\output.png.rp").has_value());
#endif
}

}  // namespace
}  // namespace mchpack::unpack
