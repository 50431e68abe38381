// From a parsed map to a level: every value either has one exact meaning in the
// level or the map is rejected with the place and the reason.
#include "tools/convert/map_level.h"

#include "text/quote_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

// The position in this array is the header's number: endOfProperty stores a match in
// map->header[k] and hasHeader[k], and levelFromMap copies index k into the level's k-th header.
// Reordering the names alone would therefore swap the headers' values. The first text in
// mapNoteLines spells the names out again and has to change with them.
const char* const MAP_HEADER_NAMES[3] = {"headerA", "headerB", "headerC"};

const MapField MAP_FIELDS[MAP_FIELD_COUNT] = {
    {"width", true, 0, &MapData::width},
    {"height", true, 0, &MapData::height},
    {"tilewidth", true, 0, &MapData::tileWidth},
    {"tileheight", true, 0, &MapData::tileHeight},
};

// tilesetMember compares a member's key with each name here and stores the whole number through
// the member pointer, so a row is what makes a field read; checkTileset then judges the values.
const MapTilesetField MAP_TILESET_FIELDS[MAP_TILESET_FIELD_COUNT] = {
    {"tilewidth", 0, &MapTileset::tileWidth}, {"tileheight", 0, &MapTileset::tileHeight},
    {"columns", 0, &MapTileset::columns},     {"spacing", 0, &MapTileset::spacing},
    {"margin", 0, &MapTileset::margin},
};

// With id 7, no name and no layer name this gives "object 7 in an unnamed layer". endOfObject
// calls it once the object's members are all read, since id and name may come after the member
// that is at fault.
std::string mapObjectLabel(int64_t id, const std::string& name, const std::string& layer) {
    return "object " + std::to_string(id) +
           (name.empty() ? "" : " " + quoteText(name, QUOTE_ALWAYS, MAP_SHOWN_BYTES)) + " in " +
           (layer.empty() ? std::string("an unnamed layer") : quoteText(layer));
}

std::string mapLayerLabel(const std::string& name, int64_t id) {
    return "layer " + quoteText(name, QUOTE_ALWAYS, MAP_SHOWN_BYTES) + ", id " + std::to_string(id);
}

// Cells are numbered row by row from 0: in a map 100 wide, index 205 is column 5, row 2. The width
// must not be 0. tilesFromGids keeps to that, because levelFromMap has already matched the number
// of gids with width times height, so a map of width 0 has no cell to name.
std::string mapCellName(int64_t index, int64_t width) {
    return "column " + std::to_string(index % width) + ", row " + std::to_string(index / width);
}

