// mchxex's run in memory: options, files and directories made executables, refusals and failures.
#include "xex/xex_run.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "executable/executable_file.h"
#include "run/conversion.h"
#include "support/memory_environment.h"

namespace mchpack::xex {
namespace {

using Arguments = std::vector<std::string_view>;

// Usage errors print this line second, after the one that names the problem. XexUsageTest compares
// it byte for byte, so the wording and the closing CR LF must match what runXex prints.
constexpr std::string_view kTryHelp =
    "Usage: mchxex [--force] [-o OUT] SOURCE [SOURCE2]; mchxex --help tells more.\r\n";

// The prefix goes in front of each name as it stands, so a directory must bring its own slash:
// "pic/" gives "pic/output.png.rp", while "" gives "output.png.rp". colbak is the hex digits
// without the dollar sign, so "0E" becomes "lda #$0E". It is the one thing in which two pictures
// differ.
void putPicture(testing::MemoryEnvironment& environment, const std::string& prefix, const std::string& colbak) {
    // The converter does not know "jmp elsewhere" and echoes it.
    // ADirectoryIsConvertedWithTheConvertersMessages looks for that echo, so the line must stay.
    environment.files[prefix + "output.png.rp"] =
        "line0\n lda #$" + colbak + "\n sta COLBAK\n jmp elsewhere\nline1\n lda #$34\n sta COLBAK\n";
    environment.files[prefix + "output.png.rp.ini"] = " lda #$46\n sta COLOR0\n";
    environment.files[prefix + "output.png.pmg"] = " .he 01 02 03 04 05 06 07 08 09\n";
    environment.files[prefix + "output.png.mic"] = std::string(9600, '\x11');
}

// Runs the converter by itself in a fresh environment, which gives the tests an expected file that
// does not pass through runXex. The same colbak gives the same picture, so a test can call this
// again instead of keeping the bytes.
output::CombinedFile converted(const std::string& colbak) {
    testing::MemoryEnvironment environment;
    putPicture(environment, "", colbak);
    // An ASSERT macro returns without a value, which a function with a result cannot do; hence
    // EXPECT here.
    EXPECT_EQ(run::convertInDirectory(environment), report::kStatusDone);
    const std::string bytes = environment.file("output.mch").value();
    output::CombinedFile file{};
    std::copy(bytes.begin(), bytes.end(), file.begin());
    return file;
}

// Built from the iterator range and not as a C string, so zero bytes in an executable are kept
// when it is compared with a file of the environment.
std::string asText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Directories "pic" and "other" with a picture's inputs each, and their files "picture.mch" and
// "other.mch".
testing::MemoryEnvironment withPictures() {
    testing::MemoryEnvironment environment;
    environment.directories.insert("pic");
    environment.directories.insert("other");
    putPicture(environment, "pic/", "0E");
    putPicture(environment, "other/", "96");
    // These use the same colbak values as the directories, so "other" and "other.mch" hold the
    // same picture and either can be the source for one expected executable.
    const output::CombinedFile first = converted("0E");
    const output::CombinedFile second = converted("96");
    environment.files["picture.mch"] = std::string(first.begin(), first.end());
    environment.files["other.mch"] = std::string(second.begin(), second.end());
    return environment;
}

TEST(XexRunTest, AFileBecomesTheExecutableThatTheCoreMakes) {
    testing::MemoryEnvironment environment = withPictures();
    ASSERT_EQ(runXex(Arguments{"picture.mch"}, environment), kStatusWritten);
    const std::array<output::CombinedFile, 1> files{converted("0E")};
    // The expected bytes come from the core itself. The test therefore shows that runXex hands the
    // picture over and writes the result unchanged, not that the executable is right in itself.
    const std::string expected = asText(executable::makeExecutable(files).bytes);
    EXPECT_EQ(environment.file("picture.xex"), expected);
    EXPECT_EQ(environment.out, "Wrote picture.mch into picture.xex, an Atari executable of " +
                                   std::to_string(expected.size()) + " bytes.\r\n");
    EXPECT_EQ(environment.err, "");
}

TEST(XexRunTest, ADirectoryIsConvertedWithTheConvertersMessages) {
    testing::MemoryEnvironment environment = withPictures();
    ASSERT_EQ(runXex(Arguments{"pic"}, environment), kStatusWritten);
    EXPECT_TRUE(environment.file("pic/output.xex").has_value());
    // The conversion's usual result must not be left beside the executable.
    EXPECT_FALSE(environment.file("pic/output.mch").has_value());
    // The converter's echo of the line it does not know comes first, as mchpack prints it.
    EXPECT_EQ(environment.out.find(" jmp elsewhere"), 0U) << environment.out;
    EXPECT_NE(environment.out.find("Wrote pic into pic/output.xex"), std::string::npos);
}

TEST(XexRunTest, TwoFramesAreNamedAfterTheFirstAsNeitherFramesOwn) {
    testing::MemoryEnvironment environment = withPictures();
    ASSERT_EQ(runXex(Arguments{"picture.mch", "other"}, environment), kStatusWritten);
    // The order counts: the first source is the first frame. One source is a file and the other a
    // directory, so this covers mixed sources too.
    const std::array<output::CombinedFile, 2> files{converted("0E"), converted("96")};
    EXPECT_EQ(environment.file("picture.frames.xex"), asText(executable::makeExecutable(files).bytes));
    // picture.xex is the name that picture.mch gets when it is made an executable alone.
    EXPECT_FALSE(environment.file("picture.xex").has_value());
    EXPECT_NE(environment.out.find("Wrote the two frames picture.mch and other into picture.frames.xex"),
              std::string::npos);
}

TEST(XexRunTest, AnExistingOutputIsKeptWithoutForce) {
    testing::MemoryEnvironment environment = withPictures();
    environment.files["picture.xex"] = "mine";
    EXPECT_EQ(runXex(Arguments{"picture.mch"}, environment), kStatusTrouble);
    EXPECT_EQ(environment.file("picture.xex"), "mine");
    EXPECT_EQ(environment.err,
              "mchxex: picture.xex already exists; nothing was written. Give --force to replace it, or name another "
              "file with -o.\r\n");
    // Same environment, with "mine" still in place, so only --force makes the difference.
    EXPECT_EQ(runXex(Arguments{"--force", "picture.mch"}, environment), kStatusWritten);
    EXPECT_NE(environment.file("picture.xex"), "mine");
}

TEST(XexRunTest, AFileMadeWhileItWritesIsNotReplaced) {
    testing::MemoryEnvironment environment = withPictures();
    // Set in appearing and not in files, so the refusal expected here is the one at the moment of
    // writing, with a message other than "already exists".
    environment.appearing["picture.xex"] = "someone's";
    EXPECT_EQ(runXex(Arguments{"picture.mch"}, environment), kStatusTrouble);
    EXPECT_EQ(environment.file("picture.xex"), "someone's");
    EXPECT_NE(environment.err.find("picture.xex was there when the executable came to be written, and was not "
                                   "replaced; nothing was written."),
              std::string::npos)
        << environment.err;
}

TEST(XexRunTest, NoPictureIsStatusOneAndNothingIsWritten) {
    testing::MemoryEnvironment environment = withPictures();
    environment.files["short.mch"] = "not a picture";
    EXPECT_EQ(runXex(Arguments{"short.mch"}, environment), kStatusNoExecutable);
    EXPECT_FALSE(environment.file("short.xex").has_value());
    EXPECT_EQ(environment.err.find("mchxex: short.mch is not a file that mchpack can rebuild."), 0U) << environment.err;
    EXPECT_TRUE(
        environment.err.ends_with("Only a file that mchpack writes can be made an executable; mchunpack "
                                  "--check tells the same about it.\r\nNothing was written.\r\n"));

    // With one of its four inputs gone, "other" no longer converts, while the first frame is still
    // good.
    environment.files.erase("other/output.png.mic");
    // Messages of successive runs pile up in err, so the first run's are dropped.
    environment.err.clear();
    EXPECT_EQ(runXex(Arguments{"picture.mch", "other"}, environment), kStatusNoExecutable);
    // Two messages in this order: why the source failed, then what that means for the pair.
    EXPECT_TRUE(
        environment.err.ends_with("mchxex: other: the conversion stopped, as above; nothing was written.\r\n"
                                  "mchxex: the second frame (other) cannot be read, as above; a two-frame "
                                  "picture needs both, and nothing was written.\r\n"))
        << environment.err;
    EXPECT_FALSE(environment.file("picture.frames.xex").has_value());
}

struct UsageCase {
    // GoogleTest puts it into the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;     // cppcheck-suppress unusedStructMember ; names the test case
    // The views point into string literals, which outlive every test.
    Arguments arguments;  // cppcheck-suppress unusedStructMember
    // Only the text between "mchxex: " and the line end; the test adds the rest.
    const char* problem;  // cppcheck-suppress unusedStructMember
};

class XexUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(XexUsageTest, UsageErrorsAreStatusTwo) {
    // picture.mch exists here, so a case that names it fails for its arguments and not for a lack
    // of the file.
    testing::MemoryEnvironment environment = withPictures();
    EXPECT_EQ(runXex(GetParam().arguments, environment), kStatusTrouble);
    EXPECT_EQ(environment.err, "mchxex: " + std::string(GetParam().problem) + "\r\n" + std::string(kTryHelp));
    EXPECT_EQ(environment.out, "");
}

// The first "Arguments" is a prefix for the test names, not the type: the first case runs as
// Arguments/XexUsageTest.UsageErrorsAreStatusTwo/NoSource.
INSTANTIATE_TEST_SUITE_P(
    Arguments, XexUsageTest,
    ::testing::Values(UsageCase{"NoSource", {}, "expected SOURCE, a file or a directory"},
                      UsageCase{"ThreeSources", {"a", "b", "c"}, "expected one SOURCE, or two for a two-frame picture"},
                      UsageCase{"UnknownOption", {"--scale", "2", "picture.mch"}, "unknown option --scale"},
                      UsageCase{"OutputWithoutValue", {"picture.mch", "-o"}, "-o needs a value"},
                      UsageCase{"ForceWithValue", {"--force=yes", "picture.mch"}, "--force takes no value"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST(XexRunTest, HelpAndVersionGoToStandardOutput) {
    testing::MemoryEnvironment environment;
    EXPECT_EQ(runXex(Arguments{"--help"}, environment), kStatusWritten);
    EXPECT_EQ(environment.out.find("Usage: mchxex [--force] [-o OUT] SOURCE [SOURCE2]\r\n"), 0U);
    // A fresh environment, since the whole of out is compared below and the help text would still
    // be in the old one.
    testing::MemoryEnvironment versioned;
    EXPECT_EQ(runXex(Arguments{"--version"}, versioned), kStatusWritten);
    // The macro must expand to a string literal, as it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(versioned.out, "mchxex " MCHPACK_TEST_VERSION "\r\n");
}

}  // namespace
}  // namespace mchpack::xex
