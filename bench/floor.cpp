// The floor of a conversion: reads the four inputs whole and writes 30833 bytes to output.mch,
// with nothing in between. The benchmark compares the converter with it.
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "read_inputs.h"

int main() {
    if (!mchpack::bench::readInputs()) return 1;
    static const std::array<unsigned char, 30833> file{};
    const int fd = ::open("output.mch", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    const bool written = ::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
    return (::close(fd) == 0 && written) ? 0 : 1;
}
