// TMX read with pugixml, the whole document checked first (map_tmx.h).
#include "tools/convert/map_tmx.h"

#include "text/quote_text.h"
#include "tools/convert/internal/tmx_markup.h"
#include "tools/convert/layer_data.h"
#include "tools/convert/map_text.h"
#include "tools/convert/map_write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <vector>

namespace {

// Places are named for every layer and object as it is read, in document
// order, so lines are counted on from the last place rather than from the top:
// a whole map costs one pass, not one per object after a large layer. The
// parser rewrites the text in place (ends of values, entities, line ends), so
// the line feeds are taken first, one bit a byte.
struct TmxReader {
    std::vector<uint64_t> lineFeeds; // bit i of word i / 64: byte i is '\n'
    size_t length;
    // Exclusive: line feeds before this offset are counted in `line`, a line feed at the offset
    // itself is not yet.
    size_t countedTo; // lines are known up to this offset
    long long line;   // line of countedTo
};

void takeLineFeeds(TmxReader& r, const char* text, size_t length) {
    // One word more than the whole ones holds the last bytes: 130 bytes take three words, the
    // third for bytes 128 and 129. An empty text still gets one word.
    r.lineFeeds.assign(length / 64 + 1, 0);
    r.length = length;
    r.countedTo = 0;
    r.line = 1;
    const char* at = text;
    const char* const end = text + length;
    // When the last byte is a line feed, `at` reaches `end` and the search covers zero bytes,
    // which finds nothing and ends the loop.
    while ((at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at))))) {
        const size_t i = size_t(at - text);
        r.lineFeeds[i / 64] |= uint64_t(1) << (i % 64);
        at++;
    }
}

// Line feeds in bytes [from, to).
long long lineFeedsIn(const TmxReader& r, size_t from, size_t to) {
    // Single bits up to a word boundary, then whole words by population count, then the bits left
    // over. For [60, 200) that is bits 60 to 63, the words for bytes 64 to 191, and bits 192 to
    // 199.
    long long n = 0;
    while (from < to && from % 64 != 0) {
        n += (r.lineFeeds[from / 64] >> (from % 64)) & 1;
        from++;
    }
    for (; from + 64 <= to; from += 64)
        n += __builtin_popcountll(r.lineFeeds[from / 64]);
    for (; from < to; from++)
        n += (r.lineFeeds[from / 64] >> (from % 64)) & 1;
    return n;
}

std::string lineOf(TmxReader& r, ptrdiff_t offset) {
    if (offset < 0) return "";
    const size_t end = std::min(size_t(offset), r.length);
    // An offset behind the last one starts the count again from the top. This happens when a
    // message names an object after one of its properties was noted; the answer is the same, only
    // slower to get.
    if (end < r.countedTo) r.countedTo = 0, r.line = 1;
    r.line += lineFeedsIn(r, r.countedTo, end);
    r.countedTo = end;
    return "line " + std::to_string(r.line);
}

// The node's offset in the parsed buffer matches the line feed bits because both parses are told
// the text is UTF-8, so pugixml does not convert it and shift the bytes.
std::string placeOf(TmxReader& r, pugi::xml_node node) {
    return lineOf(r, node.offset_debug());
}

// A whole decimal integer, nothing before or after it. Returns 0, or 1 with
// what the text is instead ("not a whole number", "out of range").
int parseWhole(const char* text, int64_t* out, const char** instead) {
    // std::from_chars skips no spaces and takes no plus sign, so " 5" and "+5" both fail here.
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, *out);
    // This test comes before the range test: for a number too large, from_chars still consumes
    // every digit, so twenty nines reach `end` and are out of range, while twenty nines followed
    // by "x" are not a whole number.
    if (result.ptr != end || end == text ||
        (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)) {
        *instead = "not a whole number";
        return 1;
    }
    if (result.ec == std::errc::result_out_of_range) {
        *instead = "out of range";
        return 1;
    }
    return 0;
}

// Text from the file in a message, cut to MAP_SHOWN_BYTES: a value as it is
// (quoted only when it must be escaped), or always quoted where the message
// sets it apart.
std::string shown(const char* text) {
    return quoteText(text, QUOTE_IF_NEEDED, MAP_SHOWN_BYTES);
}

std::string shownQuoted(const char* text) {
    return quoteText(text, QUOTE_ALWAYS, MAP_SHOWN_BYTES);
}

