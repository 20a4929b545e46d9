// mchview's run: a combined picture file, or the converter's inputs in a directory, drawn into a PNG image.
#pragma once

#include <span>
#include <string_view>

#include "platform/environment.h"

namespace mchpack::view {

// The exit statuses of mchview; a conversion in a directory that ends with an unhandled error
// gives the converter's own status for it.
inline constexpr int kStatusDrawn = 0;
inline constexpr int kStatusNotDrawable = 1;  // no picture: the file is refused, or the conversion stopped
inline constexpr int kStatusTrouble = 2;      // a usage or file-system error

// Runs mchview with its arguments, the program's name left out: prints what it has to say and gives
// the exit status.
int runView(std::span<const std::string_view> arguments, platform::Environment& environment);

}  // namespace mchpack::view
