/*
 * Turns the command line into a ConvertOptions in steps whose order matters. The scan passes each
 * result to readOption, which stores option values and gathers the paths without yet knowing which
 * is IN. placePaths then gives the paths their roles, as --new may stand after a path. Last, when
 * --to gave no form, it is taken from the name of the settled outPath. Throughout, -1 means go on
 * and 0 or more is the exit status to end with.
 */
#include "tools/convert/convert_options.h"

#include "text/quote_text.h"
#include "tools/common/tool_options.h"
#include "tools/convert/output_forms.h"

#include <climits>
#include <cstring>
#include <string>

static const char* const CONVERT_USAGE =
    "usage: level-convert IN [OUT] [--to level|rows|tmx|json|textconv] [--tiles SHEET]\n"
    "       level-convert --new W H [OUT] [--to level|rows|tmx|json] [--tiles SHEET]\n"
    "       level-convert --help | --version\n"
    "\n"
    "Converts a level file, a Tiled TMX map or a Tiled JSON map (IN, recognised by\n"
    "its content) into OUT, or standard output for - or no OUT.\n"
    "  --to FORM     level (the editor's file), rows (a level file with a line per\n"
    "                row and slot, for reading and diffs), tmx or json; without it\n"
    "                from OUT's extension, in any case: .tmx, .tmj or .json, else\n"
    "                level (.tsx, .tsj, .tx, .tj, .world and .xml are refused);\n"
    "                textconv: for git diffs, a level's rows, any other file as it\n"
    "                is after a line saying why (never fails on what IN holds)\n"
    "  --tiles SHEET the tile sheet a map's tileset shows (default Tiles.bmp),\n"
    "                written relative to OUT\n"
    "  --new W H     instead of IN, an empty level of W x H cells, to start a level\n"
    "                in Tiled (level-convert --new 20 15 level.tmx); OUT must not\n"
    "                exist yet\n"
    "  --help        print this help and exit\n"
    "  --version     print the version and exit\n"
    "Exit status: 0 converted, 1 IN does not convert or OUT cannot be written,\n"
    "2 a malformed command line.\n";

