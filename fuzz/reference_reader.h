// reference_reader.h - a second, deliberately plain reading of level bytes.
//
// The fuzzer compares loadLevel against this reader on every input. It works on
// the bytes in memory, one byte at a time, with none of the buffering of the
// real reader, so the two share no code that could hide a common mistake:
//   the first token must be exactly "VORNA"; every later value is one "%d "
//   conversion (whitespace, an optional sign, at least one digit) that must fit
//   in 32 bits; width and height may not be negative and width * height may not
//   exceed size / 4; the 605 + 2 * width * height values must all be there, and
//   whatever follows them is ignored.
//
// referenceRead(data, size, out) returns 0 and fills *out (all but levelPath)
// when the bytes are a level file, 1 when they are not.
#pragma once

#include "level/level.h"

#include <cstddef>
#include <cstdint>

int referenceRead(const uint8_t* data, size_t size, Level* out);
