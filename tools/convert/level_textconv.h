// level_textconv.h - level-convert --to textconv: what git shows of a file in a
// diff, for any file at all.
//
// git runs a textconv command on both sides of every diff and stops the whole
// log or show when it fails, so this form never fails on what IN holds:
//   - a level file (as the editor loads it) becomes its row form (level_rows.h);
//   - anything else, a map, a broken level, a note, any bytes, and a level with
//     data after its last garbage value (which the editor drops), is written
//     unchanged after one line that says why it is not shown as rows:
//       "level-convert: not a level file (REASON at line L, column C); the
//        file follows as it is"
//     Nothing is expanded or decoded: a compressed map costs its own size. The
//     line never holds IN's name, which git makes up for each side.
//   - a file with a pending journal of an interrupted save (it may be torn,
//     and parse all the same) is never shown as rows, but unchanged after:
//       "level-convert: not shown as a level (an interrupted save of this file
//        is kept in JOURNAL; open it in the editor first); the file follows as
//        it is"
//   - what is not a regular file is not opened for reading (a FIFO never
//     blocks): the line alone says so.
// Memory: the level reader's for a level file, a fixed buffer otherwise.
//
// levelTextconv(inPath, outPath, reason) writes that to outPath ("-" standard
// output) through writeConvertOutput. Returns 0, or 1 with *reason set when the
// output could not be written (or is the input).
#pragma once

#include <string>

int levelTextconv(const char* inPath, const char* outPath, std::string* reason);