// Only an absent attribute takes the fallback; one that is present but empty is refused as not a
// whole number. A null node has no attributes, so it gives the fallback too, which readTileset
// relies on for a missing <tileoffset>.
int intAttribute(TmxReader& r, pugi::xml_node node, const char* name, int64_t fallback,
                 int64_t* out, MapError* error) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
        *out = fallback;
        return 0;
    }
    const char* instead = nullptr;
    if (parseWhole(attribute.value(), out, &instead) != 0)
        return mapFail(error, placeOf(r, node),
                       std::string(name) + " of <" + quoteText(node.name()) + "> is " +
                           shownQuoted(attribute.value()) + ", " + instead);
    return 0;
}

int requiredIntAttribute(TmxReader& r, pugi::xml_node node, const char* name, int64_t* out,
                         MapError* error) {
    // Presence is settled first, so the fallback of 0 passed below is never used.
    if (!node.attribute(name))
        return mapFail(error, placeOf(r, node), "<" + quoteText(node.name()) + "> has no " + name);
    return intAttribute(r, node, name, 0, out, error);
}

// An object's x or y. Tiled writes positions of a million or more with six
// significant digits in exponent form, which loses the low digits: such a
// position is refused rather than read rounded.
int positionAttribute(TmxReader& r, pugi::xml_node node, const std::string& label, const char* name,
                      int32_t* out, MapError* error) {
    const char* text = node.attribute(name).as_string("0");
    const std::string what = label + ": " + name;
    // Looked for before the conversion, since the fixed format below stops at the exponent and
    // could only report "not a number".
    if (std::strpbrk(text, "eE")) {
        // Tiled writes a million or more this way, rounded to six digits;
        // anything else in this form was written by hand.
        const double value = std::strtod(text, nullptr);
        // The value only chooses between the two messages, as both cases are refused:
        // "1.23457e+06" gives the advice about JSON, "5e2" is 500 and gets the plain refusal. fabs
        // puts large negative positions with the first.
        if (std::fabs(value) >= 1e6)
            return mapFail(error, placeOf(r, node),
                           what + " is " + shown(text) +
                               ", rounded to six digits as Tiled writes TMX positions of a "
                               "million or more; convert through a JSON map to keep such "
                               "positions");
        return mapFail(error, placeOf(r, node),
                       what + " is " + shown(text) +
                           ", a number in exponent form; a TMX position is written out in digits");
    }
    double value = 0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value, std::chars_format::fixed);
    std::string reason;
    if (result.ec != std::errc() || result.ptr != end || end == text)
        return mapFail(error, placeOf(r, node),
                       what + " is " + shownQuoted(text) + ", not a number");
    // A fraction can get this far, as the text need only be a number; mapInteger decides whether
    // the value can be an int32_t position. The message gets the text as the file has it, not the
    // parsed double.
    if (mapInteger(value, what + " (" + shown(text) + ")", out, &reason) != 0)
        return mapFail(error, placeOf(r, node), reason);
    return 0;
}

// An int property; *found says whether the element has one of that name.
int intProperty(TmxReader& r, pugi::xml_node owner, const char* name, bool* found, int64_t* out,
                MapError* error) {
    *found = false;
    // The loop goes on after a match so that a second property of the same name is an error and
    // not silently dropped.
    for (pugi::xml_node property : owner.child("properties").children("property")) {
        if (std::strcmp(property.attribute("name").value(), name) != 0) continue;
        if (*found)
            return mapFail(error, placeOf(r, property), std::string("a second property ") + name);
        if (std::strcmp(property.attribute("type").value(), "int") != 0)
            return mapFail(error, placeOf(r, property),
                           std::string("property ") + name + " is not of type int");
        const char* instead = nullptr;
        if (parseWhole(property.attribute("value").value(), out, &instead) != 0)
            return mapFail(error, placeOf(r, property),
                           std::string("property ") + name + " is " +
                               shownQuoted(property.attribute("value").value()) + ", " + instead);
        *found = true;
    }
    return 0;
}

// The one <properties> of an element: a second would be read by no one.
int checkProperties(TmxReader& r, pugi::xml_node owner, MapError* error) {
    // pugixml passes null nodes along: with no <properties>, the sibling of the null node is null
    // as well and the element passes.
    const pugi::xml_node second = owner.child("properties").next_sibling("properties");
    if (!second) return 0;
    return mapFail(error, placeOf(r, second),
                   std::string("a second <properties> in <") + owner.name() +
                       ">; its properties would be lost");
}

