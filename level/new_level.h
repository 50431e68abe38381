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
//
// claimNewLevelFile(level, message)
//   For a level that no file has been made for yet (levelFile not known: a new
//   level), before its first save: makes its file, empty, with O_EXCL
//   (durable/free_name.h), so that the save never writes over a file it did
//   not load (a level of an earlier run, say). That is levelPath itself when no
//   file has that name; otherwise the first free of NAME-2.EXT, NAME-3.EXT, ...
//   beside it ("noname-2.txt"),
//   and *message is then "Saved the new level as noname-2.txt: noname.txt
//   exists." for the caller to print once the save succeeds. levelPath and
//   levelFile then name the file made, so later saves of the run go to it.
//   Does nothing for a level with a file (message ""). Returns 0, or 1 with
//   errno set when no file could be made (the save then says why).
#pragma once

#include "level/level.h"

#include <cstdio>
#include <string>

int createNewLevel(Level* level, FILE* in, FILE* out);
int buildDefaultLevel(Level* level, int32_t width, int32_t height);
int claimNewLevelFile(Level* level, std::string* message);
