// The entry point of mchpack: converts the picture files in the current directory.
#include "run/conversion.h"
#include "run/platform.h"

// Arguments, environment and standard input are not read.
int main() {
    mchpack::run::PlatformEnvironment environment;
    return mchpack::run::convertInDirectory(environment);
}