// Properties the level has no room for, noted; those it reads are named.
void noteProperties(TmxReader& r, pugi::xml_node owner, MapData* map, MapNoteKind kind,
                    const char* const* kept, int keptCount) {
    for (pugi::xml_node property : owner.child("properties").children("property")) {
        const char* name = property.attribute("name").value();
        bool isKept = false;
        for (int k = 0; k < keptCount; k++)
            if (std::strcmp(name, kept[k]) == 0) isKept = true;
        if (!isKept) mapNote(map, kind, placeOf(r, property), name);
    }
}

// The names readObject passes to intProperty below. A name read there but absent here would be
// reported as lost although the level keeps it.
const char* const MARKER_PROPERTIES[2] = {"slot", "kind"};

int readObject(TmxReader& r, pugi::xml_node node, MapData* map, const std::string& layerName,
               MapObject* object, MapError* error) {
    // Place and label are set before anything can fail or be noted, because the notes and position
    // messages below use them.
    object->place = placeOf(r, node);
    object->label =
        mapObjectLabel(node.attribute("id").as_llong(0), node.attribute("name").value(), layerName);
    // Without the attribute an object is visible; only a value that reads as 0 hides it.
    object->visible = node.attribute("visible").as_int(1) != 0;
    if (checkProperties(r, node, error) != 0) return 1;
    if (*node.attribute("name").value())
        mapNote(map, NOTE_OBJECT_NAMES, object->place, node.attribute("name").value());
    // Either attribute may carry an object's type, so both are looked at, and an object with both
    // gets two notes.
    for (const char* type : {"type", "class"})
        if (*node.attribute(type).value())
            mapNote(map, NOTE_OBJECT_TYPES, object->place, node.attribute(type).value());
    if (node.attribute("rotation").as_double(0) != 0)
        mapNote(map, NOTE_OBJECT_ROTATIONS, object->place, node.attribute("rotation").value());
    noteProperties(r, node, map, NOTE_OBJECT_PROPERTIES, MARKER_PROPERTIES, 2);
    object->fromTemplate = bool(node.attribute("template"));
    // A gid takes precedence: an object that has one is not a point even when it holds a <point>
    // child.
    object->isPoint = !node.attribute("gid") && node.child("point");
    // The chain stops at the first failure, so *error describes the earliest of x, y, slot and
    // kind that is wrong.
    return positionAttribute(r, node, object->label, "x", &object->x, error) != 0 ||
                   positionAttribute(r, node, object->label, "y", &object->y, error) != 0 ||
                   intProperty(r, node, "slot", &object->hasSlot, &object->slot, error) != 0 ||
                   intProperty(r, node, "kind", &object->hasKind, &object->kind, error) != 0
               ? 1
               : 0;
}

// A layer's data in the oldest form, one <tile> element per cell.
int readTileElements(TmxReader& r, pugi::xml_node data, const std::string& place, uint64_t cells,
                     MapLayer* layer, MapError* error) {
    // The elements are counted before room is taken for the cells, so a map that declares a huge
    // size but holds few elements is refused without a huge allocation.
    uint64_t count = 0;
    for (pugi::xml_node tile : data.children("tile")) {
        (void)tile;
        count++;
    }
    if (count != cells)
        return mapFail(error, place,
                       "the data holds " + std::to_string(count) + " <tile> elements, not the " +
                           std::to_string(cells) + " cells of the layer");
    roomForCells(&layer->gids, cells); // each is set below, or the layer refused
    size_t i = 0;
    for (pugi::xml_node tile : data.children("tile")) {
        int64_t gid = 0;
        // A <tile> without a gid is an empty cell, 0.
        if (intAttribute(r, tile, "gid", 0, &gid, error) != 0) return 1;
        if (gid < 0 || gid > int64_t(UINT32_MAX))
            return mapFail(error, placeOf(r, tile),
                           "gid " + std::to_string(gid) + " is outside 0 to 4294967295");
        // Going through uint32_t keeps all 32 bits, flip flags in the top ones included: gid
        // 2147483649 (0x80000001) is stored as -2147483647 and gives the same bits when cast back.
        layer->gids[i++] = int32_t(uint32_t(gid));
    }
    return 0;
}

