// JSON maps, reading: the parser's events (nlohmann-json's SAX interface) fill
// a MapData as they come, the data arrays straight into the layers; no
// document of the whole map is built. Members may come in any order (Tiled
// writes them sorted, so a layer's data comes before its encoding and the map's
// layers before its width), so what needs another member waits for the end of
// the object that holds it. Values the level does not use are skipped by
// counting their depth: nesting costs no memory. The parser's exceptions stay
// inside this file.
//
// The long runs of plain numbers in a data array are read by the block scan
// instead of the parser: at the array's '[' the reader takes what the scan
// stores and moves the parser's cursor on to the last of those numbers, which
// the parser then reads itself, and so goes on as if it had read them all.
// Whatever the scan leaves (other numbers, errors, the array's end) the parser
// reads as always; the bytes it skipped are added back to its error positions.
#include "tools/convert/map_json.h"

#include "level/page_commit.h"
#include "text/number_scan.h"
#include "text/quote_text.h"
#include "tools/convert/layer_data.h"
#include "tools/convert/map_level.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// The parser reads the text through this iterator, whose copies share one
// cursor, so that the reader can move it; the end iterator has none.
struct TextCursor {
    const char* at;
};
struct TextIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    TextCursor* cursor;
    const char* end;
    const char* at() const { return cursor ? cursor->at : end; }
    reference operator*() const { return *cursor->at; }
    TextIterator& operator++() {
        ++cursor->at;
        return *this;
    }
    TextIterator operator++(int) {
        TextIterator before = *this;
        ++cursor->at;
        return before;
    }
    bool operator==(const TextIterator& other) const { return at() == other.at(); }
    bool operator!=(const TextIterator& other) const { return at() != other.at(); }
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

const char* kindName(ValueKind kind) {
    switch (kind) {
    case V_NULL:
        return "null";
    case V_BOOL:
        return "boolean";
    case V_INTEGER:
    case V_UNSIGNED:
        return "a number";
    case V_FRACTION:
        return "a fraction";
    case V_STRING:
        return "string";
    case V_ARRAY:
        return "array";
    case V_OBJECT:
        return "object";
    case V_NONE:
        break;
    }
    return "nothing";
}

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

std::string shown(const std::string& text) {
    return quoteText(text, QUOTE_IF_NEEDED, SHOWN_TEXT);
}

