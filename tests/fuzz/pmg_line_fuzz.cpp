// Fuzzes decodePmgLine with any fill level and any line bytes.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "pmg/decoder.h"

using namespace mchpack;

// Input: the fill level (4 bytes), then the line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    text::ListingState listing{0, 0};
    std::memcpy(&listing.slotCounter, data, 4);
    if (listing.slotCounter < 0) listing.slotCounter = 0;  // the run never makes it negative
    listing.slotCounter %= 2000;                           // mostly inside the stream, sometimes past it
    const std::string_view line(reinterpret_cast<const char*>(data + 4), size - 4);

    pmg::PmgStream stream{};
    const auto fill = static_cast<std::size_t>(listing.slotCounter);
    for (std::size_t i = 0; i < std::min(fill, stream.size()); ++i) stream[i] = 0xA5;  // what came before
    const pmg::PmgStream before = stream;
    pmg::decodePmgLine(line, listing, stream);

    const auto grown = static_cast<std::size_t>(listing.slotCounter) - fill;
    FUZZ_CHECK(listing.slotCounter >= static_cast<std::int32_t>(fill));
    FUZZ_CHECK(grown <= line.size() || grown == 256);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        // Bytes before the fill level stay; only the appended ones may be set.
        if (i < fill || i >= fill + grown) FUZZ_CHECK(stream[i] == before[i]);
    }
    const std::size_t reserve = line.find(".ds");
    if (grown == 256 && reserve != std::string_view::npos && reserve > 0) {
        for (std::size_t i = fill; i < std::min(fill + grown, stream.size()); ++i) FUZZ_CHECK(stream[i] == 0);
    }
    return 0;
}
