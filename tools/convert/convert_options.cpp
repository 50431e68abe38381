#include "tools/convert/convert_options.h"

#include <cstring>

const char* const CONVERT_USAGE =
    "usage: level-convert IN [OUT] [--to level|rows|tmx|json] [--tiles SHEET]\n"
    "       level-convert --help | --version\n"
    "\n"
    "Converts a level file, a Tiled TMX map or a Tiled JSON map (IN, recognised by\n"
    "its content) into OUT, or standard output for - or no OUT.\n"
    "  --to FORM     level (the editor's file), rows (a level file with a line per\n"
    "                row and slot, for reading and diffs), tmx or json; without it\n"
    "                from OUT's extension: .tmx, .tmj or .json, else level\n"
    "  --tiles SHEET the tile sheet a map's tileset shows (default Tiles.bmp),\n"
    "                written relative to OUT\n"
    "Exit status: 0 converted, 1 IN does not convert or OUT cannot be written,\n"
    "2 a malformed command line.\n";

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

ConvertForm formOfPath(const std::string& path) {
    if (endsWith(path, ".tmx")) return FORM_TMX;
    if (endsWith(path, ".tmj") || endsWith(path, ".json")) return FORM_JSON;
    return FORM_LEVEL;
}

} // namespace

int parseConvertOptions(int argc, char** argv, ConvertOptions* options, std::string* reason) {
    *options = {false, false, nullptr, nullptr, FORM_LEVEL, "Tiles.bmp"};
    static const struct {
        const char* name;
        ConvertForm form;
    } forms[] = {
        {"level", FORM_LEVEL}, {"rows", FORM_ROWS}, {"tmx", FORM_TMX}, {"json", FORM_JSON}};
    bool formGiven = false;
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--version") {
            options->version = true;
        } else if (arg == "--to") {
            formGiven = false;
            for (const auto& f : forms) {
                if (hasValue && std::strcmp(argv[i + 1], f.name) == 0) {
                    options->form = f.form;
                    formGiven = true;
                }
            }
            if (!formGiven) {
                *reason = "--to takes one of level, rows, tmx, json";
                return 1;
            }
            i++;
        } else if (arg == "--tiles") {
            if (!hasValue) {
                *reason = "--tiles takes the path of a tile sheet";
                return 1;
            }
            options->sheetPath = argv[++i];
        } else if (arg == "--") {
            // Everything after it is a path, even when it begins with '-'.
            for (i++; i < argc; i++, positional++) {
                if (positional == 0) options->inPath = argv[i];
                if (positional == 1) options->outPath = argv[i];
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            *reason = "unknown option " + arg;
            return 1;
        } else {
            if (positional == 0) options->inPath = argv[i];
            if (positional == 1) options->outPath = argv[i];
            positional++;
        }
    }
    if (options->help || options->version) return 0;
    if (positional == 0 || positional > 2) {
        *reason = positional == 0 ? "no IN given" : "more than two paths given";
        return 1;
    }
    // IN alone goes to standard output, so that git can run the tool as a
    // textconv filter, which appends the file to the command.
    if (positional == 1) options->outPath = "-";
    if (std::strcmp(options->inPath, "-") == 0) {
        *reason = "IN must be a file; standard input is not read";
        return 1;
    }
    if (!formGiven) options->form = formOfPath(options->outPath);
    return 0;
}
