// JSON maps, writing: the layout Tiled writes (map_json_read.cpp reads them).
#include "tools/convert/map_json.h"

#include "text/quote_text.h"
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

// Appends a whole "properties" member with no comma after it, so the caller writes the separator
// that comes next. Names are copied without escaping and must need none.
void appendIntProperties(std::string* out, const char* indent,
                         std::initializer_list<std::pair<const char*, int32_t>> properties) {
    *out += "\"properties\":[";
    // The comma goes before each entry except the first, since JSON allows none after the last.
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

// Separates the numbers within a row. The row separator in putTileLayer brings its own comma, so
// the data array is one flat list however its lines are broken.
constexpr NumberText JSON_NUMBERS = makeNumberText(", ");

// The text before the layer goes out first, then the layer's rows.
void putTileLayer(BlockWriter& w, std::string* out, const Level& level, int id, const char* name,
                  TileLayer* layer) {
    *out += "  {\"data\":[\n     ";
    // The pending text, which for the first layer includes the opening of the map, must reach the
    // writer before the rows do. It is then cleared, or it would be written a second time after
    // them.
    putText(w, *out);
    out->clear();
    putMapRows(w, layer, level.width, JSON_NUMBERS, ",\n     ");
    *out += "],\n   \"height\":" + std::to_string(level.height) + ", \"id\":" + std::to_string(id) +
            ", \"name\":\"" + name +
            "\", \"opacity\":1, \"type\":\"tilelayer\", \"visible\":true, \"width\":" +
            std::to_string(level.width) + ", \"x\":0, \"y\":0},\n";
}

// Appends one marker table as an object layer, with an object for each slot whether used or not,
// so that positions in the table are kept. Slot s gets the id firstObjectId + s. Pass last for the
// final layer of the list, which must not end in a comma.
void appendObjectLayer(std::string* out, int id, const char* name, const MarkerTable& table,
                       int firstObjectId, bool last) {
    *out += "  {\"draworder\":\"topdown\", \"id\":" + std::to_string(id) + ", \"name\":\"" + name +
            "\",\n   \"objects\":[";
    for (int s = 0; s < MARKER_SLOTS; s++) {
        *out += s == 0 ? "\n" : ",\n";
        *out += "     {\"height\":0, \"id\":" + std::to_string(firstObjectId + s) +
                ", \"name\":\"\", \"point\":true, ";
        // The slot is stored as a property besides being implied by the id. A kind of 0 makes the
        // object invisible rather than leaving it out.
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

} // namespace

// Members are written by hand in sorted order, which puts the layers ahead of the map's own width;
// each tile layer therefore states its own width and height. Text gathers in one string that is
// emptied at each tile layer and written out for the last time at the end.
void putJson(BlockWriter& w, Level* levelToWrite, const MapSheet& sheet) {
    Level& level = *levelToWrite;
    std::string text;
    std::string* out = &text;
    *out += "{\"compressionlevel\":-1, \"height\":" + std::to_string(level.height) +
            ", \"infinite\":false,\n \"layers\":[\n";
    // Each tile layer ends in a comma, which is valid only because the object layers follow.
    for (const TileLayerKind* layer : TILE_LAYERS_IN_MAP_ORDER)
        putTileLayer(w, out, level, layer->mapOrder + 1, layer->name, &(level.*layer->member));
    appendObjectLayer(out, MAP_THROWERS_LAYER_ID, "throwers", level.throwers, 1, false);
    // Object ids must not repeat within the map, so garbage continues where throwers stop: with
    // 100 slots they take 101 to 200 after 1 to 100, and nextobjectid becomes 201.
    appendObjectLayer(out, MAP_GARBAGE_LAYER_ID, "garbage", level.garbage, 1 + MARKER_SLOTS, true);
    *out += " ],\n \"nextlayerid\":" + std::to_string(MAP_NEXT_LAYER_ID) +
            ", \"nextobjectid\":" + std::to_string(2 * MARKER_SLOTS + 1) +
            ", \"orientation\":\"orthogonal\",\n ";
    appendIntProperties(
        out, "   ",
        {{"headerA", level.headerA}, {"headerB", level.headerB}, {"headerC", level.headerC}});
    *out +=
        ",\n \"renderorder\":\"right-up\", \"tileheight\":" + std::to_string(CELL_SIZE) +
        ",\n \"tilesets\":[\n  {\"columns\":" + std::to_string(SHEET_COLUMNS) +
        ", \"firstgid\":1, \"image\":" + jsonString(sheet.source) +
        (sheet.width > 0 && sheet.height > 0 ? ", \"imageheight\":" + std::to_string(sheet.height) +
                                                   ", \"imagewidth\":" + std::to_string(sheet.width)
                                             : std::string()) +
        ", \"margin\":0, \"name\":\"Tiles\", \"spacing\":0, \"tilecount\":" +
        std::to_string(mapTileCount(level, sheet)) +
        ", \"tileheight\":" + std::to_string(TILE_SIZE) +
        ",\n   \"tileoffset\":{\"x\":0, \"y\":" + std::to_string(MAP_TILE_OFFSET_Y) +
        "}, \"tilewidth\":" + std::to_string(TILE_SIZE) +
        ", \"transparentcolor\":\"#ff00ff\"}],\n \"tilewidth\":" + std::to_string(CELL_SIZE) +
        ", \"type\":\"map\", \"version\":\"1.8\", \"width\":" + std::to_string(level.width) +
        "\n}\n";
    // Sends what has gathered since the last tile layer's rows: the object layers, the properties
    // and the tileset.
    putText(w, *out);
}

// With only a source known, the sizes are 0 and putJson leaves out imageheight and imagewidth.
int jsonFromLevel(Level* level, const std::string& sheetSource, std::string* out,
                  std::string* reason) {
    return jsonFromLevel(level, MapSheet{sheetSource, 0, 0}, out, reason);
}

int jsonFromLevel(Level* level, const MapSheet& sheet, std::string* out, std::string* reason) {
    // Checked before anything is written, because putJson returns nothing and could not report a
    // bad tile number.
    if (mapGidCheck(*level, reason) != 0) return 1;
    // A descriptor of -1 together with a string collects the map in memory; writeTextconv makes
    // the opposite choice, a descriptor and a null string.
    return writeLevelForm(-1, out, putJson, level, sheet, reason);
}
