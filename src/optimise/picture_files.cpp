// The picture laid out as the converter lays it out, and its listings written as mchunpack writes
// them, in the optimiser's own form.
#include "optimise/picture_files.h"

#include <algorithm>

namespace mchpack::optimise {

output::CombinedFile combinedFileOf(const screen::Picture& picture) {
    // The player/missile stream's first bytes never reach the file.
    pmg::PmgStream stream{};
    std::copy(picture.pmg.begin(), picture.pmg.end(), stream.begin() + output::kPmgFirstByte);
    return output::layOutCombinedFile({picture.registers, stream, picture.program}, picture.bitmap);
}

output::Listings listingsOf(const screen::Picture& picture, std::string_view source) {
    return output::unpackCombinedFile(combinedFileOf(picture), source, kOptimisedForm);
}

}  // namespace mchpack::optimise
