#include "tools/common/tool_options.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef LEVEL_EDITOR_VERSION
#error "LEVEL_EDITOR_VERSION comes from project(VERSION) in the top-level CMakeLists.txt"
#endif

int usageError(const char* tool, const char* message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", tool, message, tool);
    return 2;
}

int commonOption(const char* tool, const char* usage, const char* arg) {
    if (std::strcmp(arg, "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("%s %s\n", tool, LEVEL_EDITOR_VERSION);
        return 0;
    }
    return usageError(tool, ("unknown option " + std::string(arg)).c_str());
}

int oneOptionalPath(const char* tool, const char* usage, int argc, char** argv, const char* what,
                    const char** path) {
    int paths = 0;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' && argv[i][1] != '\0') return commonOption(tool, usage, argv[i]);
        if (paths++ == 1)
            return usageError(tool, (std::string("more than one ") + what + " given").c_str());
        *path = argv[i];
    }
    return -1;
}
