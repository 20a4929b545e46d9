// The machine's own calls: the preparing of memory, and files put in place on the real file system.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>

#include "platform/device_names.h"  // its rule's cases are checked as it is compiled, here too
#include "report/errors.h"

namespace mchpack::platform {
namespace {

// Memory that is prepared keeps every byte, and so do the bytes that share its pages: the request
// may only bring pages in, never give them back or clear them.
TEST(PlatformTest, PreparedMemoryAndItsNeighboursKeepTheirBytes) {
    constexpr std::size_t kSize = 5 * 4096 + 123;
    const auto bytes = std::make_unique<std::byte[]>(kSize);
    const std::span<std::byte> all(bytes.get(), kSize);
    for (std::size_t i = 0; i < kSize; ++i) all[i] = static_cast<std::byte>(i * 7 + 1);

    PlatformEnvironment environment;
    environment.prepareMemory(all.subspan(1000, 2 * 4096 + 77));  // starts and ends inside pages
    environment.prepareMemory(all.first(0));

    for (std::size_t i = 0; i < kSize; ++i) ASSERT_EQ(all[i], static_cast<std::byte>(i * 7 + 1)) << "byte " << i;
}

namespace fs = std::filesystem;

// A directory of its own under the system's temporary directory, removed with all it holds.
class ScratchDirectory {
public:
    ScratchDirectory()
        : path_(fs::temp_directory_path() / ("mchpack-platform-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string at(const std::string& name) const { return (path_ / name).string(); }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), fs::directory_iterator()));
    }

private:
    fs::path path_;
};

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PlatformFilesTest, ANewFileIsNeverPutOverOneThatStandsThere) {
    const ScratchDirectory directory;
    PlatformEnvironment environment;
    environment.createFile(directory.at("image.png"), bytesOf("first"));
    EXPECT_EQ(contentOf(directory.at("image.png")), "first");
    try {
        environment.createFile(directory.at("image.png"), bytesOf("second"));
        ADD_FAILURE() << "a second file was put over the first";
    } catch (const report::FileFailure& failure) {
        EXPECT_EQ(failure.cause(), report::FailureCause::Exists);
    }
    EXPECT_EQ(contentOf(directory.at("image.png")), "first");
    EXPECT_EQ(directory.entries(), 1U) << "no temporary file is left";
    environment.replaceFile(directory.at("image.png"), bytesOf("third"));
    EXPECT_EQ(contentOf(directory.at("image.png")), "third");
}

#ifndef _WIN32
// A link stays a link: a new file goes to where a dangling link points, and is not put where the
// link's target stands already.
TEST(PlatformFilesTest, ANewFileGoesWhereALinkPoints) {
    const ScratchDirectory directory;
    fs::create_symlink("target.png", directory.at("link.png"));
    PlatformEnvironment environment;
    environment.createFile(directory.at("link.png"), bytesOf("drawn"));
    EXPECT_TRUE(fs::is_symlink(directory.at("link.png")));
    EXPECT_EQ(contentOf(directory.at("target.png")), "drawn");
    EXPECT_THROW(environment.createFile(directory.at("link.png"), bytesOf("again")), report::FileFailure);
    EXPECT_EQ(contentOf(directory.at("target.png")), "drawn");
}

// Links that lead round in a loop are left alone, whether the file is replaced or new.
TEST(PlatformFilesTest, LinksInALoopAreLeftAloneAndTheWriteFails) {
    const ScratchDirectory directory;
    fs::create_symlink("a", directory.at("output.mch"));
    fs::create_symlink("output.mch", directory.at("a"));
    PlatformEnvironment environment;
    for (const bool replace : {true, false}) {
        try {
            if (replace) {
                environment.replaceFile(directory.at("output.mch"), bytesOf("bytes"));
            } else {
                environment.createFile(directory.at("output.mch"), bytesOf("bytes"));
            }
            ADD_FAILURE() << "a write through a loop of links succeeded";
        } catch (const report::FileFailure& failure) {
            EXPECT_EQ(failure.operation(), report::FileOperation::Replace);
            EXPECT_EQ(failure.cause(), report::FailureCause::Other);
            EXPECT_EQ(failure.systemText(), std::strerror(ELOOP));
        }
        EXPECT_EQ(fs::read_symlink(directory.at("output.mch")), "a");
        EXPECT_EQ(fs::read_symlink(directory.at("a")), "output.mch");
        EXPECT_EQ(directory.entries(), 2U) << "no temporary file is left";
    }
}
#endif

}  // namespace
}  // namespace mchpack::platform
