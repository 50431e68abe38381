// convert_options.h - the command line of level-convert.
//
//   level-convert IN [OUT] [--to level|rows|tmx|json|textconv] [--tiles SHEET]
//   level-convert --new W H [OUT] [--to level|rows|tmx|json] [--tiles SHEET]
//   level-convert --help | --version
//
// --new stands for IN: an empty level of W x H cells (every tile 0, no
// markers, header values 0), so that a level can be started in Tiled. W and H
// are whole numbers from 1 with W x H within the signed 32-bit range, as the
// level reader allows.
// Options may stand before, between or after the two paths, with their value
// after a blank or an '='; "--" ends them. Without --to the output form follows
// OUT's extension, in any case: .tmx a TMX map, .tmj or .json a JSON map; the
// extensions of Tiled's other files and of XML (.tsx, .tsj, .tx, .tj, .world,
// .xml) are refused, since no such file is written; anything else (and "-",
// standard output, which is also where output goes when OUT is left out) a
// level file.
//
// parseConvertOptions returns -1 with *options filled in when there is
// something to convert. Otherwise it has printed what was asked for (--help,
// --version on stdout) or what is wrong (on stderr, with the hint to --help;
// tool_options.h) and returns the exit status: 0 or 2.
#pragma once

#include <cstdint>

// FORM_TEXTCONV is git's view of any file (level_textconv.h). Each has its row
// in OUTPUT_FORMS (output_forms.h).
enum ConvertForm { FORM_LEVEL, FORM_ROWS, FORM_TMX, FORM_JSON, FORM_TEXTCONV, CONVERT_FORM_COUNT };

struct ConvertOptions {
    const char* inPath; // null with --new
    bool makeNew;       // --new: an empty level of newWidth x newHeight
    int32_t newWidth, newHeight;
    const char* outPath; // "-" is standard output
    ConvertForm form;
    const char* sheetPath; // "Tiles.bmp" unless --tiles
};

int parseConvertOptions(int argc, char** argv, ConvertOptions* options);
