// map_tmx.h - a level as a Tiled TMX map (XML), both ways; the layout is in
// map_level.h.
//
// putTmx(w, level, sheetSource)
//   The map through a block buffer (a LevelForm, map_write.h); sheetSource is
//   the tileset image's path as it is to be written (relative to the map), and
//   the level must have passed mapGidCheck.
//
// tmxFromLevel(level, sheetSource, out, reason)
//   Sets *out to the map. Returns 0, or 1 with *reason when the level holds a
//   tile number no gid can carry.
//
// levelFromTmx(text, length, level, error[, notes[, mapPath]])
//   Parses the map with pugixml and converts it (levelFromMap). Returns 0 with
//   *level filled in and, when notes is not null, *notes set to what the map
//   held that the level cannot (mapNoteLines), or 1 with *error, whose place is
//   "line N" of the XML. The map must be one well-formed document of UTF-8
//   text, each attribute named once, each element with one <properties>.
//
//   mapPath is the map's file, beside which an external tileset is read; with
//   none, a map with an external tileset is refused.
//
// levelFromTmxInPlace(text, length, level, error[, notes[, mapPath]])
//   levelFromTmx without a copy of the text: the parser rewrites it in place,
//   and it is of no use afterwards.
//
// tilesetFromTsx(text, length, file, tileset, error)
//   The settings of an external tileset's TSX file into *tileset (firstgid
//   and place untouched). Returns 0, or 1 with *error placed in `file`.
#pragma once

#include "tools/convert/map_write.h"

#include <string>

void putTmx(BlockWriter& w, Level* level, const MapSheet& sheet);
int tmxFromLevel(Level* level, const std::string& sheetSource, std::string* out,
                 std::string* reason);
int tmxFromLevel(Level* level, const MapSheet& sheet, std::string* out, std::string* reason);
int levelFromTmx(const char* text, size_t length, Level* level, MapError* error);
int levelFromTmx(const char* text, size_t length, Level* level, MapError* error,
                 std::vector<MapError>* notes, const char* mapPath = nullptr);
int levelFromTmxInPlace(char* text, size_t length, Level* level, MapError* error,
                        std::vector<MapError>* notes = nullptr, const char* mapPath = nullptr);
int tilesetFromTsx(const char* text, size_t length, const std::string& file, MapTileset* tileset,
                   MapError* error);