namespace {

// The order pairs with tables[] in levelFromMap: index 0 fills out.throwers and index 1 fills
// out.garbage. checkLayers requires both names, and its message about an unknown layer repeats
// them as text.
const char* const OBJECT_LAYER_NAMES[2] = {"throwers", "garbage"};

// "a and b", "a, b and c": the tile layers' names in map order, for a message.
std::string tileLayerNames() {
    std::string names;
    for (int k = 0; k < TILE_LAYER_COUNT; k++) {
        // With three layers, k = 1 adds ", " since 2 < 3, and k = 2 adds " and " since 3 < 3 is
        // false.
        if (k > 0) names += k + 1 < TILE_LAYER_COUNT ? ", " : " and ";
        names += TILE_LAYERS_IN_MAP_ORDER[k]->name;
    }
    return names;
}

// Gids become tile numbers where they lie; the layer then moves into the level.
int tilesFromGids(MapLayer& layer, const MapData& map, TileLayer* tiles, MapError* error) {
    // One pass the compiler vectorizes says whether any cell is refused; only
    // then is the first found, for its message.
    uint32_t flags = 0, any = 0;
    // The bits of all gids are gathered with OR, so flags is nonzero exactly when some gid carries
    // a flag bit, and any exactly when some cell is not empty. The casts to unsigned keep the bits
    // of a gid whose top bit makes it negative as an int32_t.
    for (const int32_t gid : layer.gids) {
        flags |= uint32_t(gid) & MAP_GID_FLAGS;
        any |= uint32_t(gid);
    }
    // Without a tileset a map is still accepted as long as all its cells are 0, the empty cell.
    const bool refused = flags != 0 || (any != 0 && map.tilesets.empty());
    // When refused is false the loop ends before its first step. When it is true, one of the two
    // tests below is sure to match some cell, and the lowest index is the one reported.
    for (size_t i = 0; refused && i < layer.gids.size(); i++) {
        const uint32_t gid = uint32_t(layer.gids[i]);
        if (gid & MAP_GID_FLAGS)
            return mapFail(error, layer.place,
                           "the tile at " + mapCellName(int64_t(i), map.width) + " of " +
                               quoteText(layer.name) + " is flipped or rotated (gid " +
                               std::to_string(gid) +
                               "); the editor draws tiles only as they are in the sheet");
        // The flag test comes first, so a flipped tile in a map without a tileset is reported as
        // flipped.
        if (gid != 0 && map.tilesets.empty())
            return mapFail(error, layer.place,
                           "the tile at " + mapCellName(int64_t(i), map.width) + " of " +
                               quoteText(layer.name) + " has gid " + std::to_string(gid) +
                               " but the map has no tileset");
    }
    *tiles = std::move(layer.gids);
    // The gids can serve unchanged as tile numbers because levelFromMap has refused a tileset
    // whose firstgid is not 1. After this the layer's gids are moved from, so the layer cannot be
    // converted a second time.
    return 0;
}

// An object the marker table can hold as Tiled shows it: a point, not from a
// template, of a kind and slot the table has, and free (kind 0) exactly when
// hidden.
int checkMarkerObject(const MapObject& object, MapError* error) {
    // This test leads because an object from a template may lack members that the template holds,
    // and the later tests would then blame the wrong thing.
    if (object.fromTemplate)
        return mapFail(error, object.place,
                       object.label + " comes from a template; export the map with "
                                      "--detach-templates first");
    if (!object.isPoint)
        return mapFail(error, object.place,
                       object.label + " is not a point; markers are point objects (Insert Point)");
    // Kind is held in 64 bits until here; the range is tested so that the cast to int32_t in
    // setMarker keeps the value.
    if (object.hasKind && (object.kind < INT32_MIN || object.kind > INT32_MAX))
        return mapFail(error, object.place,
                       object.label + ": kind " + std::to_string(object.kind) +
                           " is outside the signed 32-bit range");
    // placeVisibleMarkers and keepFreeSlotPositions index their arrays with slot without testing
    // it again, so this range check has to cover hidden objects as well as visible ones.
    if (object.hasSlot && (object.slot < 0 || object.slot >= MARKER_SLOTS))
        return mapFail(error, object.place,
                       object.label + ": slot " + std::to_string(object.slot) +
                           " is outside 0 to " + std::to_string(MARKER_SLOTS - 1) +
                           "; remove the slot property and the object takes the lowest "
                           "free slot");
    // An object without a kind property gets the kind that suits its visibility: 1 if visible, 0
    // if hidden. The two tests that follow can therefore only fail on a kind the map states
    // itself.
    const int64_t kind = object.hasKind ? object.kind : object.visible ? 1 : 0;
    if (object.visible && kind == 0)
        return mapFail(error, object.place,
                       object.label +
                           " is visible but of kind 0, which marks a free slot; set kind 1 "
                           "or 2, or hide it");
    if (!object.visible && kind != 0)
        return mapFail(error, object.place,
                       object.label + " is hidden but of kind " + std::to_string(kind) +
                           "; a hidden object is a free slot: show it to keep the marker, "
                           "or delete it");
    return 0;
}

// The slot must lie in the table and the object must be visible and have passed checkMarkerObject.
// The default kind 1 here has to agree with the default worked out there.
void setMarker(MarkerTable* table, int slot, const MapObject& object) {
    table->x[slot] = object.x;
    table->y[slot] = object.y;
    table->kind[slot] = object.hasKind ? int32_t(object.kind) : 1;
}

// The visible objects into *table: each in its slot, those with none or one
// taken before them in the lowest free slots, in order; used[] says which are
// taken. The objects have passed checkMarkerObject, at most MARKER_SLOTS
// visible.
void placeVisibleMarkers(const MapLayer& layer, MarkerTable* table, bool used[MARKER_SLOTS]) {
    // Two passes are needed so that an object without a slot cannot take one that a later object
    // asks for. For example, with A asking for 2, B for none, C for 2 and D for 0, the first pass
    // puts A in 2 and D in 0; the second puts B in 1 and C in 3.
    std::vector<const MapObject*> needSlot;
    for (const MapObject& object : layer.objects) {
        if (!object.visible) continue;
        if (!object.hasSlot || used[object.slot]) {
            needSlot.push_back(&object);
            continue;
        }
        used[object.slot] = true;
        setMarker(table, int(object.slot), object);
    }
    // next never has to go back: slots are only ever taken here, so those below it stay used.
    int next = 0;
    for (const MapObject* object : needSlot) {
        while (used[next])
            next++; // there is one: at most MARKER_SLOTS visible objects
        used[next] = true;
        setMarker(table, next, *object);
    }
}

// A free slot keeps the position its first hidden object stores; a second
// one for the same slot (a copy of a placeholder) changes nothing shown.
void keepFreeSlotPositions(const MapLayer& layer, const bool used[MARKER_SLOTS],
                           MarkerTable* table) {
    // Hidden objects without a slot, and those whose slot a visible object holds, are left out.
    // This must run after placeVisibleMarkers, because a visible object moved to a lowest free
    // slot may have taken the one a hidden object names. Kind is not written and stays 0 from the
    // cleared table, which marks the slot free.
    bool stored[MARKER_SLOTS] = {};
    for (const MapObject& object : layer.objects) {
        if (object.visible || !object.hasSlot) continue;
        const int s = int(object.slot);
        if (used[s] || stored[s]) continue;
        stored[s] = true;
        table->x[s] = object.x;
        table->y[s] = object.y;
    }
}

// Visible objects are the used markers, hidden ones the free slots' stored
// data (map_level.h): the level holds exactly what Tiled shows.
int markersFromObjects(const MapLayer& layer, MarkerTable* table, MapError* error) {
    // The objects are all checked and counted before the table is touched, so a failure leaves
    // *table as it was. The count also guarantees that the search for a free slot in
    // placeVisibleMarkers ends inside the array.
    int visible = 0;
    for (const MapObject& object : layer.objects) {
        if (checkMarkerObject(object, error) != 0) return 1;
        if (object.visible && ++visible > MARKER_SLOTS)
            return mapFail(error, object.place,
                           quoteText(layer.name) + " holds more than " +
                               std::to_string(MARKER_SLOTS) +
                               " visible objects, the slots of a marker table; delete or hide "
                               "one (the first too many: " +
                               object.label + ")");
    }
    *table = {};
    bool used[MARKER_SLOTS] = {};
    placeVisibleMarkers(layer, table, used);
    keepFreeSlotPositions(layer, used, table);
    return 0;
}

// Up to ten significant digits without trailing zeros: 16 prints as "16" and 0.5 as "0.5", where
// std::to_string would give "16.000000". Sign, digits, point and exponent fit well within the 32
// bytes.
std::string mapNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Each row holds the value as the map file writes it, then the wording shown in messages.
const char* const RENDER_ORDERS[4][2] = {{"right-down", "Right Down"},
                                         {"right-up", "Right Up"},
                                         {"left-down", "Left Down"},
                                         {"left-up", "Left Up"}};

// The editor paints cells from the top row down and each row left to right,
// so a tile's 48-px image overlaps the cells right of and above it as in
// Tiled's right-up order; another order overlaps them the other way.
int checkRenderOrder(const MapData& map, const std::string& place, MapError* error) {
    // A map that states no order counts as right-down, Tiled's default, and is therefore refused
    // like one that states it.
    const std::string order = map.renderOrder.empty() ? "right-down" : map.renderOrder;
    if (order == "right-up") return 0;
    // A value that matches no row is shown as it came, in single quotes.
    std::string shown = "'" + order + "'";
    for (const auto& known : RENDER_ORDERS)
        if (order == known[0]) shown = known[1];
    return mapFail(error, place,
                   "the map's Tile Render Order is " + shown +
                       ", so overlapping tiles look different in Tiled than in the editor, "
                       "which draws them Right Up; set Tile Render Order to Right Up in Map "
                       "Properties");
}

// Where Tiled draws tile n of the tileset must be where the editor draws image
// n - 1 of its sheet: 48 x 48 images, SHEET_COLUMNS to a row, no margin or
// spacing, each drawn from its cell's lower-left corner (a Drawing Offset of
// (0, 16) for 32-px cells), bright pink transparent.
int checkTileset(const MapData& map, MapTileset& tileset, MapError* error) {
    // This comes first because the tests below judge the tileset's fields, and for an external
    // tileset those come from its own file. The map's tileset entry is changed by it, which is why
    // the parameter is not const.
    if (!tileset.source.empty() && readExternalTileset(map, &tileset, error) != 0) return 1;
    const std::string at =
        tileset.source.empty() ? "the tileset" : "tileset " + quoteText(tileset.source);
    const std::string size = std::to_string(TILE_SIZE);
    if (!tileset.hasImage)
        return mapFail(error, tileset.place,
                       at + " is a collection of images; the editor draws from one sheet of " +
                           size + " x " + size + " images, " + std::to_string(SHEET_COLUMNS) +
                           " to a row");
    if (tileset.tileWidth != TILE_SIZE || tileset.tileHeight != TILE_SIZE)
        return mapFail(error, tileset.place,
                       at + " cuts its image into tiles of " + std::to_string(tileset.tileWidth) +
                           " x " + std::to_string(tileset.tileHeight) +
                           " pixels; set Tile Width and Tile Height to " + size +
                           " in the tileset's image settings");
    if (tileset.margin != 0 || tileset.spacing != 0)
        return mapFail(error, tileset.place,
                       at + " has a Margin of " + std::to_string(tileset.margin) +
                           " and a Spacing of " + std::to_string(tileset.spacing) +
                           " pixels; set both to 0 in the tileset's image settings");
    if (tileset.columns != SHEET_COLUMNS)
        return mapFail(error, tileset.place,
                       at + " has " + std::to_string(tileset.columns) +
                           " Columns; the editor cuts its sheet " + std::to_string(SHEET_COLUMNS) +
                           " images to a row: use an image " +
                           std::to_string(SHEET_COLUMNS * TILE_SIZE) + " pixels wide");
    if (tileset.offsetX != 0 || tileset.offsetY != MAP_TILE_OFFSET_Y)
        return mapFail(error, tileset.place,
                       at + " has the Drawing Offset (" + std::to_string(tileset.offsetX) + ", " +
                           std::to_string(tileset.offsetY) + "); set it to (0, " +
                           std::to_string(MAP_TILE_OFFSET_Y) +
                           ") in the Tileset Properties, so that each " + size +
                           "-px image is drawn from its cell's lower-left corner as the editor "
                           "draws it");
    // The leading # is optional and case does not matter: "#FF00FF" and "ff00ff" both pass. An
    // absent colour is an empty string and fails.
    std::string trans = tileset.trans;
    if (!trans.empty() && trans[0] == '#') trans.erase(0, 1);
    for (char& c : trans)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (trans != "ff00ff")
        return mapFail(error, tileset.place,
                       at + " has " +
                           (trans.empty()
                                ? std::string("no Transparent Color")
                                : "the Transparent Color " +
                                      quoteText("#" + trans, QUOTE_ALWAYS, MAP_SHOWN_BYTES)) +
                           "; set it to #ff00ff, the bright pink the editor leaves out");
    return 0;
}

// Null if no layer has the name. The pointer leads into map.layers and is valid only while that
// vector is not resized.
MapLayer* findLayer(MapData& map, const char* name) {
    for (MapLayer& layer : map.layers)
        if (layer.name == name) return &layer;
    return nullptr;
}

// On success the map holds each required layer exactly once, with the right type and no offset.
// levelFromMap depends on this when it dereferences the results of findLayer without a test.
int checkLayers(MapData& map, MapError* error) {
    for (size_t i = 0; i < map.layers.size(); i++) {
        const MapLayer& layer = map.layers[i];
        MapLayerType expected = MAP_OTHER_LAYER;
        for (const TileLayerKind* kind : TILE_LAYERS_IN_MAP_ORDER)
            if (layer.name == kind->name) expected = MAP_TILE_LAYER;
        for (const char* name : OBJECT_LAYER_NAMES)
            if (layer.name == name) expected = MAP_OBJECT_LAYER;
        // Groups are refused before the name is judged, so a group that happens to be called
        // throwers gets the advice about groups and not the one about its type.
        if (layer.type == MAP_GROUP_LAYER)
            return mapFail(error, layer.place,
                           "group layer " + quoteText(layer.name, QUOTE_ALWAYS, MAP_SHOWN_BYTES) +
                               ": layers in groups are not read; move them out of the group "
                               "and delete it");
        if (expected == MAP_OTHER_LAYER)
            return mapFail(error, layer.place,
                           "layer " + quoteText(layer.name, QUOTE_ALWAYS, MAP_SHOWN_BYTES) +
                               " has no place in a level, which has the tile layers " +
                               tileLayerNames() + " and the object layers throwers and garbage");
        if (layer.type != expected)
            return mapFail(error, layer.place,
                           "layer " + quoteText(layer.name) + " must be " +
                               (expected == MAP_TILE_LAYER ? "a tile layer" : "an object layer"));
        if (layer.offsetX != 0 || layer.offsetY != 0)
            return mapFail(error, layer.place,
                           "layer " + quoteText(layer.name) + " has the Offset (" +
                               mapNumber(layer.offsetX) + ", " + mapNumber(layer.offsetY) +
                               ") in its Layer Properties, so Tiled draws it away from where the "
                               "editor does; set the Offset to (0, 0)");
        // Only earlier layers are compared, so the later of two equal names is the one reported.
        for (size_t j = 0; j < i; j++)
            if (map.layers[j].name == layer.name)
                return mapFail(error, layer.place, "a second layer named " + quoteText(layer.name));
    }
    std::vector<const char*> names;
    for (const TileLayerKind* kind : TILE_LAYERS_IN_MAP_ORDER)
        names.push_back(kind->name);
    for (const char* name : OBJECT_LAYER_NAMES)
        names.push_back(name);
    // A missing layer has no place in the file, so the place is left empty. This runs after the
    // loop over the layers, so a misspelled name is reported at the layer that bears it.
    for (const char* name : names)
        if (!findLayer(map, name))
            return mapFail(error, "", std::string("the map has no layer named ") + name);
    return 0;
}

} // namespace

