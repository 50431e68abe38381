// tile_sheet.h - the tile sheet as the tools read it: as the editor does.
//
// loadFrameSheet(path, reason) reads the sheet with the editor's own loader
// (loadTileSheet, sheet/sheet_load.h). Call it with headless Allegro started
// (startHeadlessAllegro), so the sheet comes in at the frame's 32 bits a pixel,
// as masked_blit needs. Returns the bitmap for the caller to destroy, or null
// with *reason a message of its own ("the tile sheet PATH cannot be opened:
// ..."). Used by level-render and level-check.
#pragma once

#include <string>

struct BITMAP;

BITMAP* loadFrameSheet(const char* path, std::string* reason);
