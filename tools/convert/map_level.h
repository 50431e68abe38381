// map_level.h - what a level is as a Tiled map, shared by the TMX and JSON forms.
//
// The layout: an orthogonal map of width x height cells of CELL_SIZE pixels,
// render order right-up (the editor's painting order), one tileset with firstgid
// 1 whose 48 x 48 images are shifted by (0, 16) so that each lies with its
// top-left at its cell's top-left, the tile layers in map order (tile_layers.h:
// "background" then "foreground", gid = tile number), object layers "throwers"
// and "garbage" with one point object per slot carrying int properties "slot"
// and "kind" (free slots hidden, with their stale position), and the header
// values as int map properties "headerA", "headerB", "headerC".
//
// Reading: a format's parser turns the document into a MapData (the map's
// attributes, its tilesets, its layers with their cells decoded and their
// objects' positions checked to be integers) and levelFromMap() turns that into
// a Level, rejecting whatever has no exact meaning in a level. Every rejection
// is a MapError whose place is the parser's name for where it stands (an XML
// line, a JSON pointer), so the user can find it.
//
// Markers as a designer edits them in Tiled: a visible object is a used
// marker, a hidden object of kind 0 (or without a kind) is the stored data of
// a free slot, kept only so that a level's free slots round-trip. A visible
// object takes its `slot` unless another visible object earlier in the layer
// holds it; one without a slot, or whose slot is taken (a Ctrl+D copy), takes
// the lowest slot no visible object holds, replacing a hidden object's data
// there. A visible object without a kind is kind 1, as a left click adds.
// Refused: more than MARKER_SLOTS visible objects, a visible object of kind 0
// and a hidden one of another kind (what Tiled shows must be what the level
// holds), and two hidden objects for one slot.
//
// Writing: map_write.h holds what both writers share.
#pragma once

#include "level/level.h"
#include "level/tile_layers.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int MAP_TILE_OFFSET_Y = TILE_SIZE - CELL_SIZE;
// Tiled keeps the top four bits of a gid for flips and rotation, so a map holds
// tile numbers up to this one.
constexpr uint32_t MAP_GID_FLAGS = 0xF0000000u;
constexpr int32_t MAP_MAX_TILE = 0x0FFFFFFF;

// At most this many bytes of a value read from a map are quoted in a message.
constexpr size_t MAP_SHOWN_BYTES = 40;

struct MapError {
    std::string place; // "line 12", "/layers/1/data", ... or "" for the whole map
    std::string reason;
};

// A place and a reason; returns 1 so that parsers can `return mapFail(...)`.
int mapFail(MapError* error, const std::string& place, const std::string& reason);

struct MapObject {
    std::string place;
    std::string label; // "object 7 'spawn' in throwers", for messages
    bool visible;
    bool fromTemplate; // its properties live in another file
    bool isPoint;
    bool hasSlot, hasKind;
    int64_t slot, kind; // the int properties, when the object has them
    int32_t x, y;
};

enum MapLayerType { MAP_TILE_LAYER, MAP_OBJECT_LAYER, MAP_GROUP_LAYER, MAP_OTHER_LAYER };

struct MapLayer {
    std::string place;
    std::string name;
    MapLayerType type;
    int64_t width, height;   // a tile layer's own size, as its element or object gives it
    double offsetX, offsetY; // Tiled's layer Offset, in pixels
    // Tile layers: width x height gids, row by row from the top, each gid's 32
    // bits as they are (flip flags included) in the level's element type, so
    // that a layer decoded once becomes the level's layer without a copy.
    TileLayer gids;
    std::vector<MapObject> objects;
};

// A tileset as the map holds it, or as its external file does (source set):
// the settings that decide where Tiled draws each tile image.
struct MapTileset {
    std::string place;
    int64_t firstGid;
    std::string source; // an external tileset's file, as the map names it
    int64_t tileWidth, tileHeight, columns, spacing, margin;
    int64_t offsetX, offsetY; // the Drawing Offset (<tileoffset>)
    bool hasImage;            // one sheet image, not a collection of images
    std::string trans;        // the image's transparent colour, "ff00ff"
};

// What a map may hold that a level cannot, and that changes nothing the level
// means: dropped on the way, with a note (one line per kind, its first place)
// so that it is never dropped without a word.
enum MapNoteKind {
    NOTE_MAP_PROPERTIES,
    NOTE_LAYER_PROPERTIES,
    NOTE_OBJECT_NAMES,
    NOTE_OBJECT_TYPES,
    NOTE_OBJECT_ROTATIONS,
    NOTE_OBJECT_PROPERTIES,
    MAP_NOTE_KINDS
};

