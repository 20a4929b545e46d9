// The combined picture file read back: what keeps a file from being rebuilt, and the four listings
// from which the converter rebuilds it byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/combined_file.h"

namespace mchpack::output {

// One way in which a file departs from what the converter can write. Where many bytes of one
// table or many slots depart the same way, one departure stands for all of them: `offset`,
// `expected` and `found` are those of the first, and `count` of `total` depart.
struct Departure {
    std::string block;  // the block of the layout, by name ("COLBAK table", "raster block", ...)
    std::size_t offset;
    std::string expected;
    std::string found;
    std::size_t count = 1;
    std::size_t total = 1;
    std::string_view unit;  // what `count` counts: "bytes", "records", "slots"

    friend bool operator==(const Departure&, const Departure&) = default;
};

// The departure of a file of `size` bytes when that is not the size of a combined picture file.
Departure sizeDeparture(std::size_t size);

// Every departure of `file` from the files that the converter writes, in file order; none when the
// converter can rebuild it. A file of the wrong size gives that one departure only.
std::vector<Departure> checkCombinedFile(std::span<const std::uint8_t> file);

// The report of the departures, one line each, grouped under the name of their block.
std::vector<std::string> describeDepartures(const std::vector<Departure>& departures);

// The converter's four inputs, as their files hold them.
struct Listings {
    std::string raster;  // output.png.rp
    std::string init;    // output.png.rp.ini
    std::string pmg;     // output.png.pmg
    std::string bitmap;  // output.png.mic, 9600 bytes
};

// The 9600 used bytes of the bitmap, scan line by scan line, as the cells of `file` hold them.
std::string bitmapOf(std::span<const std::uint8_t> file);
void copyBitmap(std::span<const std::uint8_t> file, std::span<std::uint8_t, kBitmapUsedBytes> bitmap);

// How the listings are written: who made them, as their headers say ("unpacked by mchunpack"), and
// whether the scan-line labels count in decimal (line0 ... line239) or in hexadecimal (line0 ...
// lineEF), as today's optimiser writes them.
struct ListingForm {
    std::string_view madeBy;
    bool hexadecimalLabels = false;
};
inline constexpr ListingForm kUnpackedForm{"unpacked by mchunpack", false};

// The listings from which the converter rebuilds `file`, which `checkCombinedFile` must have found
// without departure. `source` names the file in the listings' headers.
Listings unpackCombinedFile(std::span<const std::uint8_t> file, std::string_view source,
                            const ListingForm& form = kUnpackedForm);

}  // namespace mchpack::output