// The text of encoded data is one piece: what the parser would split it at is
// refused, since the cells after it would be lost.
int checkDataInOnePiece(TmxReader& r, pugi::xml_node data, const std::string& encoding,
                        MapError* error) {
    // Whitespace alone makes no node under parse_default, so a CDATA section on lines of its own
    // still counts as one piece. Data with no text passes with none.
    int pieces = 0;
    for (pugi::xml_node child : data.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            if (++pieces == 2)
                return mapFail(error, placeOf(r, child),
                               "the layer data is in pieces (text and CDATA sections)");
            continue;
        }
        // Comments reach this point only because levelFromTmxInPlace parses with parse_comments;
        // without that flag they would not be in the tree to be refused.
        return mapFail(error, placeOf(r, child),
                       child.type() == pugi::node_comment
                           ? std::string("a comment inside layer data")
                           : "<" + std::string(child.name()) + "> inside " + encoding +
                                 " layer data");
    }
    return 0;
}

int readTileData(TmxReader& r, pugi::xml_node layerNode, const MapData& map, MapLayer* layer,
                 MapError* error) {
    // A layer that gives no size has the map's, so readMapAttributes must have filled in width and
    // height before any layer is read.
    if (intAttribute(r, layerNode, "width", map.width, &layer->width, error) != 0 ||
        intAttribute(r, layerNode, "height", map.height, &layer->height, error) != 0 ||
        checkLayerSize(map, *layer, error) != 0)
        return 1;
    const pugi::xml_node data = layerNode.child("data");
    if (!data)
        return mapFail(error, layer->place, "layer " + quoteText(layer->name) + " has no <data>");
    const std::string place = placeOf(r, data);
    if (data.child("chunk"))
        return mapFail(error, place, "the layer's data is in chunks, as in an infinite map");
    // The cell count comes from the map's size, not the layer's own attributes, and is worked out
    // only after checkLayerSize has accepted the layer. Both decoding paths are held to this
    // number.
    const uint64_t cells = uint64_t(map.width) * uint64_t(map.height);
    const std::string encoding = data.attribute("encoding").value();
    const std::string compression = data.attribute("compression").value();
    // An absent attribute and an empty one look alike here, and both mean <tile> elements.
    if (encoding.empty()) {
        if (!compression.empty())
            return mapFail(error, place, "compression without base64 encoding");
        return readTileElements(r, data, place, cells, layer, error);
    }
    if (checkDataInOnePiece(r, data, encoding, error) != 0) return 1;
    // child_value returns just the first text or CDATA child, which is the whole of the data once
    // checkDataInOnePiece has passed.
    const pugi::char_t* body = data.child_value();
    std::string reason;
    if (decodeLayerData(body, std::strlen(body), encoding, compression, cells, &layer->gids,
                        &reason) != 0)
        return mapFail(error, place, reason);
    return 0;
}

// Among the elements isLayerElement lets through, only <imagelayer> ends up as MAP_OTHER_LAYER. An
// element added to one of these two functions has to be considered in the other.
MapLayerType layerType(const char* element) {
    if (std::strcmp(element, "layer") == 0) return MAP_TILE_LAYER;
    if (std::strcmp(element, "objectgroup") == 0) return MAP_OBJECT_LAYER;
    if (std::strcmp(element, "group") == 0) return MAP_GROUP_LAYER;
    return MAP_OTHER_LAYER;
}

bool isLayerElement(const char* element) {
    return std::strcmp(element, "layer") == 0 || std::strcmp(element, "objectgroup") == 0 ||
           std::strcmp(element, "imagelayer") == 0 || std::strcmp(element, "group") == 0;
}

// A layer's offsetx or offsety: a number, 0 when absent.
int offsetAttribute(TmxReader& r, pugi::xml_node node, const char* name, double* out,
                    MapError* error) {
    const char* text = node.attribute(name).as_string("0");
    const char* end = text + std::strlen(text);
    // The general format is used, so exponent form is accepted, unlike for object positions: "1e2"
    // is 100. A number outside the range of a double is refused with the same message as text that
    // is no number.
    const auto result = std::from_chars(text, end, *out);
    if (result.ec != std::errc() || result.ptr != end || end == text)
        return mapFail(error, placeOf(r, node),
                       std::string(name) + " of <" + node.name() + "> is '" + text +
                           "', not a number");
    return 0;
}

