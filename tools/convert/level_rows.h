// level_rows.h - the row form of a level: still a level file that the editor
// and loadLevel read (the same tokens in the same order), laid out for people
// and for line-based diffs:
//
//   VORNA
//   headerA headerB headerC
//   width height
//                              (blank)
//   one line per foreground row, top row first
//                              (blank)
//   one line per background row
//                              (blank)
//   one line per thrower slot 0-99: x y kind
//                              (blank)
//   one line per garbage slot: x y kind
//
// Numbers are separated by one blank and every line ends in a line feed;
// negative tile numbers are written as 0, as saving writes them.
#pragma once

#include "level/level.h"
#include "level/number_text.h"
#include "tools/convert/map_write.h"

#include <string>

// A LevelForm (map_write.h); the sheet is not used.
void putLevelRows(BlockWriter& w, Level* level, const MapSheet& sheet);
