// JSON maps, reading tilesets: a tileset of the map's list and its tile
// offset; an external tileset's own file is read in map_tileset.cpp.
#include "tools/convert/internal/json_map_reader.h"

namespace json_map {

// A new tileset of the map's list; its firstgid is required at its end.
bool JsonMapReader::startTileset(const std::string& place) {
    map->tilesets.push_back(MapTileset());
    map->tilesets.back().place = place;
    hasFirstGid = false;
    push(C_TILESET, place);
    return true;
}

bool JsonMapReader::tilesetMember(const std::string& key, Value& value) {
    MapTileset& tileset = map->tilesets.back();
    std::string reason;
    if (key == "firstgid") {
        if (wholeNumber(value, "firstgid", &tileset.firstGid, &reason) != 0)
            return fail(here(), reason);
        hasFirstGid = true;
    } else if (key == "source" || key == "image" || key == "transparentcolor") {
        if (value.kind != V_STRING) return fail(here(), key + " is not a string");
        if (key == "source") tileset.source = value.text;
        if (key == "image") tileset.hasImage = !value.text.empty();
        if (key == "transparentcolor") tileset.trans = value.text;
    }
    for (const MapTilesetField& field : MAP_TILESET_FIELDS)
        if (key == field.name && wholeNumber(value, key, &(tileset.*field.value), &reason) != 0)
            return fail(here(), reason);
    return true;
}

bool JsonMapReader::tileOffsetMember(const std::string& key, const Value& value) {
    if (key == "x" || key == "y") {
        MapTileset& tileset = map->tilesets.back();
        std::string reason;
        if (wholeNumber(value, key, key == "x" ? &tileset.offsetX : &tileset.offsetY, &reason) != 0)
            return fail(here(), reason);
    }
    return true;
}

} // namespace json_map
