// The one way a fuzz target reports a broken invariant: a message and an abort that libFuzzer saves;
// and how a target picks the inputs that get its costliest checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                             \
    do {                                                                                                  \
        if (!(condition)) {                                                                               \
            static_cast<void>(                                                                            \
                std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition)); \
            std::abort();                                                                                 \
        }                                                                                                 \
    } while (false)

namespace mchpack::fuzz {

// FNV-1a of an input: a target checks at length the inputs whose hash a sample size divides, so
// that an input found wanting is checked so again when it is replayed.
inline std::uint32_t hashOf(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261U;
    for (std::size_t at = 0; at < size; ++at) hash = (hash ^ data[at]) * 16777619U;
    return hash;
}

}  // namespace mchpack::fuzz
