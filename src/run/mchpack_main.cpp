// The entry point of mchpack: converts the picture files in the current directory.
#include "platform/platform.h"
#include "run/conversion.h"

// Arguments, environment and standard input are not read.
int main() {
    mchpack::platform::PlatformEnvironment environment;
    return mchpack::run::convertInDirectory(environment);
}
