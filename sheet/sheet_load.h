// sheet_load.h - the tile sheet as an Allegro bitmap, from bytes that passed
// sheet_check.h.
//
// loadTileSheet reads and checks the file (readSheetFile) and hands Allegro's
// load_bmp_pf those same bytes from memory, through a PACKFILE of our own, so
// that what Allegro reads is exactly what was checked. The bitmap has the
// current colour depth (set it before loading, as masked_blit needs the sheet
// at the frame's depth). Returns null with *reason saying why, in words that
// follow the file's name ("Tiles.bmp is not a regular file: ..."). Used by the
// editor's start-up and level-render.
//
// loadCheckedSheet loads bytes that checkSheetBytes passed (the fuzzer and the
// tests call it directly).
#pragma once

#include <allegro.h>
#include <cstddef>
#include <string>

BITMAP* loadTileSheet(const char* path, std::string* reason);
BITMAP* loadCheckedSheet(const unsigned char* data, size_t size, std::string* reason);
