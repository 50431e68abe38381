// tool_options.h - what every command-line tool answers the same way: --help,
// --version and a mistake on the command line.
//
// commonOption(tool, usage, arg) is called by a tool for each argument that
// begins with '-' and is none of its own options:
//   "--help"      prints usage on stdout; returns 0, the tool's exit status
//   "--version"   prints "TOOL VERSION" on stdout; returns 0
//   anything else prints "TOOL: unknown option ARG" and the hint to --help on
//                 stderr; returns 2
// After --help and --version standard output is closed (standard_output.h):
// when what was printed did not get out, the status is 2 and stderr says why.
// usageError(tool, message) prints "TOOL: MESSAGE" and the hint on stderr and
// returns 2, the exit status of every malformed command line.
//
// oneOptionalPath(tool, usage, argc, argv, what, path) reads the command line
// of a tool that takes only the common options and at most one path: *path is
// left as it is when none is given. Returns -1 when the tool goes on, otherwise
// the exit status to end with (0 after --help or --version, 2 for a mistake;
// "more than one WHAT given" for a second path).
//
// optionValue(argc, argv, i, name, value) reads an option that takes a value,
// given as "NAME VALUE" or as "NAME=VALUE" ("--tiles x.bmp", "--tiles=x.bmp").
// Returns 1 when argv[*i] is that option, with *value set and *i on the last
// argument it took; 0 when argv[*i] is something else; -1 when it is the option
// with nothing after it.
//
// TwoPaths, takePath(tool, arg, paths) sorts out the arguments of a tool that
// takes two paths among its options: "--" ends the options, and after it, like
// "-" and anything that does not begin with '-', an argument is the next path.
// Returns 1 when arg was taken (a path, or "--"), 0 when it is an option for
// the tool to read, 2 (the exit status) after "more than two paths given".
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

#include <cstdint>

int commonOption(const char* tool, const char* usage, const char* arg);
int usageError(const char* tool, const char* message);
int oneOptionalPath(const char* tool, const char* usage, int argc, char** argv, const char* what,
                    const char** path);
int optionValue(int argc, char** argv, int* i, const char* name, const char** value);
struct TwoPaths {
    const char* path[2] = {nullptr, nullptr};
    int count = 0;
    bool optionsEnded = false;
};
int takePath(const char* tool, const char* arg, TwoPaths* paths);
bool parseInt32(const char* text, int32_t* out);
bool hasExtension(const char* path, const char* extension);
