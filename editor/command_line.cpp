/*
 * Answers --help or --version on stdout and returns an exit status, or returns -1 with the index
 * of the first level argument when there is nothing to answer.
 */
#include "editor/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static const char* const USAGE =
    "usage: level-editor [--] [LEVEL...]\n"
    "Edits the first LEVEL that loads in a 640 x 480 window, or a new level whose\n"
    "size the console asks for (saved as noname.txt); Escape saves and quits.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --         the arguments after it are levels, even --help\n"
    "\n"
    "Only the first argument is read as an option. See level-editor(1).\n";

int editorCommandLine(int argc, char** argv, int* firstLevel) {
    *firstLevel = 1;
    if (argc < 2) return -1;
    // With nothing after the "--", *firstLevel equals argc, so no level is named.
    if (std::strcmp(argv[1], "--") == 0) {
        *firstLevel = 2;
        return -1;
    }
    if (std::strcmp(argv[1], "--help") == 0)
        std::fputs(USAGE, stdout);
    else if (std::strcmp(argv[1], "--version") == 0)
        std::printf("level-editor %s\n", LEVEL_EDITOR_VERSION);
    else
        return -1;
    errno = 0;
    // stdout may be buffered, so a failed write can show only at this flush; ferror catches one
    // that failed earlier.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "level-editor: cannot write to standard output%s%s\n", errno ? ": " : "",
                 errno ? std::strerror(errno) : "");
    return 2;
}
