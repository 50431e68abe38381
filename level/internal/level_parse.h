// level_parse.h - the reader of level files behind loadLevel and readLevelIgnoringJournal
// (level_open.cpp is the one caller; level_read.cpp holds it).
//
// parseLevelFile(fd, st, out, reason, offset)
//   Reads the regular file open at fd, from where it stands, into *out, field
//   by field in file order; st is the file's fstat, whose size and allocated
//   blocks bound the memory a layer may take. Returns 0 with *offset where
//   something other than whitespace follows the last garbage value (-1 when
//   nothing does), or 1 with *reason set and *offset where the reader stopped
//   (-1 when nothing was read). Allocation failures may throw bad_alloc or
//   length_error: the caller catches them.
#pragma once

#include "level/level.h"

#include <string>
#include <sys/stat.h>

int parseLevelFile(int fd, const struct stat& st, Level* out, std::string* reason,
                   long long* offset);