// Only the first occurrence keeps its place and text; later ones just raise the count. The text is
// cut to size and quoted here, so mapNoteLines can insert it as it is.
void mapNote(MapData* map, MapNoteKind kind, const std::string& place, const std::string& first) {
    MapNote& note = map->notes[kind];
    if (note.count++ == 0)
        note.place = place, note.first = quoteText(first, QUOTE_ALWAYS, MAP_SHOWN_BYTES);
}

std::vector<MapError> mapNoteLines(const MapData& map) {
    // What is dropped and why the level has no room for it.
    static const char* const WHAT[MAP_NOTE_KINDS][2] = {
        {"map properties other than headerA, headerB and headerC", "a level has no others"},
        {"layer properties", "a level's layers have none"},
        {"object names", "a level's markers have none"},
        {"object types", "a level's markers have only a kind"},
        {"object rotations", "a level's markers are points"},
        {"object properties other than slot and kind", "a level's markers have no others"},
    };
    std::vector<MapError> lines;
    for (int k = 0; k < MAP_NOTE_KINDS; k++) {
        const MapNote& note = map.notes[k];
        if (note.count == 0) continue;
        lines.push_back({note.place, std::string("note: ") + WHAT[k][0] + " are dropped, " +
                                         WHAT[k][1] + " (" + std::to_string(note.count) +
                                         ", the first " + note.first + ")"});
    }
    return lines;
}

