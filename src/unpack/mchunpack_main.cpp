// The entry point of mchunpack: reads a combined picture file back into its four listings.
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "unpack/unpack_run.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    mchpack::platform::PlatformEnvironment environment;
    // A FIFO, a device or a socket named as a file is refused before any read, never waited on,
    // and never replaced by an output, nor is a file made where a link leads to nothing.
    environment.keepToPlainFiles();
    return mchpack::unpack::runUnpack(arguments, environment);
}
