// The built mchxex (or its Windows .exe under Wine) on real files: the same bytes as the core makes.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "end_to_end/process.h"
#include "executable/executable_file.h"

namespace mchpack {
namespace {

using testing::TemporaryDirectory;

// The expected bytes come from calling makeExecutable in this process on the same frames that the
// built program reads from disk, so the two must agree byte for byte. This reader turns a
// converted file into the fixed-size array which that call takes. It returns a value, so it can
// only use EXPECT for the size; the copy is therefore bounded by the shorter length, and a short
// file leaves zeros at the end.
output::CombinedFile combinedFile(const testing::fs::path& path) {
    const std::string bytes = testing::readAll(path);
    output::CombinedFile file{};
    EXPECT_EQ(bytes.size(), file.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), file.size()), file.begin());
    return file;
}

std::string made(const std::vector<output::CombinedFile>& files) {
    const std::vector<std::uint8_t> bytes = executable::makeExecutable(files).bytes;
    return {bytes.begin(), bytes.end()};
}

TEST(XexEndToEndTest, TheSampleAndTwoFramesAreTheCoresBytes) {
    const TemporaryDirectory directory;
    ASSERT_EQ(testing::writeSample(directory.path() / "sample"), 0);
    ASSERT_EQ(testing::runConverter(directory.path() / "sample").status, 0);
    const output::CombinedFile sample = combinedFile(directory.path() / "sample" / "output.mch");

    // Given a directory, the program reads output.mch there and puts output.xex beside it.
    const testing::Outcome one = testing::runProgram(testing::xexPath(), {"sample"}, directory.path());
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(testing::readAll(directory.path() / "sample" / "output.xex"), made({sample}));
    EXPECT_EQ(one.out.find("Wrote sample into sample"), 0U) << one.out;

    testing::fs::copy_file(directory.path() / "sample" / "output.mch", directory.path() / "copy.mch");
    // Both frames hold the same picture, hence the sample twice in the expected bytes.
    const testing::Outcome two =
        testing::runProgram(testing::xexPath(), {"copy.mch", "sample/output.mch", "-o", "both.xex"}, directory.path());
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(testing::readAll(directory.path() / "both.xex"), made({sample, sample}));

    // An existing file is kept.
    const testing::Outcome again =
        testing::runProgram(testing::xexPath(), {"copy.mch", "-o", "both.xex"}, directory.path());
    // One frame would give different bytes from two, so an overwrite would show in the comparison
    // below.
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(testing::readAll(directory.path() / "both.xex"), made({sample, sample}));
}

}  // namespace
}  // namespace mchpack
