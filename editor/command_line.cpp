/*
 * Scans one argument, prints the answer if it asks for one, and flushes that before returning, so
 * that a failed write changes the status instead of going unnoticed at exit.
 */
#include "editor/command_line.h"

#include "text/option_scan.h"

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
    static const option OPTIONS[] = {HELP_OPTION, VERSION_OPTION, {}};
    OptionScan scan;
    // For "level-editor a --help" argc 3 becomes 2, so the later --help is never scanned.
    startOptionScan(&scan, argc < 2 ? argc : 2, argv, OPTIONS);
    const int result = nextOption(&scan);
    *firstLevel = result == OPTIONS_END ? 2 : 1;
    if (result == OPTION_HELP)
        std::fputs(USAGE, stdout);
    else if (result == OPTION_VERSION)
        std::printf("level-editor %s\n", LEVEL_EDITOR_VERSION);
    else
        return -1;
    // An earlier write may have failed while this flush succeeds: ferror still tells, but errno
    // stays 0 and the message gives no reason.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "level-editor: cannot write to standard output%s%s\n", errno ? ": " : "",
                 errno ? std::strerror(errno) : "");
    return 2;
}
