// level-check [--strict] [--tiles SHEET.bmp] [--] FILE...
//
// Loads each file with the editor's reader and prints one line per file, in the
// order given (see level_report.h for its forms), followed by a line
// "PATH: note: ..." for each oddity of a file that loads. Exit status 0 when
// every file loads, 1 when any does not (or, with --strict, has a note, or the
// sheet cannot be read), 2 for a malformed command line.
#include "sheet/tile_sheet.h"
#include "tools/common/headless.h"
#include "tools/common/level_report.h"
#include "tools/common/tool_options.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>
#include <vector>

static const char* const USAGE =
    "usage: level-check [--strict] [--tiles SHEET.bmp] [--] FILE...\n"
    "Says whether each level file loads in the editor, and if not, why and where.\n"
    "\n"
    "  --tiles SHEET.bmp  also note tile numbers whose image is not wholly in SHEET.bmp\n"
    "  --strict           a note fails the check too (exit status 1)\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "Exit status: 0 every file loads, 1 a file does not load (or has a note, with\n"
    "--strict), 2 a malformed command line.\n";

// The size of the sheet --tiles names, read as the editor reads it.
static int sheetSize(const char* path, SheetSize* size) {
    if (startHeadlessAllegro() != 0) {
        std::fprintf(stderr, "level-check: cannot start Allegro to read the tile sheet\n");
        return 1;
    }
    std::string reason;
    BITMAP* sheet = loadFrameSheet(path, &reason);
    if (!sheet) {
        std::fprintf(stderr, "level-check: %s\n", reason.c_str());
        return 1;
    }
    *size = {sheet->w, sheet->h};
    destroy_bitmap(sheet);
    return 0;
}

int main(int argc, char** argv) {
    bool strict = false;
    const char* sheetPath = nullptr;
    std::vector<const char*> files;
    bool optionsEnd = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (optionsEnd || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            files.push_back(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            optionsEnd = true;
        } else if (std::strcmp(arg, "--strict") == 0) {
            strict = true;
        } else if (std::strcmp(arg, "--tiles") == 0) {
            if (i + 1 == argc)
                return usageError("level-check", "--tiles takes the path of a tile sheet");
            sheetPath = argv[++i];
        } else {
            return commonOption("level-check", USAGE, arg);
        }
    }
    if (files.empty()) return usageError("level-check", "no level file given");

    SheetSize sheet = {0, 0};
    if (sheetPath && sheetSize(sheetPath, &sheet) != 0) return 1;

    int status = 0;
    for (const char* path : files) {
        // A fresh record per file: the reader only loads into a start-state level,
        // and each level's layers are released before the next is read.
        Level level = {};
        std::string line, dataAfterEnd;
        const int result = reportLevelFile(path, &level, &line, &dataAfterEnd);
        std::printf("%s\n", line.c_str());
        if (result != 0) {
            status = 1;
            continue;
        }
        std::vector<std::string> notes;
        levelNotes(level, sheet, &notes);
        if (!dataAfterEnd.empty()) notes.push_back(dataAfterEnd);
        for (const std::string& note : notes)
            std::printf("%s: note: %s\n", path, note.c_str());
        if (strict && !notes.empty()) status = 1;
    }
    return status;
}
END_OF_MAIN()
