// Register name lookup, stores into the register image, and the fixed overrides.
#include "raster/registers.h"

#include <string>

#include "report/errors.h"
#include "report/messages.h"

namespace mchpack::raster {

namespace {

// The packed names of the table's rows, in row order.
constexpr std::array<std::uint64_t, kRegisterCount> kPackedNames = [] {
    std::array<std::uint64_t, kRegisterCount> keys{};
    for (std::size_t row = 0; row < kRegisterCount; ++row) keys[row] = packName(kRegisterNameTable[row].name);
    return keys;
}();

// The caseless keys of the table's rows, in row order.
constexpr std::array<std::uint64_t, kRegisterCount> kCaselessNames = [] {
    std::array<std::uint64_t, kRegisterCount> keys{};
    for (std::size_t row = 0; row < kRegisterCount; ++row) keys[row] = packCaselessName(kRegisterNameTable[row].name);
    return keys;
}();

// A name is found by one look into a table of buckets: a multiplier, found at compile time, sends
// each row's caseless key to a bucket of its own, so a key can only be the row of its bucket.
constexpr int kBucketBits = 7;
constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;
constexpr std::uint8_t kNoRow = 0xFF;

constexpr std::size_t bucketOf(std::uint64_t key, std::uint64_t multiplier) {
    return static_cast<std::size_t>((key * multiplier) >> (64 - kBucketBits));
}

constexpr std::uint64_t kBucketMultiplier = [] {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (;;) {
        // splitmix64: a well-mixed odd candidate each time round.
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t candidate = state;
        candidate = (candidate ^ (candidate >> 30)) * 0xBF58476D1CE4E5B9ULL;
        candidate = (candidate ^ (candidate >> 27)) * 0x94D049BB133111EBULL;
        candidate = (candidate ^ (candidate >> 31)) | 1;
        std::array<bool, kBuckets> taken{};
        bool distinct = true;
        for (std::uint64_t key : kCaselessNames) {
            const std::size_t bucket = bucketOf(key, candidate);
            distinct = distinct && !taken[bucket];
            taken[bucket] = true;
        }
        if (distinct) return candidate;
    }
}();

constexpr std::array<std::uint8_t, kBuckets> kBucketRows = [] {
    std::array<std::uint8_t, kBuckets> rows{};
    rows.fill(kNoRow);
    for (std::size_t row = 0; row < kRegisterCount; ++row) {
        rows[bucketOf(kCaselessNames[row], kBucketMultiplier)] = static_cast<std::uint8_t>(row);
    }
    return rows;
}();

constexpr bool everyRowHasItsBucket() {
    for (std::size_t row = 0; row < kRegisterCount; ++row) {
        if (kBucketRows[bucketOf(kCaselessNames[row], kBucketMultiplier)] != static_cast<std::uint8_t>(row)) {
            return false;
        }
    }
    return true;
}
static_assert(everyRowHasItsBucket(), "no two register names share a bucket");

// The only row whose name the key can be, or kNoRow.
std::uint8_t candidateRow(std::uint64_t caselessKey) {
    return kBucketRows[bucketOf(caselessKey, kBucketMultiplier)];
}

std::int32_t numberOf(std::uint8_t row) {
    return static_cast<std::int32_t>(kRegisterNameTable[static_cast<std::size_t>(row)].address - kChipBase);
}

}  // namespace

std::optional<std::int32_t> findRegister(std::string_view name) {
    if (name.size() > 7) return std::nullopt;  // longer than any register name
    const std::uint64_t key = packCaselessName(name);
    const std::uint8_t row = candidateRow(key);
    if (row == kNoRow || kCaselessNames[static_cast<std::size_t>(row)] != key) return std::nullopt;
    return numberOf(row);
}

std::int32_t lookupRegister(std::string_view name) {
    const std::uint64_t key = packName(name);
    // A name equal to a row's has that row's caseless key, so its bucket holds the row.
    const std::uint8_t row = candidateRow(packCaselessName(name));
    if (row != kNoRow && kPackedNames[static_cast<std::size_t>(row)] == key) return numberOf(row);
    throw report::HandledStop({std::string(report::kRegisterError), std::string(name)});
}

void storeRegister(RegisterImage& image, std::uint8_t number, std::uint8_t value) {
    if (number <= kLastStoredRegister) image[number] = value;
}

void applyFixedOverrides(RegisterImage& image) {
    for (const FixedOverride& fixed : kFixedOverrides) image[fixed.entry] = fixed.value;
}

}  // namespace mchpack::raster
