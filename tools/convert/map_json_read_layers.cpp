// JSON maps, reading layers: a layer's members, its data array (the gids the
// block scan takes and those the parser reads) and the decoding of its data
// once its encoding and size are known.
#include "level/page_commit.h"
#include "text/number_scan.h"
#include "text/quote_text.h"
#include "tools/convert/internal/json_map_reader.h"
#include "tools/convert/layer_data.h"

#include <algorithm>

namespace json_map {

bool JsonMapReader::layerMember(const std::string& key, Value& value) {
    std::string reason;
    if (key == "offsetx" || key == "offsety") {
        double* to = key == "offsetx" ? &layer.layer.offsetX : &layer.layer.offsetY;
        if (value.kind == V_INTEGER)
            *to = double(value.integer);
        else if (value.kind == V_UNSIGNED)
            *to = double(value.unsignedValue);
        else if (value.kind == V_FRACTION)
            *to = value.fraction;
        else
            return fail(here(), key + " is not a number");
        return true;
    }
    if (key == "id") {
        if (wholeNumber(value, key, &layer.id, &reason) != 0) return fail(here(), reason);
        return true;
    }
    if (key == "name" || key == "type" || key == "encoding" || key == "compression") {
        if (value.kind != V_STRING) return fail(here(), key + " is not a string");
        std::string* to = key == "name"       ? &layer.layer.name
                          : key == "type"     ? &layer.type
                          : key == "encoding" ? &layer.encoding
                                              : &layer.compression;
        *to = value.text;
    } else if (key == "width" || key == "height") {
        int64_t* to = key == "width" ? &layer.width : &layer.height;
        if (wholeNumber(value, key, to, &reason) != 0) return fail(here(), reason);
        (key == "width" ? layer.hasWidth : layer.hasHeight) = true;
    } else if (key == "data") {
        layer.data = value.kind;
        if (value.kind == V_STRING) layer.dataText = std::move(value.text);
    } else if (key == "chunks") {
        layer.hasChunks = true;
    } else if (key == "objects") {
        layer.objectsNotArray = true;
    }
    return true;
}

// A new layer of the map's list, finished at its end (endOfLayer).
bool JsonMapReader::startLayer(const std::string& place) {
    layer = LayerRead();
    layer.layer.place = place;
    push(C_LAYER, place);
    return true;
}

// An array or object as a member of a layer.
bool JsonMapReader::openInLayer(const std::string& key, bool isArray, const std::string& place) {
    if (isArray && key == "data") return startData(place);
    if (isArray && key == "objects") return push(C_OBJECTS, place), true;
    if (isArray && key == "properties") return push(C_LAYER_PROPERTIES, place), true;
    if (key == "chunks" || key == "objects" || key == "data") return asScalar(isArray);
    return skipValue();
}

// A layer's data array: its gids go straight into the layer, the leading run
// by the block scan.
bool JsonMapReader::startData(const std::string& place) {
    layer.data = V_ARRAY;
    layer.layer.gids.clear();
    // Room for as many numbers as the rest of the text could hold (a digit and
    // a comma each): address space only, memory is what is filled.
    layer.layer.gids.reserve(
        std::min(likelyCells(), length / 2 + 1 - std::min(gidsRead, length / 2 + 1)));
    push(C_DATA, place);
    scanGids();
    return true;
}

bool JsonMapReader::gid(const Value& value) {
    if (value.kind != V_UNSIGNED || value.unsignedValue > UINT32_MAX) {
        const std::string found = value.kind == V_INTEGER    ? std::to_string(value.integer)
                                  : value.kind == V_UNSIGNED ? std::to_string(value.unsignedValue)
                                  : value.kind == V_FRACTION ? shown(value.text)
                                                             : kindName(value.kind);
        if (!layer.gidFailed) {
            layer.gidFailed = true;
            layer.gidPlace = here();
            layer.gidReason = "a gid is " + found + ", not a whole number from 0 to 4294967295";
        }
        return true;
    }
    layer.layer.gids.push_back(int32_t(uint32_t(value.unsignedValue)));
    return true;
}

// At a data array's '[': its leading run of plain numbers into the layer
// but the last, which the parser is moved on to and reads.
void JsonMapReader::scanGids() {
    const size_t begin = size_t(cursor->at - text);
    if (begin == 0 || text[begin - 1] != '[') return;
    TileLayer& gids = layer.layer.gids;
    const size_t first = gids.size();
    size_t pos = begin, lastStop = begin;
    while (pos < scanEnd) {
        // Within the room reserved while there is some, so as not to grow past it.
        const size_t old = gids.size();
        const size_t room = gids.capacity() - old;
        const size_t want = room > 0 ? std::min(room, size_t(1) << 16) : size_t(1) << 16;
        gids.resize(old + want);
        commitPages(gids.data() + old, gids.data() + old + want);
        size_t stop;
        const size_t n =
            scanShortNumbers(text, pos, scanEnd, gids.data() + old, want, &stop, NUMBERS_IN_JSON);
        gids.resize(old + n);
        if (n == 0) break;
        lastStop = stop;
        if (n < want) break;
        // All wanted were stored: on past the comma after the last, if one follows.
        pos = stop;
        while (pos < scanEnd && isListSpace(static_cast<unsigned char>(text[pos])))
            pos++;
        if (pos >= scanEnd || text[pos] != ',') break;
        pos++;
    }
    if (gids.size() == first) return;
    size_t lastStart = lastStop;
    while (lastStart > begin && isLevelDigit(static_cast<unsigned char>(text[lastStart - 1])))
        lastStart--;
    gids.pop_back();
    frames.back().index += gids.size() - first;
    skipped += lastStart - begin;
    cursor->at = text + lastStart;
}

uint64_t JsonMapReader::likelyCells() const {
    if (layer.hasWidth && layer.hasHeight && layer.width >= 0 && layer.height >= 0)
        return uint64_t(layer.width) * uint64_t(layer.height);
    if (hasField[0] && hasField[1] && map->width >= 0 && map->height >= 0)
        return uint64_t(map->width) * uint64_t(map->height);
    return UINT64_MAX;
}

// A tile layer's data is decoded once its encoding and size are known:
// here when the layer or the map has given the size, else at the map's end.
// A pointer names no layer a designer can find in Tiled: the places of a
// layer's faults carry its name and id.
bool JsonMapReader::failLayer(const LayerRead& l, const std::string& place,
                              const std::string& reason) {
    return fail(place + " (" + mapLayerLabel(l.layer.name, l.id) + ")", reason);
}

bool JsonMapReader::endOfLayer() {
    LayerRead& l = layer;
    l.layer.type = l.type == "tilelayer"     ? MAP_TILE_LAYER
                   : l.type == "objectgroup" ? MAP_OBJECT_LAYER
                   : l.type == "group"       ? MAP_GROUP_LAYER
                                             : MAP_OTHER_LAYER;
    if (l.layer.type == MAP_TILE_LAYER && l.gidFailed) return failLayer(l, l.gidPlace, l.gidReason);
    if (l.layer.type == MAP_OBJECT_LAYER && l.objectsNotArray)
        return failLayer(l, l.layer.place + "/objects", "objects is not an array");
    if (l.layer.type != MAP_TILE_LAYER) {
        l.layer.gids = TileLayer();
        l.dataText = std::string();
    } else if (l.hasChunks) {
        return failLayer(l, l.layer.place + "/chunks",
                         "the layer's data is in chunks, as in an infinite map");
    } else if (l.data == V_NONE) {
        return failLayer(l, l.layer.place, "layer " + quoteText(l.layer.name) + " has no data");
    }
    if (l.layer.type == MAP_TILE_LAYER && !(l.hasWidth && l.hasHeight) &&
        !(hasField[0] && hasField[1])) {
        waiting.push_back(std::move(l));
        map->layers.push_back(MapLayer()); // its place in the order
        return true;
    }
    if (l.layer.type == MAP_TILE_LAYER && !tileData(l)) return false;
    map->layers.push_back(std::move(labelled(l).layer));
    return true;
}

// The layer's place, for what levelFromMap finds wrong with it.
LayerRead& JsonMapReader::labelled(LayerRead& l) {
    l.layer.place += " (" + mapLayerLabel(l.layer.name, l.id) + ")";
    return l;
}

bool JsonMapReader::tileData(LayerRead& l) {
    const int64_t width = l.hasWidth ? l.width : map->width;
    const int64_t height = l.hasHeight ? l.height : map->height;
    if (width < 0 || height < 0)
        return failLayer(l, l.layer.place,
                         "layer " + quoteText(l.layer.name) + " is " + std::to_string(width) +
                             " x " + std::to_string(height));
    l.layer.width = width, l.layer.height = height;
    const uint64_t cells = uint64_t(width) * uint64_t(height);
    const std::string at = l.layer.place + "/data";
    std::string reason;
    if (l.encoding.empty() || l.encoding == "csv") {
        if (!l.compression.empty())
            return failLayer(l, l.layer.place + "/compression",
                             "compression without base64 encoding");
        if (l.data != V_ARRAY) return failLayer(l, at, "data is not an array of gids");
        if (l.dataCount != cells)
            return failLayer(l, at,
                             "data holds " + std::to_string(l.dataCount) + " gids, not the " +
                                 std::to_string(cells) + " cells of the layer");
        return true;
    }
    const bool base64 = l.encoding == "base64";
    if (base64 && l.data != V_STRING) return failLayer(l, at, "base64 data that is not a string");
    if (decodeLayerData(l.dataText.data(), l.dataText.size(), l.encoding, l.compression, cells,
                        &l.layer.gids, &reason) != 0)
        return failLayer(l, base64 ? at : l.layer.place + "/encoding", reason);
    l.dataText = std::string();
    return true;
}

} // namespace json_map
