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

}  // namespace

std::optional<std::int32_t> findRegister(std::string_view name) {
    if (name.size() > 7) return std::nullopt;  // longer than any register name
    const std::uint64_t key = packCaselessName(name);
    for (std::size_t row = 0; row < kRegisterCount; ++row) {
        if (kCaselessNames[row] == key) return static_cast<std::int32_t>(kRegisterNameTable[row].address - kChipBase);
    }
    return std::nullopt;
}

std::int32_t lookupRegister(std::string_view name) {
    const std::uint64_t key = packName(name);
    for (std::size_t row = 0; row < kRegisterCount; ++row) {
        if (kPackedNames[row] == key) return static_cast<std::int32_t>(kRegisterNameTable[row].address - kChipBase);
    }
    throw report::HandledStop({std::string(report::kRegisterError), std::string(name)});
}

void storeRegister(RegisterImage& image, std::uint8_t number, std::uint8_t value) {
    if (number <= kLastStoredRegister) image[number] = value;
}

void applyFixedOverrides(RegisterImage& image) {
    for (const FixedOverride& fixed : kFixedOverrides) image[fixed.entry] = fixed.value;
}

}  // namespace mchpack::raster
