// The machine's own calls that a run may make without a file: the preparing of memory.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <span>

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

}  // namespace
}  // namespace mchpack::platform
