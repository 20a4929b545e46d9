// Present memory: holds a value-initialised object, and on Linux is resident from the start.
#include "platform/present_memory.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace mchpack::platform {
namespace {

// Larger than a page many times over and not a whole number of pages.
struct Working {
    std::array<std::uint8_t, 46'001> bytes;
};

TEST(PresentMemoryTest, HoldsAZeroedObjectThatCanBeWrittenThroughout) {
    for (int round = 0; round < 3; ++round) {  // given back and taken again
        const PresentPointer<Working> working = makePresent<Working>();
        ASSERT_NE(working, nullptr);
        EXPECT_TRUE(std::all_of(working->bytes.begin(), working->bytes.end(), [](std::uint8_t b) { return b == 0; }));
        working->bytes.fill(0xA5);
        EXPECT_EQ(working->bytes.back(), 0xA5);
    }
}

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// Whether the kernel can make a range present on request (Linux 5.14 and later).
bool kernelPopulates() {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* probe = std::aligned_alloc(page, page);
    if (probe == nullptr) return false;
    const bool populates = ::madvise(probe, page, MADV_POPULATE_WRITE) == 0;
    std::free(probe);
    return populates;
}

TEST(PresentMemoryTest, EveryPageIsResidentBeforeItIsTouched) {
    if (!kernelPopulates()) GTEST_SKIP() << "this kernel makes pages present only at first touch";
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t size = sizeof(Working);
    void* memory = allocatePresentMemory(size);
    std::vector<unsigned char> resident((size + page - 1) / page);
    ASSERT_EQ(::mincore(memory, size, resident.data()), 0);
    for (std::size_t i = 0; i < resident.size(); ++i) EXPECT_EQ(resident[i] & 1, 1) << "page " << i;
    freePresentMemory(memory, size);
}
#endif

}  // namespace
}  // namespace mchpack::platform