struct MapNote {
    int64_t count;     // how many were dropped; 0 for none
    std::string place; // of the first
    std::string first; // its name or value, quoted for a message
};

// The tileset's integer settings, walked by both readers as MAP_FIELDS is.
struct MapTilesetField {
    const char* name;
    int64_t fallback;
    int64_t MapTileset::*value;
};
constexpr int MAP_TILESET_FIELD_COUNT = 5;
extern const MapTilesetField MAP_TILESET_FIELDS[MAP_TILESET_FIELD_COUNT];

struct MapData {
    std::string path; // the map's file, where external tilesets are found; "" none
    std::string orientation;
    std::string renderOrder; // "" when absent (Tiled then means right-down)
    bool infinite;
    int64_t width, height;         // cells
    int64_t tileWidth, tileHeight; // pixels per cell
    bool hasHeader[3];
    int64_t header[3]; // headerA, headerB, headerC
    std::string propertiesPlace;
    std::vector<MapTileset> tilesets;
    std::vector<MapLayer> layers;
    MapNote notes[MAP_NOTE_KINDS];
};

// Counts one dropped thing of a kind; the first one's place and text are kept.
void mapNote(MapData* map, MapNoteKind kind, const std::string& place, const std::string& first);

// The notes of a map read whole, one per kind that occurred, in the order of
// the kinds: place and text for a line on standard error.
std::vector<MapError> mapNoteLines(const MapData& map);

// "object 7 'spawn' in throwers" (no name: "object 7 in throwers"), how a
// message names an object a designer is to find in Tiled.
std::string mapObjectLabel(int64_t id, const std::string& name, const std::string& layer);
// "layer 'foreground', id 2".
std::string mapLayerLabel(const std::string& name, int64_t id);

// Layer ids as the writers give them: the tile layers from 1 in map order
// (tile_layers.h), then the object layers; nextlayerid is the one after.
constexpr int MAP_THROWERS_LAYER_ID = TILE_LAYER_COUNT + 1;
constexpr int MAP_GARBAGE_LAYER_ID = TILE_LAYER_COUNT + 2;
constexpr int MAP_NEXT_LAYER_ID = TILE_LAYER_COUNT + 3;

// "column C, row R" of the cell at index in a layer of that width.
std::string mapCellName(int64_t index, int64_t width);

// The map's integer attributes: both readers walk this one table with their
// own accessors (an XML attribute, a JSON member), so that a map means the same
// in either form. A field that is absent takes `fallback`, unless required.
struct MapField {
    const char* name;
    bool required;
    int64_t fallback;
    int64_t MapData::*value;
};
constexpr int MAP_FIELD_COUNT = 4;
extern const MapField MAP_FIELDS[MAP_FIELD_COUNT];

// The header values as the map's int properties; absent ones are 0.
extern const char* const MAP_HEADER_NAMES[3];

// The map's own attributes, checked before any layer is decoded so that the
// decoder can rely on width and height: orthogonal, finite, 32 x 32 pixels a
// cell, a size within the signed 32-bit range. Returns 0, or 1 with *error.
int checkMapAttributes(const MapData& map, const std::string& place, MapError* error);

// An external tileset's file (tileset.source, relative to the directory of
// map.path): bounded, a regular file, read as TSX or as JSON by its content,
// and its settings filled into *tileset. Returns 0, or 1 with *error.
int readExternalTileset(const MapData& map, MapTileset* tileset, MapError* error);

// Turns a map read by a parser into a level. Returns 0 with *level filled in
// (levelPath left empty), or 1 with *error and *level untouched.
// The map is consumed: its layers' cells move into the level.
int levelFromMap(MapData& map, Level* level, MapError* error);

// A tile layer's own width and height against the map's (levelFromMap checks
// every tile layer; a reader may check before it decodes). Returns 0, or 1
// with *error at the layer's place.
int checkLayerSize(const MapData& map, const MapLayer& layer, MapError* error);

// A map property or object position as read: an integer in the signed 32-bit
// range, or a rejection naming what it is instead. `what` names the value in
// the reason ("x of the object").
int mapInteger(double value, const std::string& what, int32_t* out, std::string* reason);
