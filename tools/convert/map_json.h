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
// levelFromJson(text, length, level, error[, notes])
//   Parses the map with nlohmann-json and converts it (levelFromMap). Returns 0
//   with *level filled in (and *notes, when not null, as levelFromTmx sets
//   them), or 1 with *error, whose place is a JSON pointer
//   ("/layers/2/objects/0/x"), or "line L, column C" for a syntax error.
#pragma once

#include "tools/convert/map_write.h"

#include <string>

void putJson(BlockWriter& w, Level* level, const std::string& sheetSource);
int jsonFromLevel(Level* level, const std::string& sheetSource, std::string* out,
                  std::string* reason);
int levelFromJson(const char* text, size_t length, Level* level, MapError* error);
int levelFromJson(const char* text, size_t length, Level* level, MapError* error,
                  std::vector<MapError>* notes);
