// mchxex's run: a picture of one frame or two, from combined picture files or converted in
// directories, made into an Atari executable that shows it.
#pragma once

#include <span>
#include <string_view>

#include "platform/environment.h"

namespace mchpack::xex {

// The exit statuses of mchxex; a conversion in a directory that ends with an unhandled error gives
// the converter's own status for it.
inline constexpr int kStatusWritten = 0;
inline constexpr int kStatusNoExecutable = 1;  // no picture, or one that does not fit the machine
inline constexpr int kStatusTrouble = 2;       // a usage or file-system error

// Runs mchxex with its arguments, the program's name left out: prints what it has to say and gives
// the exit status.
int runXex(std::span<const std::string_view> arguments, platform::Environment& environment);

}  // namespace mchpack::xex
