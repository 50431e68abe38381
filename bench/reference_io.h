// reference_io.h - the straightforward reader and writer the level module is
// measured against: one fscanf("%d ") or fprintf("%d ") per number, through
// stdio's own buffering, following the file format and nothing more.
//
// referenceLoad(level, path) returns 0 when the magic matched and every number
// was read, 1 otherwise (the record may then be partly filled). It keeps the
// file open for reading and writing ("rb+") like the editor's reader.
// referenceSave(level, path) sets negative tile numbers to 0, then writes the
// level with fopen("wb+")/fprintf/fclose (no flush to disk); 0 on success.
// writeReferenceText(level, file) writes the level as it is held, negative tiles
// included; the benchmark level generator uses it.
#pragma once

#include "level/level.h"

#include <cstdio>

int referenceLoad(Level* level, const char* path);
int referenceSave(Level* level, const char* path);
int writeReferenceText(const Level& level, FILE* file);