// The settings of a <tileset> element, in a map or in a TSX file.
int readTileset(TmxReader& r, pugi::xml_node node, MapTileset* tileset, MapError* error) {
    // MAP_TILESET_FIELDS pairs each attribute name with a member pointer and a fallback, so a
    // whole-number setting added to that table is read here with no further code.
    for (const MapTilesetField& field : MAP_TILESET_FIELDS)
        if (intAttribute(r, node, field.name, field.fallback, &(tileset->*field.value), error) != 0)
            return 1;
    // Both children are optional. A null <tileoffset> gives offsets of 0, and a null <image> gives
    // hasImage false and an empty trans.
    const pugi::xml_node offset = node.child("tileoffset");
    if (intAttribute(r, offset, "x", 0, &tileset->offsetX, error) != 0 ||
        intAttribute(r, offset, "y", 0, &tileset->offsetY, error) != 0)
        return 1;
    const pugi::xml_node image = node.child("image");
    tileset->hasImage = bool(image);
    tileset->trans = image.attribute("trans").value();
    return 0;
}

// The map element's own attributes and properties.
int readMapAttributes(TmxReader& r, pugi::xml_node root, const std::string& place, MapData* map,
                      MapError* error) {
    map->orientation = root.attribute("orientation").value();
    map->renderOrder = root.attribute("renderorder").value();
    for (const MapField& field : MAP_FIELDS) {
        int64_t* value = &(map->*field.value);
        if ((field.required ? requiredIntAttribute(r, root, field.name, value, error)
                            : intAttribute(r, root, field.name, field.fallback, value, error)) != 0)
            return 1;
    }
    int64_t infinite = 0;
    if (intAttribute(r, root, "infinite", 0, &infinite, error) != 0) return 1;
    map->infinite = infinite != 0;
    // The map's attributes are checked before its properties are read, so a map refused for its
    // attributes is refused without looking at the properties.
    if (checkMapAttributes(*map, place, error) != 0) return 1;
    if (checkProperties(r, root, error) != 0) return 1;
    const pugi::xml_node properties = root.child("properties");
    // Kept so that later messages about the properties have a place; a map without <properties>
    // uses the line of the map element.
    map->propertiesPlace = properties ? placeOf(r, properties) : place;
    // The same three names are excluded from the notes here and read as integers below, so no
    // header property is both kept and reported as lost.
    noteProperties(r, root, map, NOTE_MAP_PROPERTIES, MAP_HEADER_NAMES, 3);
    for (int k = 0; k < 3; k++)
        if (intProperty(r, root, MAP_HEADER_NAMES[k], &map->hasHeader[k], &map->header[k], error) !=
            0)
            return 1;
    return 0;
}

// A <tileset> of the map: its settings here, or its source (a TSX file, read
// later).
int readMapTileset(TmxReader& r, pugi::xml_node node, MapData* map, MapError* error) {
    MapTileset tileset = {};
    tileset.place = placeOf(r, node);
    tileset.source = node.attribute("source").value();
    // firstgid is required in both cases, as it belongs to the map. The other settings are read
    // here only when source is empty; for an external tileset they stay zero at this stage.
    if (requiredIntAttribute(r, node, "firstgid", &tileset.firstGid, error) != 0 ||
        (tileset.source.empty() && readTileset(r, node, &tileset, error) != 0))
        return 1;
    map->tilesets.push_back(tileset);
    return 0;
}

// The objects of an object layer. More visible objects than a table holds are
// refused before they are all read.
int readObjects(TmxReader& r, pugi::xml_node node, MapData* map, MapLayer* layer, MapError* error) {
    int visible = 0;
    for (pugi::xml_node object : node.children("object")) {
        // Tested before the next object is read, so the loop ends with MARKER_SLOTS + 1 visible
        // objects in the layer, one more than fit. It returns 0 even so: the excess stays visible
        // in the list. Hidden objects do not count towards the limit.
        if (visible > MARKER_SLOTS) break;
        MapObject marker = {};
        if (readObject(r, object, map, layer->name, &marker, error) != 0) return 1;
        visible += marker.visible;
        layer->objects.push_back(marker);
    }
    return 0;
}

