/*
 * Parses the level-render command line into a RenderOptions and prints nothing: the first mistake
 * ends the parse with 1 and a sentence in *reason. One pass takes options and paths in any order,
 * and the checks that need the whole line follow it. The stored paths point into argv, so argv
 * must outlive the options.
 */
#include "tools/render_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// A const pointer at file scope is local to its file by default; the extern declaration in the
// included header makes this one visible to callers.
const char* const RENDER_USAGE =
    "usage: level-render LEVEL OUT.png [--mode foreground|background|throwers|garbage|preview]\n"
    "                    [--window [--view X Y]] [--tiles SHEET.bmp]\n";

static bool parseMode(const char* name, EditMode* mode) {
    static const struct {
        const char* name;
        EditMode mode;
    } modes[] = {{"foreground", Foreground},
                 {"background", Background},
                 {"throwers", Throwers},
                 {"garbage", Garbage},
                 {"preview", Preview}};
    for (const auto& m : modes) {
        if (std::strcmp(name, m.name) == 0) {
            *mode = m.mode;
            return true;
        }
    }
    return false;
}

// A whole decimal number in the signed 32-bit range, nothing before or after.
static bool parseInt32(const char* text, int32_t* out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // "abc" fails on end == text, "12x" on *end, and 2147483648 on the upper bound, although it
    // fits a long long.
    if (end == text || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

int parseRenderOptions(int argc, char** argv, RenderOptions* options, std::string* reason) {
    *options = {nullptr, nullptr, Preview, false, 0, 0, "Tiles.bmp"};
    bool viewGiven = false;
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // With argc 5 and --view at i = 3, left is 1, so the option is refused before argv is read
        // past its last argument.
        const int left = argc - 1 - i; // arguments after this one
        if (arg == "--mode") {
            if (left < 1 || !parseMode(argv[i + 1], &options->mode)) {
                *reason = "--mode takes one of foreground, background, throwers, garbage, preview";
                return 1;
            }
            i++;
        } else if (arg == "--window") {
            options->window = true;
        } else if (arg == "--view") {
            if (left < 2 || !parseInt32(argv[i + 1], &options->viewX) ||
                !parseInt32(argv[i + 2], &options->viewY)) {
                *reason = "--view takes two whole numbers X Y in the signed 32-bit range";
                return 1;
            }
            viewGiven = true;
            // Steps over both numbers, so a negative one such as -40 is not taken for an unknown
            // option.
            i += 2;
        } else if (arg == "--tiles") {
            if (left < 1) {
                *reason = "--tiles takes the path of a tile sheet";
                return 1;
            }
            options->sheetPath = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            *reason = "unknown option " + arg;
            // A lone "-" is too short for this branch and counts as a path.
            return 1;
        } else if (positional == 0) {
            // Stores argv[i] rather than arg.c_str(), since arg is destroyed at the end of each
            // turn of the loop.
            options->levelPath = argv[i];
            positional++;
        } else if (positional == 1) {
            options->outputPath = argv[i];
            positional++;
        } else {
            *reason = "more than two paths given";
            return 1;
        }
    }
    if (positional < 2) {
        *reason = positional == 0 ? "no level file given" : "no output file given";
        return 1;
    }
    // The whole-level image has an origin of its own; a view only means something
    // for the window's frame.
    if (viewGiven && !options->window) {
        *reason = "--view needs --window";
        return 1;
    }
    return 0;
}
