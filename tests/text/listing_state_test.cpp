// The counters of a listing pass.
#include "text/listing_state.h"

#include <gtest/gtest.h>

namespace mchpack::text {
namespace {

TEST(CounterTest, AdvanceStopsAtTheLargestValueInsteadOfWrapping) {
    std::int32_t counter = 5;
    advanceCounter(counter, 256);
    EXPECT_EQ(counter, 261);
    counter = 2147483600;
    advanceCounter(counter, 256);
    EXPECT_EQ(counter, 2147483647);
}

}  // namespace
}  // namespace mchpack::text
