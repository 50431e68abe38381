// render_options.h - the command line of level-render.
//
//   level-render [options] LEVEL OUT.png
//   options: --mode MODE (a command-line name of EDIT_MODES, editor_state.h)
//            --window [--view X Y]   --tiles SHEET.bmp   --help   --version
//
// Options may stand before, between or after the two paths, with their value
// after a blank or an '=' (--view=X Y); "--" ends them.
// parseRenderOptions returns -1 when the command line asks for an image, with
// *options filled in. Otherwise it has printed what was asked for (--help,
// --version on stdout) or what is wrong (on stderr, with the hint to --help) and
// returns the exit status: 0 or 2.
#pragma once

#include "frame/editor_state.h"

#include <cstdint>

struct RenderOptions {
    const char* levelPath;
    const char* outputPath; // ends in ".png" (in any case), with a name before it
    EditMode mode;          // Preview unless --mode says otherwise
    bool window;            // the editor's 640 x 480 frame instead of the whole level
    int32_t viewX, viewY;   // view origin of the frame; 0 0 unless --view
    const char* sheetPath;  // "Tiles.bmp" unless --tiles
};

int parseRenderOptions(int argc, char** argv, RenderOptions* options);
