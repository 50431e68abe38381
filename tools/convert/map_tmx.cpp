// TMX written as Tiled writes it, so that a map Tiled saves again differs
// little (map_tmx.h).
#include "tools/convert/map_tmx.h"

#include "tools/convert/map_write.h"

#include <string>

namespace {

// Builds the result one character at a time from the input, so the ampersands it inserts are not
// escaped again: a&b<c becomes a&amp;b&lt;c. Other bytes pass through unchanged.
std::string xmlAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The name goes in unescaped, so callers must pass names free of XML special characters, as the
// fixed ones here are. The indent is the caller's because map properties sit less deep than object
// properties.
void appendIntProperty(std::string* out, const char* indent, const char* name, int32_t value) {
    *out += indent;
    *out += "<property name=\"";
    *out += name;
    *out += "\" type=\"int\" value=\"" + std::to_string(value) + "\"/>\n";
}

constexpr NumberText TMX_NUMBERS = makeNumberText(",");

// The text before the layer goes out first, then the layer's rows.
void putTileLayer(BlockWriter& w, std::string* out, const Level& level, int id, const char* name,
                  TileLayer* layer) {
    *out += " <layer id=\"" + std::to_string(id) + "\" name=\"" + name + "\" width=\"" +
            std::to_string(level.width) + "\" height=\"" + std::to_string(level.height) + "\">\n";
    *out += "  <data encoding=\"csv\">\n";
    // The rows go straight to w, not through out, so the pending text must be sent before them and
    // then cleared, or it would be written a second time. The closing tags added below wait in out
    // for the next flush.
    putText(w, *out);
    out->clear();
    putMapRows(w, layer, level.width, TMX_NUMBERS, ",\n");
    *out += "\n</data>\n </layer>\n";
}

void appendObjectLayer(std::string* out, int id, const char* name, const MarkerTable& table,
                       int firstObjectId) {
    *out += " <objectgroup id=\"" + std::to_string(id) + "\" name=\"" + name + "\">\n";
    // Free slots are written too, hidden, so that their stored positions survive a round trip.
    // Visibility follows the kind exactly, since a visible object of kind 0 or a hidden one of
    // another kind is refused on reading.
    for (int s = 0; s < MARKER_SLOTS; s++) {
        *out += "  <object id=\"" + std::to_string(firstObjectId + s) + "\" x=\"" +
                std::to_string(table.x[s]) + "\" y=\"" + std::to_string(table.y[s]) + "\"" +
                (table.kind[s] == 0 ? " visible=\"0\"" : "") + ">\n";
        *out += "   <properties>\n";
        // Tiled lists properties by name.
        appendIntProperty(out, "    ", "kind", table.kind[s]);
        appendIntProperty(out, "    ", "slot", s);
        *out += "   </properties>\n   <point/>\n  </object>\n";
    }
    *out += " </objectgroup>\n";
}
} // namespace

// text holds only what is not yet sent: each tile layer flushes it before its rows, so the large
// cell data never gathers there.
void putTmx(BlockWriter& w, Level* levelToWrite, const MapSheet& sheet) {
    Level& level = *levelToWrite;
    std::string text;
    std::string* out = &text;
    *out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    *out += "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-up\" width=\"" +
            std::to_string(level.width) + "\" height=\"" + std::to_string(level.height) +
            "\" tilewidth=\"" + std::to_string(CELL_SIZE) + "\" tileheight=\"" +
            std::to_string(CELL_SIZE) + "\" infinite=\"0\" nextlayerid=\"" +
            std::to_string(MAP_NEXT_LAYER_ID) + "\" nextobjectid=\"" +
            std::to_string(2 * MARKER_SLOTS + 1) + "\">\n";
    *out += " <properties>\n";
    const int32_t headers[3] = {level.headerA, level.headerB, level.headerC};
    for (int k = 0; k < 3; k++)
        appendIntProperty(out, "  ", MAP_HEADER_NAMES[k], headers[k]);
    *out += " </properties>\n";
    *out += " <tileset firstgid=\"1\" name=\"Tiles\" tilewidth=\"" + std::to_string(TILE_SIZE) +
            "\" tileheight=\"" + std::to_string(TILE_SIZE) + "\" tilecount=\"" +
            std::to_string(mapTileCount(level, sheet)) + "\" columns=\"" +
            std::to_string(SHEET_COLUMNS) + "\">\n";
    *out += "  <tileoffset x=\"0\" y=\"" + std::to_string(MAP_TILE_OFFSET_Y) + "\"/>\n";
    *out += "  <image source=\"" + xmlAttribute(sheet.source) + "\" trans=\"ff00ff\"";
    // A size of 0 means the sheet's dimensions are not known, and both attributes are left out.
    if (sheet.width > 0 && sheet.height > 0)
        *out += " width=\"" + std::to_string(sheet.width) + "\" height=\"" +
                std::to_string(sheet.height) + "\"";
    *out += "/>\n";
    *out += " </tileset>\n";
    // mapOrder counts from 0 and layer ids from 1, so background gets 1 and foreground 2, leaving
    // 3 and 4 for the object layers.
    for (const TileLayerKind* layer : TILE_LAYERS_IN_MAP_ORDER)
        putTileLayer(w, out, level, layer->mapOrder + 1, layer->name, &(level.*layer->member));
    appendObjectLayer(out, MAP_THROWERS_LAYER_ID, "throwers", level.throwers, 1);
    // Object ids run on from the throwers' 1 to MARKER_SLOTS, which keeps them unique across the
    // map and ends them just below nextobjectid.
    appendObjectLayer(out, MAP_GARBAGE_LAYER_ID, "garbage", level.garbage, 1 + MARKER_SLOTS);
    *out += "</map>\n";
    // Sends the remainder: the last tile layer's closing tags, both object layers and the end of
    // the map.
    putText(w, *out);
}

int tmxFromLevel(Level* level, const std::string& sheetSource, std::string* out,
                 std::string* reason) {
    return tmxFromLevel(level, MapSheet{sheetSource, 0, 0}, out, reason);
}

int tmxFromLevel(Level* level, const MapSheet& sheet, std::string* out, std::string* reason) {
    // Checked before any output is produced, so a level that fails it leaves *out untouched.
    if (mapGidCheck(*level, reason) != 0) return 1;
    return writeLevelForm(-1, out, putTmx, level, sheet, reason);
}
