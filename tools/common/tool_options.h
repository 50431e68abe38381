// tool_options.h - what every command-line tool answers the same way: --help,
// --version and a mistake on the command line.
//
// A tool reads its command line with nextOption (text/option_scan.h) over a
// table of its own options, HELP_OPTION and VERSION_OPTION among them, and
// calls commonOption(tool, usage, result, argument) for any result it has no
// use of its own for:
//   OPTION_HELP     prints usage on stdout; returns 0, the tool's exit status
//   OPTION_VERSION  prints "TOOL VERSION" on stdout; returns 0
//   anything else   prints "TOOL: unknown option ARGUMENT" (quoted as
//                   quote_text.h says) and the hint to --help on stderr;
//                   returns 2
// After --help and --version standard output is closed (standard_output.h):
// when what was printed did not get out, the status is 2 and stderr says why.
// usageError(tool, message) prints "TOOL: MESSAGE" and the hint on stderr and
// returns 2, the exit status of every malformed command line.
//
// oneOptionalPath(tool, usage, argc, argv, what, path) reads the command line
// of a tool that takes only the common options and at most one path: *path is
// left as it is when none is given. Returns -1 when the tool goes on, otherwise
// the exit status to end with (0 after --help or --version, 2 for a mistake:
// "more than one WHAT given" for a second path; "--" is an unknown option).
//
// TwoPaths, takePath(tool, path, paths) keeps the first two operands of a tool
// that takes two paths among its options. Returns -1 when path was taken, 2 (the
// exit status) after "more than two paths given".
//
// parseInt32(text, out) reads a whole decimal number in the signed 32-bit
// range: an optional '-' and digits, nothing before or after. Returns false,
// leaving *out alone, for anything else.
//
// hasExtension(path, extension) is true when the base name of path ends in
// extension (".png", with its dot) in any case, with something before it: a file
// named just ".png" has no extension.
//
// The version comes from the project's CMake version (LEVEL_EDITOR_VERSION).
#pragma once

#include "text/option_scan.h"

#include <cstdint>

int commonOption(const char* tool, const char* usage, int result, const char* argument);
int usageError(const char* tool, const char* message);
int oneOptionalPath(const char* tool, const char* usage, int argc, char** argv, const char* what,
                    const char** path);
struct TwoPaths {
    const char* path[2] = {nullptr, nullptr};
    int count = 0;
};
int takePath(const char* tool, const char* path, TwoPaths* paths);
bool parseInt32(const char* text, int32_t* out);
bool hasExtension(const char* path, const char* extension);
