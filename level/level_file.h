// level_file.h - reading and writing level files.
//
// A level file is ASCII text: the magic word "VORNA", then whitespace-separated
// decimal integers in a fixed order (three header values, width, height, the
// foreground and background layers, then the thrower and garbage tables slot by
// slot as x, y, kind). saveLevel writes the canonical form: one line, every
// token followed by exactly one blank, nothing else.
//
// loadLevel(level, path, error)
//   Returns 0 when the file loaded: every field of *level then holds what the
//   file holds and levelPath is a copy of path. Returns 1 when it did not: the
//   record is untouched, nothing stays allocated, and *error (if not null) says
//   why and where the reader stopped. A file is rejected when it cannot be opened
//   for reading and writing, is not a regular file, does not begin with the whole
//   word VORNA, ends early, holds something other than a number where one is
//   expected, holds a number outside the signed 32-bit range, a negative size, or
//   a size whose layers could not fit in a file of its length, or when the memory
//   for its layers cannot be had (never an exception). Anything after the last
//   garbage value is ignored. Memory used: the two layers plus one fixed-size
//   read buffer. A layer's memory is taken as its numbers arrive, 4 MiB ahead of
//   them, and a number takes at least two bytes of the file and four of memory:
//   a header that claims more than the file holds costs at most that step
//   beyond twice the bytes actually read (four times, for a moment, on a file
//   system whose allocated blocks say less than the file holds).
//
// saveLevel(level, path, reason)
//   Sets every negative tile number of both layers to 0, then replaces the file
//   at path (or the file a symbolic link there names) atomically: a temporary
//   file in the same directory is written, flushed to disk and renamed over the
//   target, keeping the target's permission bits. Returns 0 on success. Returns 1
//   on any failure, with the old file left exactly as it was, no temporary file
//   left behind and *reason (if not null) set to a one-line explanation.
#pragma once

#include "level/level.h"

#include <cstdint>
#include <string>

// Positions are 64-bit: a big level's one-line file runs past 2 GiB.
struct LoadError {
    int64_t line;   // 1-based line where the reader stopped; 0 when no byte was read
    int64_t column; // 1-based byte column on that line; 0 when line is 0
    std::string reason;
};

int loadLevel(Level* level, const char* path, LoadError* error);
int saveLevel(Level* level, const char* path, std::string* reason);