// A layer element of the map, into *layer: a tile layer's data, an object
// layer's objects.
int readLayer(TmxReader& r, pugi::xml_node node, MapData* map, MapLayer* layer, MapError* error) {
    layer->place = placeOf(r, node);
    layer->name = node.attribute("name").value();
    layer->type = layerType(node.name());
    if (offsetAttribute(r, node, "offsetx", &layer->offsetX, error) != 0 ||
        offsetAttribute(r, node, "offsety", &layer->offsetY, error) != 0)
        return 1;
    // Properties of an image layer are neither checked nor noted. The layer itself is still
    // recorded, with its name, type and offsets.
    if (layer->type != MAP_OTHER_LAYER) {
        if (checkProperties(r, node, error) != 0) return 1;
        noteProperties(r, node, map, NOTE_LAYER_PROPERTIES, nullptr, 0);
    }
    // At most one of these two runs. A group gets neither, and its child layers are not entered,
    // since readMap walks only the direct children of the root.
    if (layer->type == MAP_TILE_LAYER && readTileData(r, node, *map, layer, error) != 0) return 1;
    if (layer->type == MAP_OBJECT_LAYER && readObjects(r, node, map, layer, error) != 0) return 1;
    return 0;
}

int readMap(TmxReader& r, pugi::xml_node root, MapData* map, MapError* error) {
    const std::string place = placeOf(r, root);
    *map = {};
    // Must come before the children: readTileData takes the layer's default size and the cell
    // count from the map's width and height.
    if (readMapAttributes(r, root, place, map, error) != 0) return 1;
    for (pugi::xml_node node : root.children()) {
        if (std::strcmp(node.name(), "tileset") == 0) {
            if (readMapTileset(r, node, map, error) != 0) return 1;
            continue;
        }
        // Other children, <properties> among them, are passed over; the map's properties were read
        // with its attributes. Tilesets and layers are appended in document order.
        if (!isLayerElement(node.name())) continue;
        MapLayer layer = {};
        if (readLayer(r, node, map, &layer, error) != 0) return 1;
        // Moved, because the layer may hold a gid for every cell of the map.
        map->layers.push_back(std::move(layer));
    }
    return 0;
}

} // namespace

namespace {

// Every element's attributes have names of their own: of two, a reader would
// see only the first.
int checkAttributes(TmxReader& r, pugi::xml_node root, MapError* error) {
    std::vector<const char*> names;
    pugi::xml_node node = root;
    while (node) {
        const pugi::xml_attribute first = node.first_attribute();
        // With fewer than two attributes there is nothing to compare, which spares most small
        // elements the sort.
        if (first && first.next_attribute()) {
            names.clear();
            for (pugi::xml_attribute a = first; a; a = a.next_attribute())
                names.push_back(a.name());
            // Sorting brings equal names side by side, so comparing neighbours finds every repeat.
            // The pointers refer to the parser's own text, and nothing is copied.
            std::sort(names.begin(), names.end(),
                      [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
            for (size_t i = 1; i < names.size(); i++)
                if (std::strcmp(names[i - 1], names[i]) == 0)
                    return mapFail(error, placeOf(r, node),
                                   "<" + quoteText(node.name()) + "> has two attributes named " +
                                       shown(names[i]));
        }
        // On in document order, without recursion.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until some ancestor has a next sibling. In <map><a><b/></a><c/></map> the walk
        // goes map, a, b, back up to a, then c, then up to map, where it ends. Testing for root
        // first keeps it from going on to comments after the root element.
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root) break;
        node = node.next_sibling();
    }
    return 0;
}

// A map parsed with what makes it one document: one root element, nothing
// but comments and processing instructions beside it.
int findRoot(TmxReader& r, const pugi::xml_document& document, pugi::xml_node* root,
             MapError* error) {
    *root = pugi::xml_node();
    // parse_fragment is what makes this check possible: it keeps text at document level as nodes
    // and accepts a document with no element, both of which are then refused here.
    for (pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_element) {
            if (*root)
                return mapFail(error, placeOf(r, node),
                               "not well-formed XML: a second root element <" +
                                   quoteText(node.name()) + ">");
            *root = node;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            return mapFail(error, placeOf(r, node),
                           "not well-formed XML: text outside the root element");
        }
    }
    // There is no node to take a line from, so the place is empty.
    if (!*root) return mapFail(error, "", "not well-formed XML: No document element found");
    return 0;
}

} // namespace

