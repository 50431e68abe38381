// option_scan.h - the one reading of a command line: glibc's getopt_long over a
// program's table of options, one argument at a time, in the order given.
//
// Called by every program's option parser (level-editor's command_line.cpp,
// the tools through tools/common/tool_options.h). A table is getopt_long's
// `struct option` rows, {"tiles", required_argument, nullptr, CODE}, ended by a
// row of zeros; HELP_OPTION and VERSION_OPTION are the rows every program has,
// and a program's own codes start at OPTION_OWN.
//
// startOptionScan(scan, argc, argv, table) resets getopt (optind = 0, glibc's
// full reset, so that a command line can be read again in the same process;
// opterr = 0: the programs print their own messages).
//
// nextOption(scan) reads the next argument and returns
//   an option's code   named exactly, with its value in scan->value: after an
//                      '=' ("--tiles=x.bmp", "--tiles=" is the empty value) or
//                      the next argument as it is ("--tiles x.bmp"; also when
//                      that one begins with '-'); null for an option without
//   OPTION_OPERAND     an argument that is no option, in scan->value: one that
//                      does not begin with '-', "-" itself, or any after "--"
//   OPTIONS_END        the first "--": every later argument is an OPTION_OPERAND
//   OPTION_UNKNOWN     scan->argument is none of the table's options: an unknown
//                      name, a short option ("-h"), a value given to an option
//                      that takes none ("--help=all"), or a name cut short:
//                      getopt_long's abbreviations ("--ti" for "--tiles") are
//                      not taken
//   OPTION_NO_VALUE    an option that takes a value ended the command line;
//                      scan->code is the option's code
//   OPTIONS_DONE       no argument is left.
// scan->argument is the argument the result came from ("--tiles=x.bmp",
// "--bogus"), null after OPTIONS_DONE. Nothing is reordered: arguments come in
// their order, whatever POSIXLY_CORRECT says. After OPTION_UNKNOWN the scan is
// over (what follows a bad short option is not read).
//
// takeArgument(scan) takes the argument after an option's value as it is (Y of
// "--view X Y", W and H of "--new W H"), null when there is none.
#pragma once

#include <getopt.h>

enum {
    OPTIONS_DONE = -1,
    OPTION_OPERAND = 1, // what getopt_long returns for one in the order given
    OPTIONS_END = 2,
    OPTION_NO_VALUE = ':',
    OPTION_UNKNOWN = '?',
    OPTION_HELP = 256,
    OPTION_VERSION,
    OPTION_OWN,
};

constexpr option HELP_OPTION = {"help", no_argument, nullptr, OPTION_HELP};
constexpr option VERSION_OPTION = {"version", no_argument, nullptr, OPTION_VERSION};

struct OptionScan {
    int argc;
    char** argv;
    const option* table;
    const char* argument; // the argument read last
    const char* value;    // its value, or the operand itself
    int code;             // the option without its value, after OPTION_NO_VALUE
    bool ended;           // "--" has been read
};

void startOptionScan(OptionScan* scan, int argc, char** argv, const option* table);
int nextOption(OptionScan* scan);
const char* takeArgument(OptionScan* scan);