// The result is 1 in every case, so that a check can report and leave in one statement: return
// mapFail(...).
int mapFail(MapError* error, const std::string& place, const std::string& reason) {
    *error = {place, reason};
    return 1;
}

// On failure *out is left alone and only *reason is set. For example 12.0 gives 12, 12.5 is not
// whole, and 2147483648.0 is whole but out of range.
int mapInteger(double value, const std::string& what, int32_t* out, std::string* reason) {
    // Infinity equals its own floor, so the comparison alone would let it through.
    if (!std::isfinite(value) || value != std::floor(value)) {
        *reason = what + " is not a whole number; turn on Snap to Grid (View > Snapping) or type a "
                         "whole number";
        return 1;
    }
    // Both limits are exact as doubles, so the test is exact too, and it must precede the cast,
    // which is undefined for a value that does not fit.
    if (value < double(INT32_MIN) || value > double(INT32_MAX)) {
        *reason = what + " is outside the signed 32-bit range";
        return 1;
    }
    *out = int32_t(value);
    return 0;
}

int checkMapAttributes(const MapData& map, const std::string& place, MapError* error) {
    if (map.orientation != "orthogonal")
        return mapFail(error, place,
                       "orientation " + quoteText(map.orientation, QUOTE_ALWAYS, MAP_SHOWN_BYTES) +
                           "; a level is an orthogonal map");
    if (map.infinite)
        return mapFail(error, place,
                       "an infinite map; a level has a fixed width and height: turn off "
                       "Infinite in Map Properties");
    if (map.tileWidth != CELL_SIZE || map.tileHeight != CELL_SIZE)
        return mapFail(error, place,
                       "cells of " + std::to_string(map.tileWidth) + " x " +
                           std::to_string(map.tileHeight) + " pixels; a level's cells are " +
                           std::to_string(CELL_SIZE) + " x " + std::to_string(CELL_SIZE));
    // Size 0 is allowed. The upper limits let levelFromMap cast width and height to int32_t
    // without loss.
    if (map.width < 0 || map.height < 0 || map.width > INT32_MAX || map.height > INT32_MAX)
        return mapFail(error, place,
                       "size " + std::to_string(map.width) + " x " + std::to_string(map.height) +
                           " is outside 0 to 2147483647");
    return checkRenderOrder(map, place, error);
}

