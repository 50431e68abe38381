// render_options.h - the command line of level-render.
//
//   level-render LEVEL OUT.png [--mode foreground|background|throwers|garbage|preview]
//                [--window [--view X Y]] [--tiles SHEET.bmp]
//
// Options may stand before, between or after the two paths. parseRenderOptions
// returns 0 with *options filled in, or 1 with *reason saying what is wrong with
// the command line (the caller prints it with the usage text).
#pragma once

#include "editor/editor_state.h"

#include <cstdint>
#include <string>

struct RenderOptions {
    const char* levelPath;
    const char* outputPath;
    EditMode mode;         // Preview unless --mode says otherwise
    bool window;           // the editor's 640 x 480 frame instead of the whole level
    int32_t viewX, viewY;  // view origin of the frame; 0 0 unless --view
    const char* sheetPath; // "Tiles.bmp" unless --tiles
};

extern const char* const RENDER_USAGE;

int parseRenderOptions(int argc, char** argv, RenderOptions* options, std::string* reason);
