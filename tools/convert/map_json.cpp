// JSON maps: written in the layout Tiled writes, read with nlohmann-json. The
// parser's exceptions stay inside this file.
#include "tools/convert/map_json.h"

#include "tools/convert/layer_data.h"
#include "tools/convert/map_write.h"

#include <algorithm>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// ---------------------------------------------------------------------------
// Writing

std::string jsonString(const std::string& text) {
    // mapSheetSource has checked that text is UTF-8.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

void appendIntProperties(std::string* out, const char* indent,
                         std::initializer_list<std::pair<const char*, int32_t>> properties) {
    *out += "\"properties\":[";
    bool first = true;
    for (const auto& property : properties) {
        *out += first ? "\n" : ",\n";
        first = false;
        *out += indent;
        *out += "{\"name\":\"";
        *out += property.first;
        *out += "\", \"type\":\"int\", \"value\":" + std::to_string(property.second) + "}";
    }
    *out += "]";
}

constexpr NumberText JSON_NUMBERS = makeNumberText(", ");

// The text before the layer goes out first, then the layer's rows.
void putTileLayer(BlockWriter& w, std::string* out, const Level& level, int id, const char* name,
                  TileLayer* layer) {
    *out += "  {\"data\":[\n     ";
    putText(w, *out);
    out->clear();
    putMapRows(w, layer, level.width, JSON_NUMBERS, ",\n     ");
    *out += "],\n   \"height\":" + std::to_string(level.height) + ", \"id\":" + std::to_string(id) +
            ", \"name\":\"" + name +
            "\", \"opacity\":1, \"type\":\"tilelayer\", \"visible\":true, \"width\":" +
            std::to_string(level.width) + ", \"x\":0, \"y\":0},\n";
}

void appendObjectLayer(std::string* out, int id, const char* name, const MarkerTable& table,
                       int firstObjectId, bool last) {
    *out += "  {\"draworder\":\"topdown\", \"id\":" + std::to_string(id) + ", \"name\":\"" + name +
            "\",\n   \"objects\":[";
    for (int s = 0; s < MARKER_SLOTS; s++) {
        *out += s == 0 ? "\n" : ",\n";
        *out += "     {\"height\":0, \"id\":" + std::to_string(firstObjectId + s) +
                ", \"name\":\"\", \"point\":true, ";
        appendIntProperties(out, "       ", {{"kind", table.kind[s]}, {"slot", s}});
        *out += ",\n      \"rotation\":0, \"type\":\"\", \"visible\":" +
                std::string(table.kind[s] != 0 ? "true" : "false") +
                ", \"width\":0, \"x\":" + std::to_string(table.x[s]) +
                ", \"y\":" + std::to_string(table.y[s]) + "}";
    }
    *out += "],\n   \"opacity\":1, \"type\":\"objectgroup\", \"visible\":true, \"x\":0, "
            "\"y\":0}";
    *out += last ? "\n" : ",\n";
}

// ---------------------------------------------------------------------------
// Reading

const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string typeName(const json& value) {
    if (value.is_number_float()) return "a fraction";
    if (value.is_number()) return "a number";
    return value.type_name();
}

// An integer member; a number with a fraction, or any other type, is refused.
// A member that is absent gives fallback, unless required.
int intMember(const json& object, const std::string& place, const char* key, bool required,
              int64_t fallback, int64_t* out, MapError* error) {
    const json* value = member(object, key);
    const std::string at = place + "/" + key;
    if (!value) {
        if (required) return mapFail(error, at, std::string("no member ") + key);
        *out = fallback;
        return 0;
    }
    if (value->is_number_unsigned()) {
        const uint64_t v = value->get<uint64_t>();
        if (v > uint64_t(INT64_MAX)) return mapFail(error, at, "a number too large");
        *out = int64_t(v);
        return 0;
    }
    if (value->is_number_integer()) {
        *out = value->get<int64_t>();
        return 0;
    }
    return mapFail(error, at,
                   std::string(key) + " is " + typeName(*value) + ", not a whole number");
}

int stringMember(const json& object, const std::string& place, const char* key, std::string* out,
                 MapError* error) {
    const json* value = member(object, key);
    out->clear();
    if (!value) return 0;
    if (!value->is_string())
        return mapFail(error, place + "/" + key, std::string(key) + " is not a string");
    *out = value->get<std::string>();
    return 0;
}

// An int property from a "properties" array of {name, type, value}.
int intProperty(const json& owner, const std::string& place, const char* name, bool* found,
                int64_t* out, MapError* error) {
    *found = false;
    const json* properties = member(owner, "properties");
    if (!properties) return 0;
    if (!properties->is_array())
        return mapFail(error, place + "/properties", "properties is not an array");
    for (size_t i = 0; i < properties->size(); i++) {
        const json& property = (*properties)[i];
        const std::string at = place + "/properties/" + std::to_string(i);
        const json* propertyName = member(property, "name");
        if (!propertyName || !propertyName->is_string() || *propertyName != name) continue;
        if (*found) return mapFail(error, at, std::string("a second property ") + name);
        const json* type = member(property, "type");
        if (!type || *type != "int")
            return mapFail(error, at, std::string("property ") + name + " is not of type int");
        if (intMember(property, at, "value", true, 0, out, error) != 0) return 1;
        *found = true;
    }
    return 0;
}

int positionMember(const json& object, const std::string& place, const char* key, int32_t* out,
                   MapError* error) {
    const json* value = member(object, key);
    *out = 0;
    if (!value) return 0;
    const std::string at = place + "/" + key;
    if (!value->is_number())
        return mapFail(error, at, std::string(key) + " of the object is not a number");
    std::string reason;
    if (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(INT32_MAX))
        return mapFail(error, at,
                       std::string(key) + " of the object is outside the signed 32-bit range");
    if (value->is_number_integer()) {
        const int64_t v = value->get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX)
            return mapFail(error, at,
                           std::string(key) + " of the object is outside the signed 32-bit range");
        *out = int32_t(v);
        return 0;
    }
    if (mapInteger(value->get<double>(),
                   std::string(key) + " of the object (" + value->dump() + ")", out, &reason) != 0)
        return mapFail(error, at, reason);
    return 0;
}

