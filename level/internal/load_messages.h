// load_messages.h - the parts of loadLevel's messages that say where and what.
//
// Used only by the reader (level_read.cpp), and only once a file is rejected, so
// the loading loop never tracks lines or keeps the text it has read.
//
// placeOf(index, cells)   names the field of the index-th number (0-based) of a
//                         level with cells tiles a layer: "the width",
//                         "the foreground layer (element 3 of 8)".
// quoteToken(fd, offset)  the token at offset in the file, quoted as every
//                         content in a message is (quote_text.h): at most 24 bytes.
// locate(fd, offset, error)  sets error->line and error->column (1-based) of the
//                         byte at offset (text/text_place.h).
#pragma once

#include "level/level_file.h"

#include <string>

// The numbers of the two marker tables, each.
constexpr int MARKER_VALUES = 3 * MARKER_SLOTS;

std::string placeOf(long long index, long long cells);
std::string quoteToken(int fd, long long offset);
void locate(int fd, long long offset, LoadError* error);
