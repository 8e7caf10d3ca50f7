#pragma once
// The fuzz targets' one assertion: a property that does not hold ends the run
// with the property's text, so libFuzzer keeps the input that broke it.
#include <cstdio>
#include <cstdlib>

#define CHECK(condition)                                                                   \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "property failed: %s (line %d)\n", #condition, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
