// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A broken invariant ends the run with the input that broke it, as a crash
// does: libFuzzer keeps the input, and the message says which rule failed.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

inline bool IsTrimmedAway(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