int tilesetFromTsx(const char* text, size_t length, const std::string& file, MapTileset* tileset,
                   MapError* error) {
    TmxReader reader;
    takeLineFeeds(reader, text, length);
    std::string markup;
    const size_t fault = tmxMarkupFault(text, length, &markup);
    // tmxMarkupFault returns the length when it finds no fault, otherwise the offset of the fault
    // with its description in `markup`.
    if (fault != length)
        return mapFail(error, file + " " + lineOf(reader, ptrdiff_t(fault)),
                       "not well-formed XML: " + markup);
    pugi::xml_document document;
    // load_buffer parses a copy of its own, so the caller's text stays as it was. Without
    // parse_fragment, the parser itself reports a document that has no root element.
    const pugi::xml_parse_result parsed =
        document.load_buffer(text, length, pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        return mapFail(error, file + " " + lineOf(reader, parsed.offset),
                       std::string("not well-formed XML: ") + parsed.description());
    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "tileset") != 0)
        return mapFail(error, file + " " + placeOf(reader, root),
                       std::string("the document is <") + root.name() + ">, not a TSX <tileset>");
    if (readTileset(reader, root, tileset, error) != 0) {
        // readTileset knows only line numbers, and the caller is reading a map with lines of its
        // own, so the TSX file's name is put in front.
        error->place = file + " " + error->place;
        return 1;
    }
    return 0;
}

int levelFromTmxInPlace(char* text, size_t length, Level* level, MapError* error,
                        std::vector<MapError>* notes, const char* mapPath) {
    TmxReader reader;
    // Line feeds, byte check and markup check all need the original text, so they come before the
    // parse, which overwrites it.
    takeLineFeeds(reader, text, length);
    const size_t bad = firstBadTextByte(text, length, true);
    if (bad != length) {
        // Unsigned, so that a byte such as 0xff compares as 255; as a signed char it would be
        // negative and be described as a control character.
        const unsigned char c = static_cast<unsigned char>(text[bad]);
        char what[64];
        if (c == 0)
            std::snprintf(what, sizeof what, "a NUL byte");
        else if (c < 0x80)
            std::snprintf(what, sizeof what, "the control character 0x%02x", c);
        else
            std::snprintf(what, sizeof what, "a byte 0x%02x that is not UTF-8 text", c);
        return mapFail(error, lineOf(reader, ptrdiff_t(bad)),
                       std::string("not well-formed XML: ") + what);
    }
    std::string markup;
    const size_t fault = tmxMarkupFault(text, length, &markup);
    if (fault != length)
        return mapFail(error, lineOf(reader, ptrdiff_t(fault)), "not well-formed XML: " + markup);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        text, length, pugi::parse_default | pugi::parse_fragment | pugi::parse_comments,
        pugi::encoding_utf8);
    // Told apart from the other failures because it says nothing about the text, so no line is
    // named.
    if (parsed.status == pugi::status_out_of_memory)
        return mapFail(error, "", "not enough memory to read the map");
    if (!parsed)
        return mapFail(error, lineOf(reader, parsed.offset),
                       std::string("not well-formed XML: ") + parsed.description());
    pugi::xml_node root;
    if (findRoot(reader, document, &root, error) != 0) return 1;
    if (std::strcmp(root.name(), "map") != 0)
        return mapFail(error, placeOf(reader, root),
                       std::string("the document is <") + root.name() + ">, not a TMX <map>");
    // Has to precede readMap, whose lookups by name return the first match and would hide a
    // repeated attribute.
    if (checkAttributes(reader, root, error) != 0) return 1;
    MapData map;
    if (readMap(reader, root, &map, error) != 0) return 1;
    // Set after readMap, which begins by resetting the whole MapData, and before levelFromMap,
    // which is given the map with its path.
    map.path = mapPath ? mapPath : "";
    if (levelFromMap(map, level, error) != 0) return 1;
    // Reached only on success; a refused map leaves the caller's notes untouched.
    if (notes) *notes = mapNoteLines(map);
    return 0;
}

int levelFromTmx(const char* text, size_t length, Level* level, MapError* error,
                 std::vector<MapError>* notes, const char* mapPath) {
    // The parser needs text it can write to. The copy lives until the conversion has returned, as
    // the nodes point into it.
    std::string copy(text, length);
    return levelFromTmxInPlace(&copy[0], length, level, error, notes, mapPath);
}

int levelFromTmx(const char* text, size_t length, Level* level, MapError* error) {
    // The fifth argument selects the longer overload; with four arguments this function would call
    // itself.
    return levelFromTmx(text, length, level, error, nullptr);
}
