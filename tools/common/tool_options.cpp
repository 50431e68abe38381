/*
 * Answers the command-line cases the tools share and parses their simple values. Mistakes go
 * through usageError to standard error with status 2, while help and version text go to standard
 * output, which is closed at once to learn whether it got out. oneOptionalPath and takePath return
 * -1 to go on, so a caller ends on 0 or more.
 */
#include "tools/common/tool_options.h"
#include "text/quote_text.h"

#include "tools/common/standard_output.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#ifndef LEVEL_EDITOR_VERSION
#error "LEVEL_EDITOR_VERSION comes from project(VERSION) in the top-level CMakeLists.txt"
#endif

int usageError(const char* tool, const char* message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", tool, message, tool);
    return 2;
}

int commonOption(const char* tool, const char* usage, int result, const char* argument) {
    if (result == OPTION_HELP) {
        std::fputs(usage, stdout);
        return endStandardOutput(tool, 0, 2);
    }
    if (result == OPTION_VERSION) {
        std::printf("%s %s\n", tool, LEVEL_EDITOR_VERSION);
        return endStandardOutput(tool, 0, 2);
    }
    return usageError(tool, ("unknown option " + quoteText(argument)).c_str());
}

int oneOptionalPath(const char* tool, const char* usage, int argc, char** argv, const char* what,
                    const char** path) {
    static const option OPTIONS[] = {HELP_OPTION, VERSION_OPTION, {}};
    OptionScan scan;
    startOptionScan(&scan, argc, argv, OPTIONS);
    int paths = 0;
    for (int result; (result = nextOption(&scan)) != OPTIONS_DONE;) {
        if (result != OPTION_OPERAND) return commonOption(tool, usage, result, scan.argument);
        // The test sees the count before this operand: 0 for the first path, 1 for the second,
        // which is refused.
        if (paths++ == 1)
            return usageError(tool, (std::string("more than one ") + what + " given").c_str());
        *path = scan.value;
    }
    return -1;
}

int takePath(const char* tool, const char* path, TwoPaths* paths) {
    if (paths->count == 2) return usageError(tool, "more than two paths given");
    paths->path[paths->count++] = path;
    return -1;
}

bool parseInt32(const char* text, int32_t* out) {
    const bool negative = *text == '-';
    const char* c = negative ? text + 1 : text;
    if (!*c) return false;
    int64_t value = 0;
    for (; *c; c++) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        // Stopping past 2147483648 keeps value from overflowing however long the text is, yet lets
        // the magnitude of -2147483648 through.
        if (value > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) value = -value;
    // Only a positive 2147483648 can still be out of range here.
    if (value > INT32_MAX) return false;
    *out = int32_t(value);
    return true;
}

bool hasExtension(const char* path, const char* extension) {
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    const size_t n = std::strlen(base), e = std::strlen(extension);
    // With ".png", e is 4: "a.png" has n = 5 and is compared from its dot, while ".png" has n = 4
    // and fails.
    return n > e && strcasecmp(base + n - e, extension) == 0;
}
