// text_place.h - the line and column of a byte of a file, for messages that
// say where a reader stopped. Called by the level reader once a file is
// rejected (level/load_messages.cpp), so the reading loop never tracks lines.
//
// placeInFile(fd, offset)
//   Reads the file open at fd again from its start (pread: the file offset is
//   not moved) and counts the line feeds before offset. Returns the 1-based
//   line and byte column of the byte at offset, both 64-bit: a one-line level
//   runs past 2 GiB. A file shorter than offset gives the place just after its
//   last byte read. Nothing fails.
#pragma once

#include <cstdint>

struct TextPlace {
    int64_t line;
    int64_t column;
};

TextPlace placeInFile(int fd, long long offset);
