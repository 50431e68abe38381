#include "tests/support/level_test_util.h"

std::string firstDifference(const Level& a, const Level& b) {
    if (a.headerA != b.headerA || a.headerB != b.headerB || a.headerC != b.headerC) return "header";
    if (a.width != b.width || a.height != b.height) return "size";
    if (a.foreground != b.foreground) return "foreground";
    if (a.background != b.background) return "background";
    std::string table = tableDifference(a.throwers, b.throwers);
    if (!table.empty()) return "throwers " + table;
    table = tableDifference(a.garbage, b.garbage);
    if (!table.empty()) return "garbage " + table;
    if (a.levelPath != b.levelPath) return "levelPath";
    return "";
}

Level sentinelLevel() {
    Level level = {};
    level.headerA = 11;
    level.headerB = -22;
    level.headerC = 33;
    level.width = 2;
    level.height = 1;
    level.foreground = {5, 6};
    level.background = {7, 8};
    level.throwers = {};
    level.throwers.kind[3] = 9;
    level.garbage = {};
    for (int s = 0; s < MARKER_SLOTS; s++)
        level.garbage.x[s] = s;
    level.levelPath = "sentinel";
    return level;
}