// json_map_reader.h - the JSON map reader's state, shared by the files that
// read each part of a map (level_maps' own; nothing else includes it).
//
// JsonMapReader is the handler nlohmann-json's SAX parser calls: its events
// (at the end of the record) dispatch on the top frame to the members that
// read what the frame holds, and fail() records the first fault in *error and
// stops the parse. Where each part is read:
//   map_json_read.cpp             the document: the entry point, the events'
//                                 dispatch, the map's own members, parse errors
//   map_json_read_layers.cpp      layers, their data arrays and decoding
//   map_json_read_objects.cpp     the objects of object layers
//   map_json_read_tilesets.cpp    tilesets and their tile offsets
//   map_json_read_properties.cpp  the properties of the map, layers and objects
// What the parser or a member throws (std::bad_alloc) is caught in
// levelFromJson: no exception leaves the reader.
#pragma once

#include "tools/convert/map_level.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <vector>

namespace json_map {

using nlohmann::json;

// Where the parser reads next: the reader moves it on past what the block
// scan takes (the iterator over it is map_json_read.cpp's own).
struct TextCursor {
    const char* at;
};

// What a value is, for messages that say what was found instead.
enum ValueKind {
    V_NONE,
    V_NULL,
    V_BOOL,
    V_INTEGER,
    V_UNSIGNED,
    V_FRACTION,
    V_STRING,
    V_ARRAY,
    V_OBJECT
};

const char* kindName(ValueKind kind);

// A scalar as the parser gave it; text is the number's own text (fractions).
struct Value {
    ValueKind kind = V_NONE;
    bool flag = false;
    int64_t integer = 0;
    uint64_t unsignedValue = 0;
    double fraction = 0;
    std::string text;
};

// Text from the file in a message: at most this many bytes of it, escaped and
// quoted where it must be (quote_text.h).
constexpr size_t SHOWN_TEXT = MAP_SHOWN_BYTES;
std::string shown(const std::string& text);

// An integer value, or the reason it is not one ("<what> is string, not a
// whole number").
int wholeNumber(const Value& value, const std::string& what, int64_t* out, std::string* reason);

// Where a frame's values go.
enum Context {
    C_ROOT,
    C_MAP_PROPERTIES,
    C_TILESETS,
    C_TILESET,
    C_LAYERS,
    C_LAYER,
    C_DATA,
    C_OBJECTS,
    C_OBJECT,
    C_OBJECT_PROPERTIES,
    C_LAYER_PROPERTIES,
    C_PROPERTY,
    C_TILE_OFFSET,
};

// An int property being read: its members may come in any order.
struct PropertyRead {
    std::string place;
    bool hasName = false;
    std::string name;
    bool hasType = false;
    std::string type;
    Value value;
};

// A tile or object layer being read, finished at its end.
struct LayerRead {
    MapLayer layer;
    std::string type;
    bool hasWidth = false, hasHeight = false;
    int64_t width = 0, height = 0;
    bool hasChunks = false;
    ValueKind data = V_NONE;
    std::string dataText; // a string's data, decoded at the end
    uint64_t dataCount = 0;
    std::string encoding, compression;
    bool objectsNotArray = false;
    int64_t id = 0;
    uint64_t visibleObjects = 0;
    // The first bad gid: reported at the layer's end, when its name and id
    // are known, so that the designer can find the layer in Tiled.
    bool gidFailed = false;
    std::string gidPlace, gidReason;
};

struct Frame {
    Context context;
    std::string place;
    std::string key; // the member being read, in objects
    uint64_t index;  // elements so far, in arrays
    // The members so far, in objects: a second of one name is refused, not
    // read last-wins. One look-up per member, none per cell.
    std::unordered_set<std::string> keys;
};

struct JsonMapReader {
    const char* text = nullptr;
    size_t length = 0;
    TextCursor* cursor = nullptr; // where the parser reads next
    size_t scanEnd = 0;           // the block scan's part of the text, with its slack
    size_t skipped = 0;           // bytes the parser did not read, taken by the scan
    MapData* map = nullptr;
    MapError* error = nullptr;
    bool failed = false;
    std::vector<Frame> frames;
    uint64_t skipDepth = 0; // inside a value the level does not use
    uint64_t gidsRead = 0;  // numbers of the data arrays so far
    bool seenRoot = false;
    bool hasField[MAP_FIELD_COUNT] = {};
    bool hasLayers = false;
    LayerRead layer;
    MapObject object;
    PropertyRead property;
    bool hasFirstGid = false;
    bool objectPoint = false, objectGid = false;
    int64_t objectId = 0;
    std::string objectName;
    // The first bad position: reported at the object's end, named as Tiled
    // shows the object.
    std::string positionPlace, positionReason;
    std::vector<LayerRead> waiting; // layers whose size the map gives, once it is known