int readObject(const json& node, const std::string& place, MapObject* object, MapError* error) {
    object->place = place;
    if (!node.is_object()) return mapFail(error, place, "the object is not a JSON object");
    const json* point = member(node, "point");
    object->fromTemplate = member(node, "template") != nullptr;
    object->isPoint = !member(node, "gid") && point && *point == true;
    return positionMember(node, place, "x", &object->x, error) != 0 ||
                   positionMember(node, place, "y", &object->y, error) != 0 ||
                   intProperty(node, place, "slot", &object->hasSlot, &object->slot, error) != 0 ||
                   intProperty(node, place, "kind", &object->hasKind, &object->kind, error) != 0
               ? 1
               : 0;
}

int readTileData(const json& node, const std::string& place, const MapData& map, MapLayer* layer,
                 MapError* error) {
    int64_t width = 0, height = 0;
    if (intMember(node, place, "width", false, map.width, &width, error) != 0 ||
        intMember(node, place, "height", false, map.height, &height, error) != 0 ||
        checkLayerSize(map, *layer, width, height, error) != 0)
        return 1;
    if (member(node, "chunks"))
        return mapFail(error, place + "/chunks",
                       "the layer's data is in chunks, as in an infinite map");
    const json* data = member(node, "data");
    const std::string at = place + "/data";
    if (!data) return mapFail(error, place, "layer " + layer->name + " has no data");
    const uint64_t cells = uint64_t(map.width) * uint64_t(map.height);
    std::string encoding, compression, reason;
    if (stringMember(node, place, "encoding", &encoding, error) != 0 ||
        stringMember(node, place, "compression", &compression, error) != 0)
        return 1;
    if (!encoding.empty() && encoding != "csv") {
        const bool base64 = encoding == "base64";
        if (base64 && !data->is_string())
            return mapFail(error, at, "base64 data that is not a string");
        const std::string text = data->is_string() ? data->get<std::string>() : std::string();
        if (decodeLayerData(text.data(), text.size(), encoding, compression, cells, &layer->gids,
                            &reason) != 0)
            return mapFail(error, base64 ? at : place + "/encoding", reason);
        return 0;
    }
    if (!compression.empty())
        return mapFail(error, place + "/compression", "compression without base64 encoding");
    if (!data->is_array()) return mapFail(error, at, "data is not an array of gids");
    if (data->size() != cells)
        return mapFail(error, at,
                       "data holds " + std::to_string(data->size()) + " gids, not the " +
                           std::to_string(cells) + " cells of the layer");
    layer->gids.assign(size_t(cells), 0);
    for (size_t i = 0; i < data->size(); i++) {
        const json& gid = (*data)[i];
        if (!gid.is_number_unsigned() || gid.get<uint64_t>() > UINT32_MAX)
            return mapFail(error, at + "/" + std::to_string(i),
                           "a gid is " + gid.dump() + ", not a whole number from 0 to 4294967295");
        layer->gids[i] = int32_t(uint32_t(gid.get<uint64_t>()));
    }
    return 0;
}

