// The floors' reading of the four inputs: each read whole into one buffer, nothing done with it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace mchpack::bench {

inline bool readWhole(const char* name, std::array<char, 65536>& buffer) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t got = 0;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
    }
    ::close(fd);
    return got == 0;
}

// Reads output.png.rp, output.png.rp.ini, output.png.pmg and output.png.mic; false if one fails.
inline bool readInputs() {
    static std::array<char, 65536> buffer;
    for (const char* name : {"output.png.rp", "output.png.rp.ini", "output.png.pmg", "output.png.mic"}) {
        if (!readWhole(name, buffer)) return false;
    }
    return true;
}

}  // namespace mchpack::bench
