// level-check FILE...
//
// Loads each file with the editor's reader and prints one line per file, in the
// order given (see level_report.h for the two forms). Every argument is a file
// name. Exit status 0 when every file loads, 1 when any does not, 2 when no file
// is named.
#include "tools/level_report.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: level-check FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; i++) {
        // A fresh record per file: the reader only loads into a start-state level,
        // and each level's layers are released before the next is read.
        Level level = {};
        std::string line;
        if (reportLevelFile(argv[i], &level, &line) != 0) status = 1;
        std::printf("%s\n", line.c_str());
    }
    return status;
}
