// command_line.h - what level-editor answers before it starts: --help and
// --version.
//
// editorCommandLine(argc, argv, firstLevel) is the first call of main and
// reads the first argument only (with text/option_scan.h; no name cut short):
//   "--help"     prints the usage on stdout and returns 0;
//   "--version"  prints "level-editor VERSION" on stdout and returns 0;
//   "--"         ends the options: *firstLevel is set to 2 and -1 returned, so
//                that `level-editor -- --help` opens a level named --help;
//   anything else (none at all, or a path, even one that begins with '-') is
//                a level path as always: *firstLevel is 1, -1 returned.
// Neither answer touches the display or the console. When what was printed
// cannot be written (a closed or full standard output) the status is 2, with
// the reason on stderr.
#pragma once

int editorCommandLine(int argc, char** argv, int* firstLevel);
