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
//
// The reader's state and the map of which file reads what are in
// internal/json_map_reader.h; this file holds the document: the entry point,
// the dispatch of the parser's events and the map's own members.
#include "tools/convert/map_json.h"

#include "text/number_scan.h"
#include "text/quote_text.h"
#include "tools/convert/internal/json_map_reader.h"
#include "tools/convert/map_level.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace json_map {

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

// container: the value is an array or object read as what it is not; its
// contents are then skipped.
bool JsonMapReader::scalar(Value& value, bool container) {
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
        ok = tileOffsetMember(key, value);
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
        propertyMember(key, value);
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

bool JsonMapReader::rootMember(const std::string& key, Value& value) {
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

// The start of an array or object: a frame for what the level reads in it, or
// its contents skipped.
bool JsonMapReader::open(bool isArray) {
    if (skipDepth > 0) {
        skipDepth++;
        return true;
    }
    if (frames.empty()) return openMap(isArray);
    const Frame& top = frames.back();
    const std::string& key = top.key;
    const std::string place = here();
    switch (top.context) {
    case C_ROOT:
        return openInMap(key, isArray, place);
    case C_MAP_PROPERTIES:
    case C_OBJECT_PROPERTIES:
    case C_LAYER_PROPERTIES:
        if (!isArray) return startProperty(place);
        break;
    case C_TILESETS:
        if (!isArray) return startTileset(place);
        return asScalar(isArray);
    case C_LAYERS:
        if (!isArray) return startLayer(place);
        return asScalar(isArray);
    case C_LAYER:
        return openInLayer(key, isArray, place);
    case C_DATA:
        return asScalar(isArray);
    case C_OBJECTS:
        // Past more visible objects than a table holds, the rest are not read.
        if (!isArray && layer.visibleObjects <= uint64_t(MARKER_SLOTS)) {
            startObject(place);
            return push(C_OBJECT, place), true;
        }
        if (isArray) return asScalar(isArray);
        break;
    case C_OBJECT:
        return openInObject(key, isArray, place);
    case C_TILESET:
        if (!isArray && key == "tileoffset") return push(C_TILE_OFFSET, place), true;
        return asScalar(isArray);
    case C_TILE_OFFSET:
        if (key == "x" || key == "y") return asScalar(isArray);
        break;
    case C_PROPERTY:
        if (key == "value") property.value.kind = isArray ? V_ARRAY : V_OBJECT;
        break;
    }
    return skipValue();
}

// The document's own value, which must be the map's object.
bool JsonMapReader::openMap(bool isArray) {
    if (seenRoot || isArray) return fail("", "the document is not a JSON object");
    seenRoot = true;
    map->propertiesPlace = "/properties";
    push(C_ROOT, "");
    return true;
}

// An array or object as a member of the map: its lists are read; where the
// map takes a scalar it is one of the wrong kind.
bool JsonMapReader::openInMap(const std::string& key, bool isArray, const std::string& place) {
    if (isArray && key == "properties") return push(C_MAP_PROPERTIES, place), true;
    if (isArray && key == "tilesets") return push(C_TILESETS, place), true;
    if (isArray && key == "layers") {
        hasLayers = true;
        return push(C_LAYERS, place), true;
    }
    if (key == "properties" || key == "tilesets" || key == "layers" || key == "orientation" ||
        key == "infinite")
        return asScalar(isArray);
    for (const MapField& field : MAP_FIELDS)
        if (key == field.name) return asScalar(isArray);
    return skipValue();
}

// A value the level does not use: its contents are skipped by counting their
// depth, and it is counted in the top frame at its end.
bool JsonMapReader::skipValue() {
    skipDepth = 1;
    return true;
}

// An array or object where a scalar is expected: handled as a scalar of
// that kind, and its contents skipped.
bool JsonMapReader::asScalar(bool isArray) {
    Value value;
    value.kind = isArray ? V_ARRAY : V_OBJECT;
    return scalar(value, true);
}

bool JsonMapReader::close() {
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
        if (layer.dataCount * 16 < layer.layer.gids.capacity()) layer.layer.gids.shrink_to_fit();
        break;
    case C_OBJECT:
        ok = endOfObject();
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

bool JsonMapReader::endOfMap() {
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

bool JsonMapReader::parse_error(std::size_t position, const std::string& lastToken,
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

std::string JsonMapReader::lineAndColumn(size_t byte) const {
    const size_t end = std::min(byte, length);
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < end; i++)
        if (text[i] == '\n') line++, lineStart = i + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
}

} // namespace json_map

using namespace json_map;

namespace {

// The parser reads the text through this iterator, whose copies share one
// cursor, so that the reader can move it; the end iterator has none. It is
// local to this file so that the parser made for it is too, which lets the
// compiler inline the parser's lexer into its loop (with a type other files
// could name, it did not).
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
