// bench_level.h - the levels the benchmarks run on.
//
// makeBenchLevel(width, height, seed) builds a level record (no file): tile
// numbers 0 to 40 in both layers, about one cell in a thousand negative (-1 to
// -9), header values 7, -1, 12, and all 200 marker slots used, each at a cell of
// the level with kind 1 or 2. The content depends on nothing but the arguments,
// so every run and every machine measures the same level. width and height must
// be at least 1.
#pragma once

#include "level/level.h"

#include <cstdint>

Level makeBenchLevel(int32_t width, int32_t height, uint64_t seed);

// A small, fast generator (splitmix64) with a fixed sequence for a seed; the
// standard library's distributions differ between implementations.
struct BenchRandom {
    uint64_t state;
};
uint64_t nextRandom(BenchRandom* random);
// Uniform in 0 .. bound - 1 (bound >= 1).
uint32_t randomBelow(BenchRandom* random, uint32_t bound);
