// map_json.h - a level as a Tiled JSON map, both ways; the layout is in
// map_level.h.
//
// putJson(w, level, sheetSource)
//   The map through a block buffer (a LevelForm, map_write.h); the level must
//   have passed mapGidCheck.
//
// jsonFromLevel(level, sheetSource, out, reason)
//   Sets *out to the map. Returns 0, or 1 with *reason when the level holds a
//   tile number no gid can carry.
//
// levelFromJson(text, length, level, error[, notes[, mapPath]])
//   Parses the map with nlohmann-json and converts it (levelFromMap). Returns 0
//   with *level filled in (and *notes, when not null, as levelFromTmx sets
//   them), or 1 with *error, whose place is a JSON pointer
//   ("/layers/2/objects/0/x"), or "line L, column C" for a syntax error; the
//   reason names the object or layer as Tiled shows it. mapPath is the map's
//   file, beside which an external tileset is read; with none, a map with an
//   external tileset is refused.
//
// tilesetFromJson(text, length, file, tileset, error)
//   The settings of an external tileset's JSON file into *tileset (firstgid
//   and place untouched). Returns 0, or 1 with *error placed in `file`.
#pragma once

#include "tools/convert/map_write.h"

#include <string>

void putJson(BlockWriter& w, Level* level, const MapSheet& sheet);
int jsonFromLevel(Level* level, const std::string& sheetSource, std::string* out,
                  std::string* reason);
int jsonFromLevel(Level* level, const MapSheet& sheet, std::string* out, std::string* reason);
int levelFromJson(const char* text, size_t length, Level* level, MapError* error);
int levelFromJson(const char* text, size_t length, Level* level, MapError* error,
                  std::vector<MapError>* notes, const char* mapPath = nullptr);
int tilesetFromJson(const char* text, size_t length, const std::string& file, MapTileset* tileset,
                    MapError* error);
