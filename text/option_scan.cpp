#include "text/option_scan.h"

#include <cstring>

// A leading '-' keeps the arguments in their order (each operand returned as
// OPTION_OPERAND, so that a mistake is reported where it stands on the command
// line), and then ':' returns OPTION_NO_VALUE for a missing value. No short
// options.
static const char* const SHORT_OPTIONS = "-:";

void startOptionScan(OptionScan* scan, int argc, char** argv, const option* table) {
    *scan = {argc, argv, table, nullptr, nullptr, 0, false};
    optind = 0;
    opterr = 0;
}

// getopt_long also takes a name cut short when it fits one option only; the
// programs take every name whole.
static bool namedExactly(const char* argument, const option* table) {
    if (std::strncmp(argument, "--", 2) != 0) return false;
    const char* name = argument + 2;
    const size_t length = std::strcspn(name, "=");
    for (const option* o = table; o->name; o++)
        if (std::strlen(o->name) == length && std::strncmp(o->name, name, length) == 0) return true;
    return false;
}

int nextOption(OptionScan* scan) {
    scan->argument = scan->value = nullptr;
    // Until the first call optind is 0, glibc's sign to start afresh at 1.
    const int at = optind == 0 ? 1 : optind;
    if (at < scan->argc) scan->argument = scan->argv[at];
    if (scan->ended) {
        if (at >= scan->argc) return OPTIONS_DONE;
        optind = at + 1;
        scan->value = scan->argument;
        return OPTION_OPERAND;
    }
    const int code = getopt_long(scan->argc, scan->argv, SHORT_OPTIONS, scan->table, nullptr);
    switch (code) {
    case -1:
        if (!scan->argument || std::strcmp(scan->argument, "--") != 0) return OPTIONS_DONE;
        // getopt_long has stepped over "--" and stops: the rest are operands.
        scan->ended = true;
        return OPTIONS_END;
    case OPTION_OPERAND:
        scan->value = optarg;
        return OPTION_OPERAND;
    case OPTION_UNKNOWN:
        return OPTION_UNKNOWN;
    case OPTION_NO_VALUE:
        scan->code = optopt;
        return namedExactly(scan->argument, scan->table) ? OPTION_NO_VALUE : OPTION_UNKNOWN;
    default:
        if (!namedExactly(scan->argument, scan->table)) return OPTION_UNKNOWN;
        scan->value = optarg;
        return code;
    }
}

const char* takeArgument(OptionScan* scan) {
    if (optind >= scan->argc) return nullptr;
    return scan->argv[optind++];
}
