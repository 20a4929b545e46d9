// mchunpack's run: a combined picture file back into the four files that mchpack rebuilds it from.
#pragma once

#include <span>
#include <string_view>

#include "platform/environment.h"

namespace mchpack::unpack {

// The exit statuses of mchunpack.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusRefused = 1;  // the file is not one that mchpack can rebuild
inline constexpr int kStatusTrouble = 2;  // a usage or file-system error

// Runs mchunpack with its arguments, the program's name left out: prints what it has to say and
// gives the exit status.
int runUnpack(std::span<const std::string_view> arguments, platform::Environment& environment);

}  // namespace mchpack::unpack
