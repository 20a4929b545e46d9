// The entry point of mchopt: makes a picture for the machine from an image.
#include <csignal>
#include <string_view>
#include <vector>

#include "opt/opt_run.h"
#include "platform/platform.h"

namespace {

extern "C" void requestStop(int /*signal*/) {
    mchpack::opt::stopRequested().store(true);  // lock-free, as a handler may touch
}

}  // namespace

int main(int argc, char** argv) {
    static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the flag");
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    mchpack::platform::PlatformEnvironment environment;
    // A FIFO, a device or a socket named as a file is refused before any read, never waited on,
    // and never replaced by an output, nor is a file made where a link leads to nothing.
    environment.keepToPlainFiles();
    static_cast<void>(std::signal(SIGINT, requestStop));
    static_cast<void>(std::signal(SIGTERM, requestStop));
    return mchpack::opt::runOpt(arguments, environment);
}