// An integer value, or the reason it is not one ("<what> is string, not a
// whole number").
int wholeNumber(const Value& value, const std::string& what, int64_t* out, std::string* reason) {
    if (value.kind == V_UNSIGNED) {
        if (value.unsignedValue > uint64_t(INT64_MAX)) {
            *reason = what + " is out of range";
            return 1;
        }
        *out = int64_t(value.unsignedValue);
        return 0;
    }
    if (value.kind == V_INTEGER) {
        *out = value.integer;
        return 0;
    }
    // A whole number too large for 64 bits is read as a fraction.
    if (value.kind == V_FRACTION && std::fabs(value.fraction) >= 9223372036854775808.0) {
        *reason = what + " is out of range";
        return 1;
    }
    *reason = what + " is " + kindName(value.kind) + ", not a whole number";
    return 1;
}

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

    // ---------------------------------------------------------------------
    // Scalars

    // container: the value is an array or object read as what it is not; its
    // contents are then skipped.
    bool scalar(Value& value, bool container = false) {
        if (skipDepth > 0) return true;
        if (frames.empty()) return fail("", "the document is not a JSON object");
        Frame& top = frames.back();
        const std::string& key = top.key;
        bool ok = true;
        switch (top.context) {
        case C_ROOT:
            ok = rootMember(key, value);
            break;
        case C_TILESET:
            ok = tilesetMember(key, value);
            break;
        case C_TILE_OFFSET:
            if (key == "x" || key == "y") {
                MapTileset& tileset = map->tilesets.back();
                std::string reason;
                if (wholeNumber(value, key, key == "x" ? &tileset.offsetX : &tileset.offsetY,
                                &reason) != 0)
                    return fail(here(), reason);
            }
            break;
        case C_LAYER:
            ok = layerMember(key, value);
            break;
        case C_DATA:
            ok = gid(value);
            break;
        case C_OBJECT:
            ok = objectMember(key, value);
            break;
        case C_PROPERTY:
            if (key == "name" && value.kind == V_STRING) {
                property.hasName = true;
                property.name = value.text;
            } else if (key == "type" && value.kind == V_STRING) {
                property.hasType = true;
                property.type = value.text;
            } else if (key == "value") {
                property.value = value;
            }
            break;
        case C_MAP_PROPERTIES:
        case C_OBJECT_PROPERTIES:
        case C_LAYER_PROPERTIES:
            break; // a property that is not an object names nothing
        case C_TILESETS:
            return fail(here() + "/firstgid", "no member firstgid");
        case C_LAYERS:
            return fail(here(), "a layer that is not a JSON object");
        case C_OBJECTS:
            if (layer.visibleObjects <= uint64_t(MARKER_SLOTS))
                return fail(here(), "the object is not a JSON object");
            break;
        }
        if (container)
            skipDepth = 1;
        else
            advance();
        return ok;
    }

    bool rootMember(const std::string& key, Value& value) {
        for (int k = 0; k < MAP_FIELD_COUNT; k++) {
            if (key != MAP_FIELDS[k].name) continue;
            std::string reason;
            if (wholeNumber(value, key, &(map->*MAP_FIELDS[k].value), &reason) != 0)
                return fail(here(), reason);
            hasField[k] = true;
            return true;
        }
        if (key == "orientation") {
            if (value.kind != V_STRING) return fail(here(), "orientation is not a string");
            map->orientation = value.text;
        } else if (key == "renderorder") {
            if (value.kind != V_STRING) return fail(here(), "renderorder is not a string");
            map->renderOrder = value.text;
        } else if (key == "infinite") {
            if (value.kind != V_BOOL) return fail(here(), "infinite is not true or false");
            map->infinite = value.flag;
        } else if (key == "properties") {
            return fail(here(), "properties is not an array");
        } else if (key == "tilesets") {
            return fail(here(), "tilesets is not an array");
        } else if (key == "layers") {
            return fail(here(), "no array of layers");
        }
        return true;
    }

    bool tilesetMember(const std::string& key, Value& value) {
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

    bool layerMember(const std::string& key, Value& value) {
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

    bool gid(const Value& value) {
        if (value.kind != V_UNSIGNED || value.unsignedValue > UINT32_MAX) {
            const std::string found = value.kind == V_INTEGER ? std::to_string(value.integer)
                                      : value.kind == V_UNSIGNED
                                          ? std::to_string(value.unsignedValue)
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

    bool position(const Value& value, const std::string& key, int32_t* out) {
        if (!positionPlace.empty()) return true;
        std::string reason;
        if (value.kind == V_INTEGER || value.kind == V_UNSIGNED) {
            const bool inRange = value.kind == V_INTEGER
                                     ? value.integer >= INT32_MIN && value.integer <= INT32_MAX
                                     : value.unsignedValue <= uint64_t(INT32_MAX);
            if (inRange) {
                *out =
                    value.kind == V_INTEGER ? int32_t(value.integer) : int32_t(value.unsignedValue);
                return true;
            }
            reason = key + " is outside the signed 32-bit range";
        } else if (value.kind != V_FRACTION) {
            reason = key + " is not a number";
        } else if (mapInteger(value.fraction, key + " (" + shown(value.text) + ")", out, &reason) ==
                   0) {
            return true;
        }
        positionPlace = here();
        positionReason = reason;
        return true;
    }

    bool objectMember(const std::string& key, const Value& value) {
        if (key == "x") return position(value, key, &object.x);
        if (key == "y") return position(value, key, &object.y);
        if (key == "id" && (value.kind == V_INTEGER || value.kind == V_UNSIGNED))
            objectId = value.kind == V_INTEGER ? value.integer : int64_t(value.unsignedValue);
        if (key == "name" && value.kind == V_STRING) objectName = value.text;
        if (key == "visible") {
            if (value.kind != V_BOOL) return fail(here(), "visible is not true or false");
            object.visible = value.flag;
        }
        if (key == "point") objectPoint = value.kind == V_BOOL && value.flag;
        if (key == "gid") objectGid = true;
        if (key == "template") object.fromTemplate = true;
        if (key == "properties") return fail(here(), "properties is not an array");
        // Tiled writes an empty name and type, and rotation 0, for every object.
        if ((key == "name" || key == "type" || key == "class") && value.kind == V_STRING &&
            !value.text.empty())
            mapNote(map, key == "name" ? NOTE_OBJECT_NAMES : NOTE_OBJECT_TYPES, object.place,
                    value.text);
        if (key == "rotation" &&
            ((value.kind == V_FRACTION && value.fraction != 0) ||
             ((value.kind == V_INTEGER || value.kind == V_UNSIGNED) && value.unsignedValue != 0)))
            mapNote(map, NOTE_OBJECT_ROTATIONS, object.place,
                    value.kind == V_FRACTION  ? shown(value.text)
                    : value.kind == V_INTEGER ? std::to_string(value.integer)
                                              : std::to_string(value.unsignedValue));
        return true;
    }

    // ---------------------------------------------------------------------
    // Containers

    void push(Context context, const std::string& place) {
        frames.push_back({context, place, "", 0});
    }

    bool open(bool isArray) {
        if (skipDepth > 0) {
            skipDepth++;
            return true;
        }
        if (frames.empty()) {
            if (seenRoot || isArray) return fail("", "the document is not a JSON object");
            seenRoot = true;
            map->propertiesPlace = "/properties";
            push(C_ROOT, "");
            return true;
        }
        const Frame& top = frames.back();
        const std::string& key = top.key;
        const std::string place = here();
        switch (top.context) {
        case C_ROOT:
            if (isArray && key == "properties") return push(C_MAP_PROPERTIES, place), true;
            if (isArray && key == "tilesets") return push(C_TILESETS, place), true;
            if (isArray && key == "layers") {
                hasLayers = true;
                return push(C_LAYERS, place), true;
            }
            if (key == "properties" || key == "tilesets" || key == "layers" ||
                key == "orientation" || key == "infinite")
                return asScalar(isArray);
            for (const MapField& field : MAP_FIELDS)
                if (key == field.name) return asScalar(isArray);
            break;
        case C_MAP_PROPERTIES:
        case C_OBJECT_PROPERTIES:
        case C_LAYER_PROPERTIES:
            if (!isArray) {
                property = PropertyRead();
                property.place = place;
                return push(C_PROPERTY, place), true;
            }
            break;
        case C_TILESETS:
            if (!isArray) {
                map->tilesets.push_back(MapTileset());
                map->tilesets.back().place = place;
                hasFirstGid = false;
                return push(C_TILESET, place), true;
            }
            return asScalar(isArray);
        case C_LAYERS:
            if (!isArray) {
                layer = LayerRead();
                layer.layer.place = place;
                return push(C_LAYER, place), true;
            }
            return asScalar(isArray);
        case C_LAYER:
            if (isArray && key == "data") {
                layer.data = V_ARRAY;
                layer.layer.gids.clear();
                // Room for as many numbers as the rest of the text could hold
                // (a digit and a comma each): address space only, memory is
                // what is filled.
                layer.layer.gids.reserve(
                    std::min(likelyCells(), length / 2 + 1 - std::min(gidsRead, length / 2 + 1)));
                push(C_DATA, place);
                scanGids();
                return true;
            }
            if (isArray && key == "objects") return push(C_OBJECTS, place), true;
            if (isArray && key == "properties") return push(C_LAYER_PROPERTIES, place), true;
            if (key == "chunks" || key == "objects" || key == "data") return asScalar(isArray);
            break;
        case C_DATA:
            return asScalar(isArray);
        case C_OBJECTS:
            // Past more visible objects than a table holds, the rest are not read.
            if (!isArray && layer.visibleObjects <= uint64_t(MARKER_SLOTS)) {
                object = MapObject();
                object.place = place;
                object.visible = true;
                objectPoint = objectGid = false;
                objectId = 0;
                objectName.clear();
                positionPlace.clear();
                return push(C_OBJECT, place), true;
            }
            if (isArray) return asScalar(isArray);
            break;
        case C_OBJECT:
            if (isArray && key == "properties") return push(C_OBJECT_PROPERTIES, place), true;
            if (key == "x" || key == "y" || key == "properties") return asScalar(isArray);
            if (key == "gid") objectGid = true;
            if (key == "template") object.fromTemplate = true;
            break;
        case C_TILESET:
            if (!isArray && key == "tileoffset") return push(C_TILE_OFFSET, place), true;
            return asScalar(isArray);
        case C_TILE_OFFSET:
            if (key == "x" || key == "y") return asScalar(isArray);
            break;
        case C_PROPERTY:
            if (top.context == C_PROPERTY && key == "value")
                property.value.kind = isArray ? V_ARRAY : V_OBJECT;
            break;
        }
        skipDepth = 1;
        return true;
    }

    // An array or object where a scalar is expected: handled as a scalar of
    // that kind, and its contents skipped.
    bool asScalar(bool isArray) {
        Value value;
        value.kind = isArray ? V_ARRAY : V_OBJECT;
        return scalar(value, true);
    }

    // At a data array's '[': its leading run of plain numbers into the layer
    // but the last, which the parser is moved on to and reads.
    void scanGids() {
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
            const size_t n = scanShortNumbers(text, pos, scanEnd, gids.data() + old, want, &stop,
                                              NUMBERS_IN_JSON);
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

    uint64_t likelyCells() const {
        if (layer.hasWidth && layer.hasHeight && layer.width >= 0 && layer.height >= 0)
            return uint64_t(layer.width) * uint64_t(layer.height);
        if (hasField[0] && hasField[1] && map->width >= 0 && map->height >= 0)
            return uint64_t(map->width) * uint64_t(map->height);
        return UINT64_MAX;
    }

    bool close() {
        if (skipDepth > 0) {
            // The value skipped was a member or element of the top frame.
            if (--skipDepth == 0) advance();
            return true;
        }
        const Frame top = std::move(frames.back());
        frames.pop_back();
        bool ok = true;
        switch (top.context) {
        case C_ROOT:
            ok = endOfMap();
            break;
        case C_TILESET:
            if (!hasFirstGid) ok = fail(top.place + "/firstgid", "no member firstgid");
            break;
        case C_LAYER:
            ok = endOfLayer();
            break;
        case C_DATA:
            layer.dataCount = layer.layer.gids.size();
            gidsRead += layer.dataCount;
            // Room far beyond what was filled goes back, so that many short
            // arrays cannot each hold the room of the whole text.
            if (layer.dataCount * 16 < layer.layer.gids.capacity())
                layer.layer.gids.shrink_to_fit();
            break;
        case C_OBJECT:
            object.isPoint = objectPoint && !objectGid;
            object.label = mapObjectLabel(objectId, objectName, layer.layer.name);
            if (!positionPlace.empty()) {
                ok = fail(positionPlace, object.label + ": " + positionReason);
                break;
            }
            layer.layer.objects.push_back(object);
            layer.visibleObjects += object.visible;
            break;
        case C_PROPERTY:
            ok = endOfProperty(frames.back().context);
            break;
        default:
            break;
        }
        advance();
        return ok;
    }

    // An int property the level reads: the map's headers, an object's slot and
    // kind; a layer's properties are all noted.
    bool endOfProperty(Context owner) {
        const PropertyRead& p = property;
        if (!p.hasName) return true;
        if (owner == C_LAYER_PROPERTIES) {
            mapNote(map, NOTE_LAYER_PROPERTIES, p.place, p.name);
            return true;
        }
        const bool ofMap = owner == C_MAP_PROPERTIES;
        bool* found = nullptr;
        int64_t* value = nullptr;
        if (ofMap) {
            for (int k = 0; k < 3; k++)
                if (p.name == MAP_HEADER_NAMES[k])
                    found = &map->hasHeader[k], value = &map->header[k];
        } else if (p.name == "slot") {
            found = &object.hasSlot, value = &object.slot;
        } else if (p.name == "kind") {
            found = &object.hasKind, value = &object.kind;
        }
        if (!found) {
            mapNote(map, ofMap ? NOTE_MAP_PROPERTIES : NOTE_OBJECT_PROPERTIES, p.place, p.name);
            return true;
        }
        if (*found) return fail(p.place, "a second property " + p.name);
        if (!p.hasType || p.type != "int")
            return fail(p.place, "property " + p.name + " is not of type int");
        if (p.value.kind == V_NONE) return fail(p.place + "/value", "no member value");
        std::string reason;
        if (wholeNumber(p.value, "value", value, &reason) != 0)
            return fail(p.place + "/value", reason);
        *found = true;
        return true;
    }

    // A tile layer's data is decoded once its encoding and size are known:
    // here when the layer or the map has given the size, else at the map's end.
    // A pointer names no layer a designer can find in Tiled: the places of a
    // layer's faults carry its name and id.
    bool failLayer(const LayerRead& l, const std::string& place, const std::string& reason) {
        return fail(place + " (" + mapLayerLabel(l.layer.name, l.id) + ")", reason);
    }

    bool endOfLayer() {
        LayerRead& l = layer;
        l.layer.type = l.type == "tilelayer"     ? MAP_TILE_LAYER
                       : l.type == "objectgroup" ? MAP_OBJECT_LAYER
                       : l.type == "group"       ? MAP_GROUP_LAYER
                                                 : MAP_OTHER_LAYER;
        if (l.layer.type == MAP_TILE_LAYER && l.gidFailed)
            return failLayer(l, l.gidPlace, l.gidReason);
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
    static LayerRead& labelled(LayerRead& l) {
        l.layer.place += " (" + mapLayerLabel(l.layer.name, l.id) + ")";
        return l;
    }

    bool tileData(LayerRead& l) {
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
        if (base64 && l.data != V_STRING)
            return failLayer(l, at, "base64 data that is not a string");
        if (decodeLayerData(l.dataText.data(), l.dataText.size(), l.encoding, l.compression, cells,
                            &l.layer.gids, &reason) != 0)
            return failLayer(l, base64 ? at : l.layer.place + "/encoding", reason);
        l.dataText = std::string();
        return true;
    }

    bool endOfMap() {
        for (int k = 0; k < MAP_FIELD_COUNT; k++) {
            const MapField& field = MAP_FIELDS[k];
            if (!hasField[k] && field.required)
                return fail(std::string("/") + field.name, std::string("no member ") + field.name);
            if (!hasField[k]) map->*field.value = field.fallback;
        }
        if (!hasLayers) return fail("/layers", "no array of layers");
        if (checkMapAttributes(*map, "", error) != 0) return failed = true, false;
        size_t next = 0;
        for (MapLayer& slot : map->layers) {
            if (!slot.place.empty()) continue;
            LayerRead& l = waiting[next++];
            if (!tileData(l)) return false;
            slot = std::move(labelled(l).layer);
        }
        return true;
    }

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
        if (skipDepth == 0 && !frames.empty()) frames.back().key = k;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(true); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& e) {
        if (failed) return false;
        failed = true;
        position += skipped;
        const std::string place = lineAndColumn(position > 0 ? position - 1 : 0);
        if (e.id == 406) {
            mapFail(error, place, "a number out of range (" + shown(lastToken) + ")");
            return false;
        }
        // The message ends with the last token read, in the library's quotes,
        // and what was expected: the token is the file's and is quoted as such.
        const std::string message = e.what();
        const size_t colon = message.rfind(": ");
        std::string detail;
        if (colon != std::string::npos) {
            const std::string tail = message.substr(colon + 2);
            const size_t close = tail.rfind('\'');
            detail = tail.size() > 1 && tail[0] == '\'' && close > 0
                         ? ": " + quoteText(tail.substr(1, close - 1), QUOTE_ALWAYS, SHOWN_TEXT) +
                               tail.substr(close + 1)
                         : ": " + quoteText(tail, QUOTE_IF_NEEDED, SHOWN_TEXT);
        }
        mapFail(error, place, "not well-formed JSON" + detail);
        return false;
    }

    std::string lineAndColumn(size_t byte) const {
        const size_t end = std::min(byte, length);
        size_t line = 1, lineStart = 0;
        for (size_t i = 0; i < end; i++)
            if (text[i] == '\n') line++, lineStart = i + 1;
        return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
    }
};

} // namespace

int levelFromJson(const char* text, size_t length, Level* level, MapError* error,
                  std::vector<MapError>* notes, const char* mapPath) {
    MapData map = {};
    JsonMapReader reader;
    reader.text = text;
    reader.length = length;
    reader.map = &map;
    reader.error = error;
    // The parser takes a NUL byte for the end of the text, so a map followed by
    // one and anything at all would be read as the map alone.
    const char* nul = static_cast<const char*>(std::memchr(text, '\0', length));
    if (nul)
        return mapFail(error, reader.lineAndColumn(size_t(nul - text)),
                       "not well-formed JSON: a NUL byte");
    TextCursor cursor = {text};
    reader.cursor = &cursor;
    reader.scanEnd = length > NUMBER_SCAN_SLACK ? length - NUMBER_SCAN_SLACK : 0;
    while (reader.scanEnd > 0 &&
           !isListSpace(static_cast<unsigned char>(text[reader.scanEnd - 1])) &&
           text[reader.scanEnd - 1] != ',')
        reader.scanEnd--;
    try {
        json::sax_parse(TextIterator{&cursor, nullptr}, TextIterator{nullptr, text + length},
                        &reader);
    } catch (const std::bad_alloc&) {
        return mapFail(error, "", "not enough memory to read the map");
    }
    if (reader.failed) return 1;
    map.path = mapPath ? mapPath : "";
    if (levelFromMap(map, level, error) != 0) return 1;
    if (notes) *notes = mapNoteLines(map);
    return 0;
}

int levelFromJson(const char* text, size_t length, Level* level, MapError* error) {
    return levelFromJson(text, length, level, error, nullptr);
}