namespace {

const char* const TOOL = "level-convert";

// The output form OUT's name asks for; false for a name that asks for a file
// level-convert does not write.
bool formOfPath(const char* path, ConvertForm* form) {
    // These are looked for first because outputFormOfPath has no way to refuse a name: its result
    // is stored as the form whatever the path is.
    static const char* const notWritten[] = {".tsx", ".tsj", ".tx", ".tj", ".world", ".xml"};
    for (const char* extension : notWritten)
        if (hasExtension(path, extension)) return false;
    *form = outputFormOfPath(path);
    return true;
}

// A size of --new: a whole number from 1.
bool parseSize(const char* text, int32_t* size) {
    int32_t value = 0;
    if (*text == '-' || !parseInt32(text, &value) || value < 1) return false;
    *size = value;
    return true;
}

// The form --to names.
bool parseForm(const char* name, ConvertForm* form) {
    for (const OutputForm& f : OUTPUT_FORMS) {
        // The match is exact, so "--to TMX" is refused although an extension may be in any case.
        if (std::strcmp(name, f.name) == 0) {
            *form = f.form;
            return true;
        }
    }
    return false;
}

// The numbers start at OPTION_OWN so that readOption's switch can tell these options from the
// scanner's other results.
enum { TO = OPTION_OWN, NEW, TILES };
// "new" is declared without an argument because an option entry can ask for one value at most;
// readNewSize takes the two words after it itself.
const option OPTIONS[] = {{"to", required_argument, nullptr, TO},
                          {"new", no_argument, nullptr, NEW},
                          {"tiles", required_argument, nullptr, TILES},
                          HELP_OPTION,
                          VERSION_OPTION,
                          {}};

// Shared by a --to with no value and a --to with an unknown one, so both list the accepted names.
int toError() {
    return usageError(TOOL, ("--to takes one of " + outputFormNames(", ")).c_str());
}

// --new W H: the two arguments after it. -1 when they are a size, else the exit
// status.
int readNewSize(OptionScan* scan, ConvertOptions* options) {
    const char* width = takeArgument(scan);
    // The height is asked for only when a width was there, and a null height then stands for
    // either one missing.
    const char* height = width ? takeArgument(scan) : nullptr;
    if (!height || !parseSize(width, &options->newWidth) || !parseSize(height, &options->newHeight))
        return usageError(TOOL, "--new takes a width and a height, whole numbers from 1");
    // The product is taken in 64 bits, since two valid sizes can pass the 32-bit range: 46341 x
    // 46341 is 2147488281, just over the limit, while 46340 x 46340 fits.
    if (int64_t(options->newWidth) * options->newHeight > INT32_MAX)
        return usageError(TOOL, ("--new " + std::to_string(options->newWidth) + " " +
                                 std::to_string(options->newHeight) +
                                 ": a level holds at most 2147483647 cells")
                                    .c_str());
    options->makeNew = true;
    return -1;
}

// One result of nextOption: -1 when it was taken, otherwise the exit status.
int readOption(OptionScan* scan, int result, ConvertOptions* options, bool* formGiven,
               TwoPaths* paths) {
    switch (result) {
    case OPTION_OPERAND:
        return takePath(TOOL, scan->value, paths);
    // The "--" itself carries nothing to store; the scan simply goes on to what follows it.
    case OPTIONS_END:
        return -1;
    case TO:
        *formGiven = parseForm(scan->value, &options->form);
        // Once set, formGiven keeps the form from being taken from OUT's name. A repeated --to
        // replaces the earlier form.
        return *formGiven ? -1 : toError();
    case NEW:
        return readNewSize(scan, options);
    case TILES:
        options->sheetPath = scan->value;
        return -1;
    case OPTION_NO_VALUE:
        // Of the options in the table only --to and --tiles require a value, so a code other than
        // TO means --tiles.
        return scan->code == TO ? toError()
                                : usageError(TOOL, "--tiles takes the path of a tile sheet");
    default:
        return commonOption(TOOL, CONVERT_USAGE, result, scan->argument);
    }
}

// IN and OUT from the paths given: -1, or the exit status of a mistake.
int placePaths(const TwoPaths& paths, ConvertOptions* options) {
    // This is the reading without --new; a path that was not given stays null until a default
    // replaces it below.
    options->inPath = paths.path[0];
    options->outPath = paths.path[1];
    if (options->makeNew) {
        // The one path is OUT; none is standard output.
        if (paths.count > 1) return usageError(TOOL, "--new takes no IN, only OUT");
        // With "--new 20 15 level.tmx" the scan has put level.tmx in the first place, so it moves
        // from inPath to outPath before inPath is cleared.
        options->outPath = paths.count == 1 ? options->inPath : "-";
        options->inPath = nullptr;
        // The form can be FORM_TEXTCONV here only through --to, as OUT's name has not been
        // consulted yet.
        if (options->form == FORM_TEXTCONV)
            return usageError(TOOL, "--new writes a level; textconv is git's view of a file");
        return -1;
    }
    if (paths.count == 0) return usageError(TOOL, "no IN given");
    // IN alone goes to standard output, so that git can run the tool as a
    // textconv filter, which appends the file to the command.
    if (paths.count == 1) options->outPath = "-";
    // Only IN is refused as "-"; the same word as OUT means standard output.
    if (std::strcmp(options->inPath, "-") == 0)
        return usageError(TOOL, "IN must be a file; standard input is not read");
    return -1;
}

} // namespace

int parseConvertOptions(int argc, char** argv, ConvertOptions* options) {
    *options = {nullptr, false, 0, 0, nullptr, FORM_LEVEL, "Tiles.bmp"};
    bool formGiven = false;
    TwoPaths paths;
    OptionScan scan;
    startOptionScan(&scan, argc, argv, OPTIONS);
    // The test is for 0 or more, not for nonzero, because --help and --version end the run with
    // status 0.
    for (int result; (result = nextOption(&scan)) != OPTIONS_DONE;)
        if (const int status = readOption(&scan, result, options, &formGiven, &paths); status >= 0)
            return status;
    if (const int status = placePaths(paths, options); status >= 0) return status;
    // An explicit --to skips formOfPath and with it the refused extensions, so "out.xml --to tmx"
    // is accepted.
    if (!formGiven && !formOfPath(options->outPath, &options->form))
        return usageError(TOOL, (quoteText(options->outPath) +
                                 ": no form of that name is written; name OUT " +
                                 outputFormExtensions() + ", or give --to")
                                    .c_str());
    return -1;
}
