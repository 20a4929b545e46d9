// A file read as a combined picture file: its first bytes, its size and where it departs from one.
#include "unpack/candidate_file.h"

#include <algorithm>
#include <memory>

#include "output/combined_file.h"

namespace mchpack::unpack {

std::optional<CandidateFile> readCandidateFile(platform::Environment& environment, std::string_view name) {
    // Left unfilled, as each read fills what it hands over; spelled out, as not every standard library
    // offers make_unique_for_overwrite yet.
    const std::unique_ptr<char[]> buffer(
        new char[platform::kLargeFileChunk]);  // NOLINT(modernize-avoid-c-arrays,modernize-make-unique)
    CandidateFile read;
    const bool there =
        environment.readFile(name, {buffer.get(), platform::kLargeFileChunk}, [&](std::string_view chunk) {
            const std::size_t room = output::kCombinedFileSize + 1 - read.bytes.size();
            const std::size_t kept = std::min(room, chunk.size());
            read.bytes.insert(read.bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(kept));
            read.size += chunk.size();
            return true;
        });
    if (!there) return std::nullopt;
    read.departures = read.size == output::kCombinedFileSize ? output::checkCombinedFile(read.bytes)
                                                             : std::vector{output::sizeDeparture(read.size)};
    return read;
}

}  // namespace mchpack::unpack
