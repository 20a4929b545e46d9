// A file read as a combined picture file, as mchunpack and mchview both take one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "output/combined_file_reader.h"
#include "platform/environment.h"

namespace mchpack::unpack {

struct CandidateFile {
    std::vector<std::uint8_t> bytes;            // its first bytes: as many as a combined picture file has, and one more
    std::size_t size = 0;                       // its whole size, however large
    std::vector<output::Departure> departures;  // none when the converter can rebuild it
};

// Reads the file of that name and checks it. Throws report::FileFailure when it cannot be read.
CandidateFile readCandidateFile(platform::Environment& environment, std::string_view name);

}  // namespace mchpack::unpack
