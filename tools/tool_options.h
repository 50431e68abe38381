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
// The version comes from the project's CMake version (LEVEL_EDITOR_VERSION).
#pragma once

int commonOption(const char* tool, const char* usage, const char* arg);
int usageError(const char* tool, const char* message);
