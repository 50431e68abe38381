/*
 * Runs one input through a map reader and aborts at the first broken rule. checkMapInput stores
 * the name that fail prints, reads into a copy of a sentinel record and then branches on the
 * result. A refusal ends after checkPlace has judged where it points; an accepted level goes
 * through checkForm once as TMX and once as JSON, whichever form it came from. Since fail does not
 * return, each check can rely on the ones before it.
 */
#include "fuzz/map_round_trip.h"

#include "level/tile_layers.h"
#include "tests/support/level_test_util.h"
#include "tools/convert/map_json.h"
#include "tools/convert/map_tmx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Only the pointer is kept, and checkMapInput sets it before its first check, so that each failure
// message carries the caller's name.
const char* fuzzerName = "";

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "%s: %s%s%s\n", fuzzerName, what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

typedef int (*MapWriter)(Level* level, const std::string& sheetSource, std::string* out,
                         std::string* reason);

// The level as one form's map, read back and written again. The writers may
// clear negative tiles as they write: each writes a copy.
void checkForm(const char* form, MapWriter write, MapReader read, const Level& level) {
    std::string map, reason;
    Level written = level;
    if (write(&written, "Tiles.bmp", &map, &reason) != 0)
        fail((std::string("an accepted map's level cannot be written as ") + form).c_str(), reason);
    // Starting from the sentinel, not an empty record, lets a field that the reader forgets to set
    // show up in the comparison.
    Level again = sentinelLevel();
    MapError error;
    if (read(map.data(), map.size(), &again, &error) != 0)
        fail((std::string("the ") + form + " written for an accepted map is refused").c_str(),
             error.place + ": " + error.reason);
    // Compared with level, not with written: a tile that the writer cleared counts as a
    // difference.
    const std::string difference = firstDifference(again, level);
    if (!difference.empty())
        fail((std::string("the ") + form + " written reads as another level, in").c_str(),
             difference);
    std::string second;
    // This is the last use of again, so the writer may change it without another copy.
    if (write(&again, "Tiles.bmp", &second, &reason) != 0 || second != map)
        fail((std::string("the level read back writes another ") + form).c_str());
}

// A refusal's place is "" (the whole map), "line N" or "line N, column C"
// within the input, or a JSON pointer.
void checkPlace(const std::string& place, const uint8_t* data, size_t size) {
    if (place.empty() || place[0] == '/') return;
    unsigned long long line = 0, column = 0;
    int taken = 0;
    if (std::sscanf(place.c_str(), "line %llu%n, column %llu%n", &line, &taken, &column, &taken) <
            1 ||
        size_t(taken) != place.size())
        fail("a refusal's place is not a line, a column or a JSON pointer", place);
    // Empty input still has one line. A place without a column keeps column at 0 and passes, and
    // size + 1 allows a column just past the last byte.
    const unsigned long long lines = 1 + std::count(data, data + size, '\n');
    if (line < 1 || line > lines || column > size + 1)
        fail("a refusal's place lies outside the input", place);
}

} // namespace

void checkMapInput(const char* name, MapReader read, const uint8_t* data, size_t size) {
    fuzzerName = name;
    const Level sentinel = sentinelLevel();
    Level level = sentinel;
    MapError error;
    const int result = read(reinterpret_cast<const char*>(data), size, &level, &error);
    if (result == 1) {
        if (!firstDifference(level, sentinel).empty() || level.levelPath != sentinel.levelPath)
            fail("a refused map changed the record", firstDifference(level, sentinel));
        if (error.reason.empty()) fail("a refused map gives no reason");
        checkPlace(error.place, data, size);
        return;
    }
    if (result != 0) fail("the reader returned neither 0 nor 1", std::to_string(result));

    // Widened before multiplying, so that two large sizes cannot overflow int.
    const long long cells = static_cast<long long>(level.width) * level.height;
    if (level.width < 0 || level.height < 0) fail("a size is negative");
    for (const TileLayerKind* layer : TILE_LAYERS_IN_MAP_ORDER)
        if (static_cast<long long>((level.*layer->member).size()) != cells)
            fail("a layer does not have exactly width x height cells");
    if (!level.levelPath.empty()) fail("an accepted map names a path");
    checkForm("TMX", tmxFromLevel, levelFromTmx, level);
    checkForm("JSON", jsonFromLevel, levelFromJson, level);
}
