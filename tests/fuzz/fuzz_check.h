// The one way a fuzz target reports a broken invariant: a message and an abort that libFuzzer saves.
#pragma once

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