int readLayer(const json& node, const std::string& place, const MapData& map, MapLayer* layer,
              MapError* error) {
    layer->place = place;
    if (!node.is_object()) return mapFail(error, place, "a layer that is not a JSON object");
    std::string type;
    if (stringMember(node, place, "name", &layer->name, error) != 0 ||
        stringMember(node, place, "type", &type, error) != 0)
        return 1;
    layer->type = type == "tilelayer"     ? MAP_TILE_LAYER
                  : type == "objectgroup" ? MAP_OBJECT_LAYER
                                          : MAP_OTHER_LAYER;
    if (layer->type == MAP_TILE_LAYER) return readTileData(node, place, map, layer, error);
    if (layer->type != MAP_OBJECT_LAYER) return 0;
    const json* objects = member(node, "objects");
    if (!objects) return 0;
    if (!objects->is_array()) return mapFail(error, place + "/objects", "objects is not an array");
    // More than a table holds is refused before they are all read.
    for (size_t i = 0; i < objects->size() && i <= size_t(MARKER_SLOTS); i++) {
        MapObject object = {};
        if (readObject((*objects)[i], place + "/objects/" + std::to_string(i), &object, error) != 0)
            return 1;
        layer->objects.push_back(object);
    }
    return 0;
}

int readMap(const json& root, MapData* map, MapError* error) {
    *map = {};
    if (!root.is_object()) return mapFail(error, "", "the document is not a JSON object");
    const json* infinite = member(root, "infinite");
    if (infinite && !infinite->is_boolean())
        return mapFail(error, "/infinite", "infinite is not true or false");
    map->infinite = infinite && *infinite == true;
    if (stringMember(root, "", "orientation", &map->orientation, error) != 0) return 1;
    for (const MapField& field : MAP_FIELDS)
        if (intMember(root, "", field.name, field.required, field.fallback, &(map->*field.value),
                      error) != 0)
            return 1;
    if (checkMapAttributes(*map, "", error) != 0) return 1;
    map->propertiesPlace = "/properties";
    for (int k = 0; k < 3; k++)
        if (intProperty(root, "", MAP_HEADER_NAMES[k], &map->hasHeader[k], &map->header[k],
                        error) != 0)
            return 1;
    const json* tilesets = member(root, "tilesets");
    if (tilesets && !tilesets->is_array())
        return mapFail(error, "/tilesets", "tilesets is not an array");
    for (size_t i = 0; tilesets && i < tilesets->size(); i++) {
        MapTileset tileset = {"/tilesets/" + std::to_string(i), 0};
        if (intMember((*tilesets)[i], tileset.place, "firstgid", true, 0, &tileset.firstGid,
                      error) != 0)
            return 1;
        map->tilesets.push_back(tileset);
    }
    const json* layers = member(root, "layers");
    if (!layers || !layers->is_array()) return mapFail(error, "/layers", "no array of layers");
    for (size_t i = 0; i < layers->size(); i++) {
        MapLayer layer = {};
        if (readLayer((*layers)[i], "/layers/" + std::to_string(i), *map, &layer, error) != 0)
            return 1;
        map->layers.push_back(std::move(layer));
    }
    return 0;
}

