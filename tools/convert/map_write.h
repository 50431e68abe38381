// map_write.h - what the TMX and JSON writers share: the facts they check and
// state about a level, and the path of the tile sheet as text a map can hold.
#pragma once

#include "level/number_text.h"
#include "tools/convert/map_level.h"

#include <string>

// The tile sheet as a map names it: its path as the map holds it (relative to
// the map) and, when the sheet could be read, its size in pixels, which the
// tileset states as Tiled does (0 x 0: not read).
struct MapSheet {
    std::string source;
    int32_t width, height;
};

// The tile count the tileset declares: as Tiled counts it, the whole 48 x 48
// images of the sheet; without a sheet, the largest tile number the layers
// hold (negative ones count as the 0 that saving writes). Tile numbers beyond
// the count are written and read back as they are.
int32_t mapTileCount(const Level& level, const MapSheet& sheet);

// Every tile number of both layers must fit a gid without flip flags. Returns
// 0, or 1 with a reason naming the first cell that does not.
int mapGidCheck(const Level& level, std::string* reason);

// The path a map's tileset image is written as: the sheet's path relative to
// the directory of the map at outPath (the working directory for "-"). Returns
// 0, or 1 with *reason when the path is not text a map can hold (not UTF-8, or
// a control character in it).
int mapSheetSource(const std::string& sheet, const std::string& outPath, std::string* source,
                   std::string* reason);

// A form of a level (TMX, JSON, rows) written through a block buffer: the
// writers of the forms have this shape, so that one function runs them.
using LevelForm = void (*)(BlockWriter& w, Level* level, const MapSheet& sheet);

// Writes the form to fd, or to *text when fd is -1 (text replaced). Negative
// tile numbers are set to 0 as they are written, as saving does. Returns 0, or 1 with
// *reason when a write failed (errno kept).
int writeLevelForm(int fd, std::string* text, LevelForm form, Level* level, const MapSheet& sheet,
                   std::string* reason);

// The cells of a layer `width` wide as rows of decimal numbers (negative tile
// numbers as 0), numbers' separator between two cells of a row, rowBreak
// between two rows, nothing after the last.
void putMapRows(BlockWriter& w, TileLayer* layer, int32_t width, const NumberText& numbers,
                const char* rowBreak);
