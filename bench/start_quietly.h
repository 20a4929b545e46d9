// Starting a benchmarked command: in a given directory, with its output thrown away.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace mchpack::bench {

// Starts argv[0] with its arguments, `directory` as its working directory and standard output and
// standard error going to /dev/null; gives the child's process id.
inline pid_t startQuietly(const char* directory, char* const* argv) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::chdir(directory) != 0) ::_exit(126);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    return child;
}

}  // namespace mchpack::bench
