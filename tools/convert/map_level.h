// map_level.h - what a level is as a Tiled map, shared by the TMX and JSON forms.
//
// The layout: an orthogonal map of width x height cells of CELL_SIZE pixels,
// render order right-up (the editor's painting order), one tileset with firstgid
// 1 whose 48 x 48 images are shifted by (0, 16) so that each lies with its
// top-left at its cell's top-left, tile layers "background" then "foreground"
// (gid = tile number), object layers "throwers" and "garbage" with one point
// object per slot carrying int properties "slot" and "kind" (free slots hidden,
// with their stale position), and the header values as int map properties
// "headerA", "headerB", "headerC".
//
// Reading: a format's parser turns the document into a MapData (the map's
// attributes, its tilesets, its layers with their cells decoded and their
// objects' positions checked to be integers) and levelFromMap() turns that into
// a Level, rejecting whatever has no exact meaning in a level. Every rejection
// is a MapError whose place is the parser's name for where it stands (an XML
// line, a JSON pointer), so the user can find it.
//
// Writing: mapTileCount() and mapGidCheck() are the facts both writers need.
#pragma once

#include "level/level.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int MAP_TILE_OFFSET_Y = TILE_SIZE - CELL_SIZE;
// Tiled keeps the top four bits of a gid for flips and rotation, so a map holds
// tile numbers up to this one.
constexpr uint32_t MAP_GID_FLAGS = 0xF0000000u;
constexpr int32_t MAP_MAX_TILE = 0x0FFFFFFF;

struct MapError {
    std::string place; // "line 12", "/layers/1/data", ... or "" for the whole map
    std::string reason;
};

// A place and a reason; returns 1 so that parsers can `return mapFail(...)`.
int mapFail(MapError* error, const std::string& place, const std::string& reason);

struct MapObject {
    std::string place;
    bool fromTemplate; // its properties live in another file
    bool isPoint;
    bool hasSlot, hasKind;
    int64_t slot, kind; // the int properties, when the object has them
    int32_t x, y;
};

enum MapLayerType { MAP_TILE_LAYER, MAP_OBJECT_LAYER, MAP_OTHER_LAYER };

struct MapLayer {
    std::string place;
    std::string name;
    MapLayerType type;
    std::vector<uint32_t> gids; // tile layers: width x height, row by row from the top
    std::vector<MapObject> objects;
};

struct MapTileset {
    std::string place;
    int64_t firstGid;
};

struct MapData {
    std::string orientation;
    bool infinite;
    int64_t width, height;         // cells
    int64_t tileWidth, tileHeight; // pixels per cell
    bool hasHeader[3];
    int64_t header[3]; // headerA, headerB, headerC
    std::string propertiesPlace;
    std::vector<MapTileset> tilesets;
    std::vector<MapLayer> layers;
};

extern const char* const MAP_HEADER_NAMES[3];

// The map's own attributes, checked before any layer is decoded so that the
// decoder can rely on width and height: orthogonal, finite, 32 x 32 pixels a
// cell, a size within the signed 32-bit range. Returns 0, or 1 with *error.
int checkMapAttributes(const MapData& map, const std::string& place, MapError* error);

// Turns a map read by a parser into a level. Returns 0 with *level filled in
// (levelPath left empty), or 1 with *error and *level untouched.
int levelFromMap(const MapData& map, Level* level, MapError* error);

// A map property or object position as read: an integer in the signed 32-bit
// range, or a rejection naming what it is instead. `what` names the value in
// the reason ("x of the object").
int mapInteger(double value, const std::string& what, int32_t* out, std::string* reason);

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
