// level_report.h - the one-line verdict on a level file that level-check prints
// and level-render repeats when it cannot render a file.
//
// reportLevelFile(path, level, line) loads the file with the editor's own
// reader (loadLevel) and sets *line to
//   "PATH: ok, W x H, T throwers, G garbage markers"          (loaded)
//   "PATH: not loaded: REASON at line L, column C"            (rejected)
//   "PATH: not loaded: REASON"        (rejected before a byte was read,
//                                      e.g. the file cannot be opened)
// T and G count the used slots (kind other than 0) of each table. Returns
// loadLevel's result: 0 loaded (*level then holds the file), 1 not loaded
// (*level untouched).
//
// reportLevelRead(path, level, line) is the same with readLevel, for tools
// that only read the file: one that may not be written loads too.
#pragma once

#include "level/level.h"

#include <string>

int reportLevelFile(const char* path, Level* level, std::string* line);
int reportLevelRead(const char* path, Level* level, std::string* line);
