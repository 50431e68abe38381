// convert_options.h - the command line of level-convert.
//
//   level-convert IN [OUT] [--to level|rows|tmx|json] [--tiles SHEET]
//   level-convert --help | --version
//
// Options may stand before, between or after the two paths. Without --to the
// output form follows OUT's extension: .tmx a TMX map, .tmj or .json a JSON map,
// anything else (and "-", standard output, which is also where output goes
// when OUT is left out) a level file.
//
// parseConvertOptions returns 0 with *options filled in, or 1 with *reason
// saying what is wrong with the command line.
#pragma once

#include <string>

enum ConvertForm { FORM_LEVEL, FORM_ROWS, FORM_TMX, FORM_JSON };

struct ConvertOptions {
    bool help, version; // print that and stop; no paths needed
    const char* inPath;
    const char* outPath; // "-" is standard output
    ConvertForm form;
    const char* sheetPath; // "Tiles.bmp" unless --tiles
};

extern const char* const CONVERT_USAGE;

int parseConvertOptions(int argc, char** argv, ConvertOptions* options, std::string* reason);
