// A file read as a combined picture file, as mchunpack and mchview both take one.
#pragma once

#include <cstdint>
#include <optional>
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

// Reads the file of that name and checks it; nothing when there is no such file. Throws
// report::FileFailure when it is there but cannot be read.
std::optional<CandidateFile> readCandidateFile(platform::Environment& environment, std::string_view name);

}  // namespace mchpack::unpack
