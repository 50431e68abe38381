// new_level.h - the default level for a size typed at the console.
//
// createNewLevel(level, in, out)
//   Writes the prompts "Enter level width: " and "Enter level Height: " to out
//   and reads one decimal integer after each from in. Input that is not a number,
//   and the end of input, give 0 for that value. A negative number, a number
//   outside the 32-bit range, or a size whose layers cannot be allocated is
//   refused with a one-line reason on out and asked for again. Then the record
//   gets the size, the default layers and free marker tables, and levelPath
//   "noname.txt"; the header values are left as they are. Returns 0.
//
// buildDefaultLevel(level, width, height)
//   The layout alone: the three bottom rows of the foreground hold 3, 8, 3; the
//   five background rows from the eighth-last to the fourth-last hold 5 and 10
//   by the parity of the element index. Rows that would lie above row 0 of a
//   level less than 8 high are not placed. Returns 1, leaving the record
//   untouched, when width or height is negative or the layers cannot be
//   allocated (including a width * height that does not fit in 32 bits).
#pragma once

#include "level/level.h"

#include <cstdio>

int createNewLevel(Level* level, FILE* in, FILE* out);
int buildDefaultLevel(Level* level, int32_t width, int32_t height);
