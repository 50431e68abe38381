/*
 * Turns the argument list into a RenderOptions in one pass: nextOption delivers one result at a
 * time, and readOption either stores it or answers with an exit status. Throughout, -1 means
 * "carry on" and any value from 0 up ends the parse. Checks that depend on the whole command line,
 * such as both paths being there or --view coming with --window, wait until the scan is done,
 * because options and paths may come in any order.
 */
#include "tools/render/render_options.h"

#include "text/quote_text.h"
#include "tools/common/tool_options.h"

#include <cstring>
#include <string>

// The help is these two with the modes' command-line names between them.
static const char* const USAGE_BEFORE_MODES =
    "usage: level-render [options] LEVEL OUT.png\n"
    "Draws a level with the editor's own drawing steps and writes it as a PNG.\n"
    "\n"
    "  --mode MODE        ";
static const char* const USAGE_AFTER_MODES =
    "\n"
    "                     (default preview)\n"
    "  --window           the editor's 640 x 480 frame, status text included, with\n"
    "                     the pointer at the window's top-left corner, instead of\n"
    "                     the whole level\n"
    "  --view X Y         with --window: the view origin (default 0 0); the level's\n"
    "                     point (0, 0) is drawn at window pixel (X, Y), so the frame\n"
    "                     shows \"Mouse at: (-X|-Y)\"\n"
    "  --tiles SHEET.bmp  the tile sheet (default Tiles.bmp in this directory)\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "Example: when the editor, with the pointer at the window's top-left corner,\n"
    "shows \"Mouse at: (-40|-20)\", the same frame is\n"
    "  level-render level.txt frame.png --window --view 40 20\n"
    "\n"
    "Exit status: 0 the image was written, 1 it was not (the reason is printed),\n"
    "2 a malformed command line.\n";

static const char* const TOOL = "level-render";

// These codes share one switch in readOption with the scanner's own results, so they must not
// coincide with them; counting starts at OPTION_OWN and runs upwards from there.
enum { MODE = OPTION_OWN, WINDOW, VIEW, TILES };
// The table can only say that an option takes one value, so the entry for --view covers X and
// readOption fetches Y itself. The empty last entry ends the table.
static const option OPTIONS[] = {{"mode", required_argument, nullptr, MODE},
                                 {"window", no_argument, nullptr, WINDOW},
                                 {"view", required_argument, nullptr, VIEW},
                                 {"tiles", required_argument, nullptr, TILES},
                                 HELP_OPTION,
                                 VERSION_OPTION,
                                 {}};

static int modeError() {
    return usageError(TOOL, ("--mode takes one of " + editModeCommandNames(", ", ", ")).c_str());
}
static int viewError() {
    return usageError(TOOL, "--view takes two whole numbers X Y in the signed 32-bit range");
}
static int tilesError() {
    return usageError(TOOL, "--tiles takes the path of a tile sheet");
}

// One result of nextOption: -1 when it was taken, otherwise the exit status.
static int readOption(OptionScan* scan, int result, RenderOptions* options, bool* viewGiven,
                      TwoPaths* paths) {
    switch (result) {
    case OPTION_OPERAND:
        return takePath(TOOL, scan->value, paths);
    case OPTIONS_END:
        return -1;
    case MODE:
        return editModeOfCommandName(scan->value, &options->mode) ? -1 : modeError();
    case WINDOW:
        options->window = true;
        return -1;
    case VIEW: {
        // X after a blank or an '=', then Y.
        const char* y = takeArgument(scan);
        // The test for a missing Y comes first, so parseInt32 is not called with a null y. If X
        // parses and Y does not, viewX has already been overwritten, but the error status ends the
        // parse.
        if (!y || !parseInt32(scan->value, &options->viewX) || !parseInt32(y, &options->viewY))
            return viewError();
        *viewGiven = true;
        return -1;
    }
    case TILES:
        options->sheetPath = scan->value;
        return -1;
    case OPTION_NO_VALUE:
        // Three options in the table require a value; once MODE and VIEW are ruled out, --tiles is
        // the one left.
        return scan->code == MODE ? modeError() : scan->code == VIEW ? viewError() : tilesError();
    default: {
        // Static, so the text is put together once, the first time a result gets here.
        static const std::string usage =
            USAGE_BEFORE_MODES + editModeCommandNames(", ", " or ") + USAGE_AFTER_MODES;
        return commonOption(TOOL, usage.c_str(), result, scan->argument);
    }
    }
}

int parseRenderOptions(int argc, char** argv, RenderOptions* options) {
    *options = {nullptr, nullptr, Preview, false, 0, 0, "Tiles.bmp"};
    // Kept apart from the numbers because "--view 0 0" stores the same values as the defaults, yet
    // still needs --window.
    bool viewGiven = false;
    TwoPaths paths;
    OptionScan scan;
    startOptionScan(&scan, argc, argv, OPTIONS);
    for (int result; (result = nextOption(&scan)) != OPTIONS_DONE;)
        if (const int status = readOption(&scan, result, options, &viewGiven, &paths); status >= 0)
            return status;
    options->levelPath = paths.path[0];
    options->outputPath = paths.path[1];
    // Must come before outputPath is examined: with a single path given, only levelPath has been
    // supplied.
    if (paths.count < 2)
        return usageError(TOOL, paths.count == 0 ? "no level file given" : "no output file given");
    if (!hasExtension(options->outputPath, ".png"))
        return usageError(TOOL, ("the output is written as a PNG, so its name ends in .png: " +
                                 quoteText(options->outputPath) + " does not")
                                    .c_str());
    // The whole-level image has an origin of its own; a view only means something
    // for the window's frame.
    if (viewGiven && !options->window) return usageError(TOOL, "--view needs --window");
    return -1;
}
