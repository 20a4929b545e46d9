// mchopt's run: a picture made from an image by the search, written into a directory as the four
// files of a picture optimiser.
#pragma once

#include <atomic>
#include <span>
#include <string_view>

#include "platform/environment.h"

namespace mchpack::opt {

inline constexpr int kStatusDone = 0;
inline constexpr int kStatusTrouble = 2;  // a usage or file-system error

// Set, by a signal handler or by anyone, to end the search: the best picture so far is written and
// the run ends as done.
std::atomic<bool>& stopRequested();

// Runs mchopt with its arguments, the program's name left out: prints what it has to say and gives
// the exit status.
int runOpt(std::span<const std::string_view> arguments, platform::Environment& environment);

}  // namespace mchpack::opt