    bool fail(const std::string& place, const std::string& reason) {
        failed = true;
        mapFail(error, place, reason);
        return false;
    }

    // The place of the value being read: the member or element of the top frame.
    std::string here() const {
        if (frames.empty()) return "";
        const Frame& top = frames.back();
        const bool array = top.context == C_MAP_PROPERTIES || top.context == C_TILESETS ||
                           top.context == C_LAYERS || top.context == C_DATA ||
                           top.context == C_OBJECTS || top.context == C_OBJECT_PROPERTIES ||
                           top.context == C_LAYER_PROPERTIES;
        return top.place + "/" + (array ? std::to_string(top.index) : top.key);
    }

    // A value has been read in the top frame.
    void advance() {
        if (!frames.empty()) frames.back().index++;
    }

    void push(Context context, const std::string& place) {
        frames.push_back({context, place, "", 0, {}});
    }

    // The document (map_json_read.cpp)
    bool scalar(Value& value, bool container = false);
    bool rootMember(const std::string& key, Value& value);
    bool open(bool isArray);
    bool openMap(bool isArray);
    bool openInMap(const std::string& key, bool isArray, const std::string& place);
    bool skipValue();
    bool asScalar(bool isArray);
    bool close();
    bool endOfMap();
    std::string lineAndColumn(size_t byte) const;

    // Layers (map_json_read_layers.cpp)
    bool startLayer(const std::string& place);
    bool openInLayer(const std::string& key, bool isArray, const std::string& place);
    bool startData(const std::string& place);
    bool layerMember(const std::string& key, Value& value);
    bool gid(const Value& value);
    void scanGids();
    uint64_t likelyCells() const;
    bool failLayer(const LayerRead& l, const std::string& place, const std::string& reason);
    bool endOfLayer();
    static LayerRead& labelled(LayerRead& l);
    bool tileData(LayerRead& l);

    // Objects (map_json_read_objects.cpp)
    void startObject(const std::string& place);
    bool openInObject(const std::string& key, bool isArray, const std::string& place);
    bool position(const Value& value, const std::string& key, int32_t* out);
    bool objectMember(const std::string& key, const Value& value);
    bool endOfObject();

    // Tilesets (map_json_read_tilesets.cpp)
    bool startTileset(const std::string& place);
    bool tilesetMember(const std::string& key, Value& value);
    bool tileOffsetMember(const std::string& key, const Value& value);

    // Properties (map_json_read_properties.cpp)
    bool startProperty(const std::string& place);
    void propertyMember(const std::string& key, const Value& value);
    bool endOfProperty(Context owner);

    // ---------------------------------------------------------------------
    // The parser's interface

    bool null() {
        Value v;
        v.kind = V_NULL;
        return scalar(v);
    }
    bool boolean(bool b) {
        Value v;
        v.kind = V_BOOL;
        v.flag = b;
        return scalar(v);
    }
    bool number_integer(json::number_integer_t n) {
        Value v;
        v.kind = n < 0 ? V_INTEGER : V_UNSIGNED;
        v.integer = n;
        v.unsignedValue = uint64_t(n);
        return scalar(v);
    }
    bool number_unsigned(json::number_unsigned_t n) {
        if (skipDepth == 0 && !frames.empty() && frames.back().context == C_DATA &&
            n <= UINT32_MAX) {
            // The one event of a large map: straight into the layer.
            layer.layer.gids.push_back(int32_t(uint32_t(n)));
            frames.back().index++;
            return true;
        }
        Value v;
        v.kind = V_UNSIGNED;
        v.unsignedValue = n;
        return scalar(v);
    }
    bool number_float(json::number_float_t f, const json::string_t& text) {
        Value v;
        v.kind = V_FRACTION;
        v.fraction = f;
        v.text = text.substr(0, SHOWN_TEXT + 1);
        return scalar(v);
    }
    bool string(json::string_t& s) {
        Value v;
        v.kind = V_STRING;
        v.text = std::move(s);
        return scalar(v);
    }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return open(false); }
    bool key(json::string_t& k) {
        if (skipDepth > 0 || frames.empty()) return true;
        Frame& top = frames.back();
        if (!top.keys.insert(k).second)
            return fail(top.place + "/" + shown(k),
                        "the member " + shown(k) + " is given twice in one object");
        top.key = k;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(true); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& e);
};

} // namespace json_map
