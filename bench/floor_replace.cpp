// The floor of a conversion that replaces its output safely: reads the four inputs whole, writes
// 30833 bytes to a new file beside output.mch and renames it over, with nothing in between. The
// converter does the same, so that a failed run never leaves output.mch half-written.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "read_inputs.h"

int main() {
    if (!mchpack::bench::readInputs()) return 1;
    static const std::array<unsigned char, 30833> file{};
    std::array<char, 32> temporary{"./.output.mch.XXXXXX"};
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return 1;
    const bool written = ::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
    if (::close(fd) != 0 || !written || std::rename(temporary.data(), "output.mch") != 0) {
        ::unlink(temporary.data());
        return 1;
    }
    return 0;
}