std::string lineAndColumn(const char* text, size_t length, size_t byte) {
    const size_t end = std::min(byte, length);
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < end; i++)
        if (text[i] == '\n') line++, lineStart = i + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
}

} // namespace

void putJson(BlockWriter& w, Level* levelToWrite, const std::string& sheetSource) {
    Level& level = *levelToWrite;
    std::string text;
    std::string* out = &text;
    *out += "{\"compressionlevel\":-1, \"height\":" + std::to_string(level.height) +
            ", \"infinite\":false,\n \"layers\":[\n";
    putTileLayer(w, out, level, 1, "background", &level.background);
    putTileLayer(w, out, level, 2, "foreground", &level.foreground);
    appendObjectLayer(out, 3, "throwers", level.throwers, 1, false);
    appendObjectLayer(out, 4, "garbage", level.garbage, 1 + MARKER_SLOTS, true);
    *out += " ],\n \"nextlayerid\":5, \"nextobjectid\":" + std::to_string(2 * MARKER_SLOTS + 1) +
            ", \"orientation\":\"orthogonal\",\n ";
    appendIntProperties(
        out, "   ",
        {{"headerA", level.headerA}, {"headerB", level.headerB}, {"headerC", level.headerC}});
    *out += ",\n \"renderorder\":\"right-up\", \"tileheight\":" + std::to_string(CELL_SIZE) +
            ",\n \"tilesets\":[\n  {\"columns\":" + std::to_string(SHEET_COLUMNS) +
            ", \"firstgid\":1, \"image\":" + jsonString(sheetSource) +
            ", \"margin\":0, \"name\":\"Tiles\", \"spacing\":0, \"tilecount\":" +
            std::to_string(mapTileCount(level)) + ", \"tileheight\":" + std::to_string(TILE_SIZE) +
            ",\n   \"tileoffset\":{\"x\":0, \"y\":" + std::to_string(MAP_TILE_OFFSET_Y) +
            "}, \"tilewidth\":" + std::to_string(TILE_SIZE) +
            ", \"transparentcolor\":\"#ff00ff\"}],\n \"tilewidth\":" + std::to_string(CELL_SIZE) +
            ", \"type\":\"map\", \"version\":\"1.8\", \"width\":" + std::to_string(level.width) +
            "\n}\n";
    putText(w, *out);
}

int jsonFromLevel(Level* level, const std::string& sheetSource, std::string* out,
                  std::string* reason) {
    if (mapGidCheck(*level, reason) != 0) return 1;
    return writeLevelForm(-1, out, putJson, level, sheetSource, reason);
}

int levelFromJson(const char* text, size_t length, Level* level, MapError* error) {
    json root;
    try {
        root = json::parse(text, text + length);
    } catch (const json::parse_error& e) {
        // The message names the byte; the place says it as a line and column.
        std::string message = e.what();
        const size_t colon = message.rfind(": ");
        return mapFail(error, lineAndColumn(text, length, e.byte > 0 ? e.byte - 1 : 0),
                       "not well-formed JSON" +
                           (colon == std::string::npos ? "" : message.substr(colon)));
    } catch (const std::bad_alloc&) {
        return mapFail(error, "", "not enough memory to parse the JSON");
    }
    MapData map;
    if (readMap(root, &map, error) != 0) return 1;
    return levelFromMap(map, level, error);
}
