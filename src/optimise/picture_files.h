// A picture as the files of a picture optimiser: the combined picture file that the converter
// would write for it, and the four files it converts from, in the form today's optimiser writes
// them (scan-line labels in hexadecimal).
#pragma once

#include <string_view>

#include "output/combined_file.h"
#include "output/combined_file_reader.h"
#include "screen/screen_model.h"

namespace mchpack::optimise {

inline constexpr output::ListingForm kOptimisedForm{"made by mchopt", true};

// The combined picture file of a picture whose register block has the converter's fixed values.
output::CombinedFile combinedFileOf(const screen::Picture& picture);

// The four files: output.png.rp, output.png.rp.ini, output.png.pmg and output.png.mic. `source`
// names the image in the listings' headers.
output::Listings listingsOf(const screen::Picture& picture, std::string_view source);

}  // namespace mchpack::optimise
