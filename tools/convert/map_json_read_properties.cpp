// JSON maps, reading properties: the members of a property of the map, a
// layer or an object, and at its end what the level takes from it.
#include "tools/convert/internal/json_map_reader.h"

namespace json_map {

// A property of the map, a layer or an object, whose members may come in any
// order: what it gives is taken at its end (endOfProperty).
bool JsonMapReader::startProperty(const std::string& place) {
    property = PropertyRead();
    property.place = place;
    push(C_PROPERTY, place);
    return true;
}

void JsonMapReader::propertyMember(const std::string& key, const Value& value) {
    if (key == "name" && value.kind == V_STRING) {
        property.hasName = true;
        property.name = value.text;
    } else if (key == "type" && value.kind == V_STRING) {
        property.hasType = true;
        property.type = value.text;
    } else if (key == "value") {
        property.value = value;
    }
}

// An int property the level reads: the map's headers, an object's slot and
// kind; a layer's properties are all noted.
bool JsonMapReader::endOfProperty(Context owner) {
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
            if (p.name == MAP_HEADER_NAMES[k]) found = &map->hasHeader[k], value = &map->header[k];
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
    if (wholeNumber(p.value, "value", value, &reason) != 0) return fail(p.place + "/value", reason);
    *found = true;
    return true;
}

} // namespace json_map
