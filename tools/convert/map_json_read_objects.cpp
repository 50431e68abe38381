// JSON maps, reading objects: an object of an object layer, its position and
// the members the level notes; its properties are read with the others
// (map_json_read_properties.cpp).
#include "tools/convert/internal/json_map_reader.h"

namespace json_map {

// A new object of the layer being read, visible until it says otherwise.
void JsonMapReader::startObject(const std::string& place) {
    object = MapObject();
    object.place = place;
    object.visible = true;
    objectPoint = objectGid = false;
    objectId = 0;
    objectName.clear();
    positionPlace.clear();
}

// An array or object as a member of an object: its properties are read;
// where the object takes a scalar it is one of the wrong kind.
bool JsonMapReader::openInObject(const std::string& key, bool isArray, const std::string& place) {
    if (isArray && key == "properties") return push(C_OBJECT_PROPERTIES, place), true;
    if (key == "x" || key == "y" || key == "properties") return asScalar(isArray);
    if (key == "gid") objectGid = true;
    if (key == "template") object.fromTemplate = true;
    return skipValue();
}

bool JsonMapReader::position(const Value& value, const std::string& key, int32_t* out) {
    if (!positionPlace.empty()) return true;
    std::string reason;
    if (value.kind == V_INTEGER || value.kind == V_UNSIGNED) {
        const bool inRange = value.kind == V_INTEGER
                                 ? value.integer >= INT32_MIN && value.integer <= INT32_MAX
                                 : value.unsignedValue <= uint64_t(INT32_MAX);
        if (inRange) {
            *out = value.kind == V_INTEGER ? int32_t(value.integer) : int32_t(value.unsignedValue);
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

bool JsonMapReader::objectMember(const std::string& key, const Value& value) {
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

// At the object's end, its name is known for the message of a bad position.
bool JsonMapReader::endOfObject() {
    object.isPoint = objectPoint && !objectGid;
    object.label = mapObjectLabel(objectId, objectName, layer.layer.name);
    if (!positionPlace.empty()) return fail(positionPlace, object.label + ": " + positionReason);
    layer.layer.objects.push_back(object);
    layer.visibleObjects += object.visible;
    return true;
}

} // namespace json_map
