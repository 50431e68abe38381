// tool_options.h - what every command-line tool answers the same way: --help,
// --version and a mistake on the command line.
//
// commonOption(tool, usage, arg) is called by a tool for each argument that
// begins with '-' and is none of its own options:
//   "--help"      prints usage on stdout; returns 0, the tool's exit status
//   "--version"   prints "TOOL VERSION" on stdout; returns 0
//   anything else prints "TOOL: unknown option ARG" and the hint to --help on
//                 stderr; returns 2
// usageError(tool, message) prints "TOOL: MESSAGE" and the hint on stderr and
// returns 2, the exit status of every malformed command line.
//
// oneOptionalPath(tool, usage, argc, argv, what, path) reads the command line
// of a tool that takes only the common options and at most one path: *path is
// left as it is when none is given. Returns -1 when the tool goes on, otherwise
// the exit status to end with (0 after --help or --version, 2 for a mistake;
// "more than one WHAT given" for a second path).
//
// The version comes from the project's CMake version (LEVEL_EDITOR_VERSION).
#pragma once

int commonOption(const char* tool, const char* usage, const char* arg);
int usageError(const char* tool, const char* message);
int oneOptionalPath(const char* tool, const char* usage, int argc, char** argv, const char* what,
                    const char** path);
