// Where the values of a picture came from: the loads in the raster listings whose values the combined
// file holds, found by interpreting the listings again as the conversion does, line by line.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "raster/interpreter.h"
#include "raster/registers.h"

namespace mchpack::raster {

// The two raster listings, in the order the conversion reads them.
enum class Listing : std::uint8_t { Raster, Init };

// One load (`lda`, `ldx` or `ldy` with "#") that was carried out: where the characters read as its
// operand stand in its listing, and how many stores carried its value on into a register.
struct Load {
    Listing listing = Listing::Raster;
    std::size_t operandAt = 0;
    std::size_t operandSize = 0;
    std::size_t stores = 0;
};

// An index into ValueOrigins::loads, or kNoLoad.
using LoadIndex = std::int32_t;
inline constexpr LoadIndex kNoLoad = -1;

struct ValueOrigins {
    std::vector<Load> loads;
    // For each load slot that the table holds, the load that it records; kNoLoad elsewhere.
    std::array<std::array<LoadIndex, kSlotsPerLine>, kScanLines> slotLoads{};
    // For each entry of the register block, the load whose value it holds; kNoLoad where none gave
    // it (a register never stored, or one that the converter always sets).
    std::array<LoadIndex, kRegisterCount> registerLoads{};
};

// Traces the loads of the two raster listings, as the conversion interprets them; throws as the
// conversion does where it stops.
ValueOrigins traceValueOrigins(std::string_view rasterListing, std::string_view initListing);

// The number of the line (from 1) that the byte at `at` of a listing stands in, as the conversion
// splits lines: at LF, CR LF and a lone CR.
std::size_t lineNumberAt(std::string_view listing, std::size_t at);

// The line of a listing that holds the byte at `at`, without its line end.
std::string_view lineAt(std::string_view listing, std::size_t at);

}  // namespace mchpack::raster
