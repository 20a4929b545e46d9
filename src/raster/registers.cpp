// Register name lookup, stores into the register image, and the fixed overrides.
#include "raster/registers.h"

#include <string>

#include "report/errors.h"
#include "report/messages.h"

namespace mchpack::raster {

namespace {

// A register's packed name beside its number, in a hash table of kBuckets buckets: a name's bucket
// is the top bits of its key times 2^64 divided by the golden ratio (Fibonacci hashing), and a name
// that finds its bucket taken goes on to the next one, round the table. Against a search through
// the table row by row, a real-size conversion takes 791 K instructions instead of 837 K (a binary
// search over the sorted keys took more than that) and 0.1 % less time, under the 2 % that would keep
// it for its own sake: it stays for the guard of at most 800 K instructions a conversion.
constexpr std::uint8_t kNoRegister = 0xFF;  // the number in a bucket that holds no register

struct NamedRegister {
    std::uint64_t key = 0;
    std::uint8_t number = kNoRegister;
};

constexpr std::size_t kBucketBits = 6;
constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;
static_assert(kBuckets >= 2 * kRegisterCount, "at least half the buckets stay empty, so every search ends");

constexpr std::size_t bucketOf(std::uint64_t key) {
    constexpr std::uint64_t kGoldenMultiplier = 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>((key * kGoldenMultiplier) >> (64 - kBucketBits));
}

constexpr std::array<NamedRegister, kBuckets> kRegistersByName = [] {
    std::array<NamedRegister, kBuckets> buckets{};
    for (std::size_t row = 0; row < kRegisterCount; ++row) {
        const std::uint64_t key = packName(kRegisterNameTable[row].name);
        std::size_t at = bucketOf(key);
        while (buckets[at].number != kNoRegister) at = (at + 1) % kBuckets;
        buckets[at] = {key, static_cast<std::uint8_t>(row)};
    }
    return buckets;
}();

}  // namespace

std::optional<std::uint8_t> findRegister(std::uint64_t packedName) {
    for (std::size_t at = bucketOf(packedName);; at = (at + 1) % kBuckets) {
        const NamedRegister& bucket = kRegistersByName[at];
        if (bucket.number == kNoRegister) return std::nullopt;
        if (bucket.key == packedName) return bucket.number;
    }
}

void reportUnknownRegister(std::string_view name) {
    throw report::HandledStop({std::string(report::kRegisterError), std::string(name)});
}

std::int32_t lookupRegister(std::string_view name) {
    const std::optional<std::uint8_t> number = findRegister(packName(name));
    if (!number) reportUnknownRegister(name);
    return *number;
}

void storeRegister(RegisterImage& image, std::uint8_t number, std::uint8_t value) {
    if (number <= kLastStoredRegister) image[number] = value;
}

void applyFixedOverrides(RegisterImage& image) {
    for (const FixedOverride& fixed : kFixedOverrides) image[fixed.entry] = fixed.value;
}

}  // namespace mchpack::raster