int checkLayerSize(const MapData& map, const MapLayer& layer, MapError* error) {
    if (layer.width == map.width && layer.height == map.height) return 0;
    return mapFail(error, layer.place,
                   "layer " + quoteText(layer.name) + " is " + std::to_string(layer.width) + " x " +
                       std::to_string(layer.height) + ", the map " + std::to_string(map.width) +
                       " x " + std::to_string(map.height));
}

// The result is built in a local Level and moved to *level only at the end, so a failure leaves
// *level unchanged. The map is used up on the way: its gids are moved out layer by layer, even if
// a later layer then fails.
int levelFromMap(MapData& map, Level* level, MapError* error) {
    if (checkMapAttributes(map, "", error) != 0) return 1;
    if (map.tilesets.size() > 1)
        return mapFail(error, map.tilesets[1].place,
                       "a second tileset (firstgid " + std::to_string(map.tilesets[1].firstGid) +
                           "); a level draws from one tile sheet: remove the unused tileset");
    // Tested before checkTileset, so a wrong firstgid is reported without reading an external
    // tileset's file.
    if (map.tilesets.size() == 1 && map.tilesets[0].firstGid != 1)
        return mapFail(error, map.tilesets[0].place,
                       "the tileset's firstgid is " + std::to_string(map.tilesets[0].firstGid) +
                           ", not 1, so gids are not tile numbers");
    if (map.tilesets.size() == 1 && checkTileset(map, map.tilesets[0], error) != 0) return 1;
    if (checkLayers(map, error) != 0) return 1;

    Level out = {};
    int32_t* headers[3] = {&out.headerA, &out.headerB, &out.headerC};
    for (int k = 0; k < 3; k++) {
        // A header the map does not state becomes 0.
        const int64_t value = map.hasHeader[k] ? map.header[k] : 0;
        if (value < INT32_MIN || value > INT32_MAX)
            return mapFail(error, map.propertiesPlace,
                           std::string(MAP_HEADER_NAMES[k]) + " " + std::to_string(value) +
                               " is outside the signed 32-bit range");
        *headers[k] = int32_t(value);
    }
    out.width = int32_t(map.width);
    out.height = int32_t(map.height);
    MarkerTable* tables[2] = {&out.throwers, &out.garbage};
    // Each tile layer in map order, then the object layer of its place, so that
    // of two faults the one a map shows first is told.
    for (int k = 0; k < std::max(TILE_LAYER_COUNT, 2); k++) {
        if (k < TILE_LAYER_COUNT) {
            const TileLayerKind& kind = *TILE_LAYERS_IN_MAP_ORDER[k];
            MapLayer& layer = *findLayer(map, kind.name);
            if (checkLayerSize(map, layer, error) != 0) return 1;
            // The declared size can match the map while the data has more or fewer cells, so the
            // cells are counted as well.
            if (layer.gids.size() != uint64_t(map.width * map.height))
                return mapFail(error, layer.place,
                               quoteText(layer.name) + " does not cover the map");
            if (tilesFromGids(layer, map, &(out.*kind.member), error) != 0) return 1;
        }
        if (k < 2 &&
            markersFromObjects(*findLayer(map, OBJECT_LAYER_NAMES[k]), tables[k], error) != 0)
            return 1;
    }
    *level = std::move(out);
    return 0;
}
