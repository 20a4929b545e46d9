// The entry point of mchxex: makes a picture into an Atari executable.
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "xex/xex_run.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    mchpack::platform::PlatformEnvironment environment;
    return mchpack::xex::runXex(arguments, environment);
}
