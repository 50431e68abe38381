/*
 * Loads a level through one of two readers and turns the outcome into a one-line verdict; both
 * public functions hand their reader to the same helper, so the wording cannot differ between
 * them.
 */
#include "tools/level_report.h"

#include "level/level_file.h"

// Scans the whole table, so gaps between used slots do not matter.
static int usedSlots(const MarkerTable& table) {
    int used = 0;
    for (int s = 0; s < MARKER_SLOTS; s++)
        if (table.kind[s] != 0) used++;
    return used;
}

static int report(int (*load)(Level*, const char*, LoadError*), const char* path, Level* level,
                  std::string* line) {
    LoadError error;
    const int result = load(level, path, &error);
    *line = std::string(path) + ": ";
    if (result == 0) {
        *line += "ok, " + std::to_string(level->width) + " x " + std::to_string(level->height) +
                 ", " + std::to_string(usedSlots(level->throwers)) + " throwers, " +
                 std::to_string(usedSlots(level->garbage)) + " garbage markers";
    } else {
        *line += "not loaded: " + error.reason;
        if (error.line > 0)
            *line += " at line " + std::to_string(error.line) + ", column " +
                     std::to_string(error.column);
    }
    return result;
}

int reportLevelFile(const char* path, Level* level, std::string* line) {
    return report(loadLevel, path, level, line);
}

int reportLevelRead(const char* path, Level* level, std::string* line) {
    return report(readLevel, path, level, line);
}
