// map_round_trip.h - what the TMX and JSON map fuzzers check of every input,
// whichever reader took it.
//
// checkMapInput(name, read, data, size)
//   Reads the bytes with `read` (levelFromTmx or levelFromJson) into a record
//   that starts as sentinelLevel(). What must hold (a failure prints
//   "NAME: ..." and aborts, which libFuzzer reports as a crash):
//   - the result is 0 or 1;
//   - on 1 the record is untouched and a reason is given, at a place that is
//     the whole map, a line (and column) within the input, or a JSON pointer;
//   - on 0 the level is whole (each layer width x height cells, sizes not
//     negative, no path), and it converts to TMX and to JSON, each of which
//     reads back as the same level and writes the same map again.
#pragma once

#include "tools/convert/map_level.h"

#include <cstddef>
#include <cstdint>

typedef int (*MapReader)(const char* text, size_t length, Level* level, MapError* error);

void checkMapInput(const char* name, MapReader read, const uint8_t* data, size_t size);
