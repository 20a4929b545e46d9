// Register name lookup, stores into the register image, and the fixed overrides.
#include "raster/registers.h"

#include <algorithm>
#include <bit>
#include <string>

#include "report/errors.h"
#include "report/messages.h"

namespace mchpack::raster {

namespace {

// A register's packed name beside its number, for a search by name.
struct NamedRegister {
    std::uint64_t key;
    std::uint8_t number;
};

// The table's rows sorted by packed name, so that a name is found by a binary search.
constexpr std::array<NamedRegister, kRegisterCount> kRegistersByName = [] {
    std::array<NamedRegister, kRegisterCount> rows{};
    for (std::size_t row = 0; row < kRegisterCount; ++row) {
        rows[row] = {packName(kRegisterNameTable[row].name), static_cast<std::uint8_t>(row)};
    }
    std::ranges::sort(rows, {}, &NamedRegister::key);
    return rows;
}();

}  // namespace

std::optional<std::uint8_t> findRegister(std::uint64_t packedName) {
    // A binary search: each step halves the rows that the name can be in, from 32 to 1.
    static_assert(std::has_single_bit(kRegistersByName.size()), "the halving steps cover the rows exactly");
    std::size_t first = 0;
    for (std::size_t half = kRegistersByName.size() / 2; half != 0; half /= 2) {
        if (kRegistersByName[first + half - 1].key < packedName) first += half;
    }
    if (kRegistersByName[first].key != packedName) return std::nullopt;
    return kRegistersByName[first].number;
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
