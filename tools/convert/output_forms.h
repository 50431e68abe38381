// output_forms.h - the forms level-convert writes, listed once.
//
// Row k is the form of ConvertForm value k. The command line takes its --to
// names and its extensions from here (convert_options.cpp), and the conversion
// its writer and the words its messages use (level_convert.cpp). A form added
// to the enum without a row, or a row out of its place, does not compile.
#pragma once

#include "tools/convert/convert_options.h"
#include "tools/convert/map_write.h"

#include <string>

struct OutputForm {
    ConvertForm form;
    const char* name;          // --to NAME
    const char* extensions[2]; // OUT's endings (in any case) that ask for it without --to
    const char* description;   // what is written, for a message: "the TMX map"
    LevelForm writer;          // null: the level file itself, or textconv's own writer
    bool isMap;                // a Tiled map: its tileset names the sheet, its gids are checked
};

extern const OutputForm OUTPUT_FORMS[CONVERT_FORM_COUNT];

// The form OUT's name asks for: the first whose extension OUT's base name ends
// in, else the level file. Refusing names of files no form writes is the
// caller's.
ConvertForm outputFormOfPath(const char* path);

// Every --to name in the table's order, separator between two of them.
std::string outputFormNames(const char* separator);

// The extensions that ask for a form, for a message: ".tmx (TMX map), .tmj or
// .json (JSON map) or .txt (level file)", the level file, which any other name
// also asks for, last.
std::string outputFormExtensions();
