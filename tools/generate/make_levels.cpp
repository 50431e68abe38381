// make-levels [DIRECTORY] - writes the sample level files (default directory
// "levels"): sample.txt (20 x 15), small.txt (4 x 3) and wide.txt (60 x 20,
// wider and taller than the 640 x 480 window, so scrolling matters).
//
// Each starts from the default new level and adds tiles of several numbers and
// some thrower and garbage markers, then is written by the level module's own
// saveLevel, so the files are in the canonical form. Exit status 0 on success,
// 1 when a level could not be built or written (the reason goes to stderr), 2
// for a malformed command line.
#include "level/level_file.h"
#include "level/new_level.h"
#include "text/quote_text.h"
#include "tools/common/standard_output.h"
#include "tools/common/tool_options.h"

#include <cstdio>
#include <string>

static void setTile(TileLayer& layer, const Level& level, int column, int row, int32_t number) {
    layer[static_cast<size_t>(row) * level.width + column] = number;
}

// Markers go into the lowest slots, at the top-left corner of cell (column, row).
static void addMarker(MarkerTable& table, int slot, int column, int row, int32_t kind) {
    table.x[slot] = column * CELL_SIZE;
    table.y[slot] = row * CELL_SIZE;
    table.kind[slot] = kind;
}

static void buildSample(Level& level) {
    // A platform of tiles 1 to 6 (the sheet's first row) and a column of the
    // first images of its other three rows.
    for (int i = 0; i < 6; i++)
        setTile(level.foreground, level, 3 + i, 6, 1 + i);
    for (int i = 0; i < 3; i++)
        setTile(level.foreground, level, 14, 4 + i, 7 + 6 * i);
    setTile(level.background, level, 1, 2, 20);
    setTile(level.background, level, 17, 2, 24);
    addMarker(level.throwers, 0, 4, 5, 1);
    addMarker(level.throwers, 1, 7, 5, 2);
    addMarker(level.throwers, 2, 16, 10, 1);
    addMarker(level.garbage, 0, 5, 11, 1);
    addMarker(level.garbage, 1, 12, 11, 2);
    addMarker(level.garbage, 2, 18, 3, 1);
}

static void buildSmall(Level& level) {
    setTile(level.foreground, level, 1, 0, 7);
    setTile(level.background, level, 2, 0, 12);
    addMarker(level.throwers, 0, 0, 0, 2);
    addMarker(level.garbage, 0, 3, 1, 1);
}

static void buildWide(Level& level) {
    // Every tile number once along row 4, and markers spread over the whole width.
    for (int i = 0; i < 24; i++)
        setTile(level.foreground, level, 2 + 2 * i, 4, 1 + i);
    for (int column = 0; column < 60; column += 7)
        setTile(level.background, level, column, 1, 17);
    for (int i = 0; i < 8; i++) {
        addMarker(level.throwers, i, 3 + 7 * i, 8 + i % 3, 1 + i % 2);
        addMarker(level.garbage, i, 6 + 7 * i, 13 - i % 2, 2 - i % 2);
    }
}

struct SampleLevel {
    const char* name;
    int32_t width, height;
    void (*build)(Level& level);
};

static const char* const USAGE =
    "usage: make-levels [DIRECTORY]\n"
    "Writes the sample levels sample.txt, small.txt and wide.txt into DIRECTORY\n"
    "(default levels).\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

int main(int argc, char** argv) {
    holdStandardStreams();
    const char* directoryArg = "levels";
    const int status =
        oneOptionalPath("make-levels", USAGE, argc, argv, "directory", &directoryArg);
    if (status >= 0) return status;
    const std::string directory = directoryArg;
    static const SampleLevel samples[] = {
        {"sample.txt", 20, 15, buildSample},
        {"small.txt", 4, 3, buildSmall},
        {"wide.txt", 60, 20, buildWide},
    };
    for (const SampleLevel& sample : samples) {
        Level level = {};
        if (buildDefaultLevel(&level, sample.width, sample.height) != 0) {
            std::fprintf(stderr, "make-levels: cannot build %s\n", sample.name);
            return 1;
        }
        sample.build(level);
        std::string path = directory + "/" + sample.name;
        std::string reason;
        if (saveLevel(&level, path.c_str(), nullptr, &reason) != 0) {
            std::fprintf(stderr, "make-levels: cannot write %s: %s\n", quoteText(path).c_str(),
                         reason.c_str());
            return 1;
        }
    }
    return endStandardOutput("make-levels", 0, 1);
}
