// Register name lookup, stores into the register image, and the fixed overrides.
#include "raster/registers.h"

#include <string>

#include "run/errors.h"
#include "run/messages.h"

namespace mchpack::raster {

namespace {

// The packed names of the table's rows, in row order.
constexpr std::array<std::uint64_t, kRegisterCount> kPackedNames = [] {
    std::array<std::uint64_t, kRegisterCount> keys{};
    for (std::size_t row = 0; row < kRegisterCount; ++row) keys[row] = packName(kRegisterNameTable[row].name);
    return keys;
}();

// Clearing bit 5 of every name byte upper-cases letters and moves digits to 0x10-0x19, where no
// letter or digit lands; the length byte on top is kept. For names of letters and digits, equal
// masked keys therefore mean equal upper-cased names.
constexpr std::uint64_t kNameMask = 0xFFDFDFDFDFDFDFDFULL;

constexpr std::array<std::uint64_t, kRegisterCount> kMaskedNames = [] {
    std::array<std::uint64_t, kRegisterCount> keys{};
    for (std::size_t row = 0; row < kRegisterCount; ++row) keys[row] = kPackedNames[row] & kNameMask;
    return keys;
}();

}  // namespace

std::optional<std::int32_t> findRegister(std::string_view name) {
    const std::uint64_t key = packName(name);
    if (key == ~std::uint64_t{0}) return std::nullopt;
    const std::uint64_t masked = key & kNameMask;
    for (std::size_t row = 0; row < kRegisterCount; ++row) {
        if (kMaskedNames[row] == masked) return static_cast<std::int32_t>(kRegisterNameTable[row].address - kChipBase);
    }
    return std::nullopt;
}

std::int32_t lookupRegister(std::string_view name) {
    const std::uint64_t key = packName(name);
    for (std::size_t row = 0; row < kRegisterCount; ++row) {
        if (kPackedNames[row] == key) return static_cast<std::int32_t>(kRegisterNameTable[row].address - kChipBase);
    }
    throw run::HandledStop({std::string(run::kRegisterError), std::string(name)});
}

void storeRegister(RegisterImage& image, std::uint8_t number, std::uint8_t value) {
    if (number <= kLastStoredRegister) image[number] = value;
}

void applyFixedOverrides(RegisterImage& image) {
    for (const FixedOverride& fixed : kFixedOverrides) image[fixed.entry] = fixed.value;
}

}  // namespace mchpack::raster
