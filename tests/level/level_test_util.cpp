/*
 * Compares level records and produces the known values the tests hold them against. A comparison
 * goes from the header down to the path and stops at the first mismatch, checking the marker
 * tables slot by slot. The hand-built text takes its numbers in a fixed order straight from the
 * record, so a fault in the real writer can't hide in it.
 */
#include "level_test_util.h"

static std::string tableDifference(const char* name, const MarkerTable& a, const MarkerTable& b) {
    for (int s = 0; s < MARKER_SLOTS; s++) {
        if (a.x[s] != b.x[s] || a.y[s] != b.y[s] || a.kind[s] != b.kind[s])
            return std::string(name) + " slot " + std::to_string(s);
    }
    return "";
}

std::string firstDifference(const Level& a, const Level& b) {
    if (a.headerA != b.headerA || a.headerB != b.headerB || a.headerC != b.headerC) return "header";
    if (a.width != b.width || a.height != b.height) return "size";
    if (a.foreground != b.foreground) return "foreground";
    if (a.background != b.background) return "background";
    std::string table = tableDifference("throwers", a.throwers, b.throwers);
    // The second table is looked at only when the first gave "", so the earlier difference is the
    // one named.
    if (table.empty()) table = tableDifference("garbage", a.garbage, b.garbage);
    if (!table.empty()) return table;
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
    // Each layer holds width * height tiles, here 2 * 1.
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

std::string canonicalText(const Level& level) {
    std::string text = "VORNA ";
    auto put = [&](long long v) { text += std::to_string(v) + " "; };
    for (long long v : {level.headerA, level.headerB, level.headerC, level.width, level.height})
        put(v);
    // A negative tile is expected as 0, while the header numbers keep their sign: -22 stays "-22
    // ".
    for (const TileLayer* layer : {&level.foreground, &level.background})
        for (int32_t tile : *layer)
            put(tile < 0 ? 0 : tile);
    for (const MarkerTable* table : {&level.throwers, &level.garbage}) {
        for (int s = 0; s < MARKER_SLOTS; s++) {
            put(table->x[s]);
            put(table->y[s]);
            put(table->kind[s]);
        }
    }
    return text;
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; i++)
        out += piece;
    return out;
}
