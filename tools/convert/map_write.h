// map_write.h - what the TMX and JSON writers share: the facts they check and
// state about a level, and the path of the tile sheet as text a map can hold.
#pragma once

#include "tools/convert/map_level.h"

#include <string>

// The tile count the tileset must declare: the largest tile number the layers
// hold (negative ones count as the 0 that saving writes).
int32_t mapTileCount(const Level& level);

// Every tile number of both layers must fit a gid without flip flags. Returns
// 0, or 1 with a reason naming the first cell that does not.
int mapGidCheck(const Level& level, std::string* reason);

// The path a map's tileset image is written as: the sheet's path relative to
// the directory of the map at outPath (the working directory for "-"). Returns
// 0, or 1 with *reason when the path is not text a map can hold (not UTF-8, or
// a control character in it).
int mapSheetSource(const std::string& sheet, const std::string& outPath, std::string* source,
                   std::string* reason);

// The cells of a layer as rows of decimal numbers (negative tile numbers as
// the 0 that saving writes), separator between two cells of a row, rowBreak
// between two rows.
void appendMapRows(std::string* out, const Level& level, const TileLayer& layer,
                   const char* separator, const char* rowBreak);
