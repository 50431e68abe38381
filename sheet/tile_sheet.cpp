/*
 * Loads a sheet through loadTileSheet, turns a failure's reason into a full message naming the
 * path, and refuses a bitmap of another depth.
 */
#include "sheet/tile_sheet.h"

#include "sheet/sheet_load.h"
#include "text/quote_text.h"

#include <allegro.h>

BITMAP* loadFrameSheet(const char* path, std::string* reason) {
    BITMAP* sheet = loadTileSheet(path, reason);
    if (!sheet) {
        *reason = "the tile sheet " + quoteText(path) + " " + *reason;
        return nullptr;
    }
    if (bitmap_color_depth(sheet) != 32) {
        // The caller gets null, so the bitmap must be freed here or it leaks.
        destroy_bitmap(sheet);
        *reason = "the tile sheet " + quoteText(path) + " did not convert to 32 bits a pixel";
        return nullptr;
    }
    return sheet;
}
