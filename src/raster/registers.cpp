// Register name lookup, stores into the register image, and the fixed overrides.
#include "raster/registers.h"

#include <string>

#include "run/errors.h"
#include "run/messages.h"

namespace mchpack::raster {

std::int32_t lookupRegister(std::string_view name) {
    for (const RegisterName& row : kRegisterNameTable) {
        if (row.name == name) return static_cast<std::int32_t>(row.address - kChipBase);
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
