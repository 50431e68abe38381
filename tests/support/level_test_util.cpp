/*
 * Finds the first field in which two level records differ, in a fixed order, and builds a
 * filled-in record for such comparisons.
 */
#include "tests/support/level_test_util.h"

#include "level/tile_layers.h"

std::string firstDifference(const Level& a, const Level& b) {
    if (a.headerA != b.headerA || a.headerB != b.headerB || a.headerC != b.headerC) return "header";
    if (a.width != b.width || a.height != b.height) return "size";
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        if (a.*layer->member != b.*layer->member) return layer->name;
    std::string table = tableDifference(a.throwers, b.throwers);
    if (!table.empty()) return "throwers " + table;
    table = tableDifference(a.garbage, b.garbage);
    if (!table.empty()) return "garbage " + table;
    if (a.levelPath != b.levelPath) return "levelPath";
    return "";
}

Level sentinelLevel() {
    // Throwers gets only slot 3, as (0, 0, 9); garbage gets only x values, and its slot 0 keeps x
    // 0.
    Level level = testLevel(2, 1, {5, 6}, {7, 8}, {{false, 3, 0, 0, 9}}, {11, -22, 33});
    for (int s = 0; s < MARKER_SLOTS; s++)
        level.garbage.x[s] = s;
    level.levelPath = "sentinel";
    return level;
}
