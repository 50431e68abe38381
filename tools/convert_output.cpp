/*
 * Sends a converter's output to standard output or, through replaceFile, to a named file, after
 * comparing the destination's device and inode with the input's, so that the input is refused
 * under another name or link too.
 */
#include "tools/convert_output.h"

#include "level/replace_file.h"

#include <cstring>
#include <unistd.h>

// Inode numbers are unique only within one file system, so the device must match as well.
static bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int writeConvertOutput(const char* outPath, const struct stat& input, ConvertWriter write,
                       void* context, std::string* reason) {
    struct stat st;
    if (std::strcmp(outPath, "-") == 0) {
        // A shell redirection can make standard output the input file, which no path would show.
        if (fstat(STDOUT_FILENO, &st) == 0 && sameFile(st, input)) {
            *reason = "standard output is the input file; the input is never written over";
            return 1;
        }
        return write(STDOUT_FILENO, nullptr, context, reason);
    }
    // stat follows symbolic links, as replaceFile does.
    if (stat(outPath, &st) == 0 && sameFile(st, input)) {
        *reason = std::string(outPath) + " is the input file; the input is never written over";
        return 1;
    }
    if (replaceFile(outPath, FileWriter{write, context, nullptr}, nullptr, reason) != 0) {
        *reason = std::string("cannot write ") + outPath + ": " + *reason;
        return 1;
    }
    return 0;
}
