// Tile layers: 48 x 48 images on a 32-pixel grid, so each image reaches into the
// cells right of and below its own. Rows are painted from the bottom up and each
// row from left to right, which puts a higher row over the rows below it and the
// right image over the left one.
#include "frame/draw_span.h"
#include "frame/draw_steps.h"

#include <allegro.h>

void drawTileLayer(const Editor& editor, const TileLayer& layer) {
    BITMAP* sheet = editor.tileSheet;
    BITMAP* target = editor.backBuffer;
    const int64_t width = editor.level.width;
    const int64_t height = editor.level.height;
    if (!sheet) return;
    // A layer that does not hold exactly width x height numbers is not read at all.
    if (width <= 0 || height <= 0 || layer.size() != uint64_t(width * height)) return;

    // Only cells whose image can reach the buffer; any other would be clipped
    // away whole, so skipping it leaves every pixel as the full traversal makes it.
    const DrawSpan columns = visibleSpan(editor.viewX, width, TILE_SIZE, target->w);
    const DrawSpan rows = visibleSpan(editor.viewY, height, TILE_SIZE, target->h);
    for (int64_t r = rows.last; r >= rows.first; r--) {
        for (int64_t c = columns.first; c <= columns.last; c++) {
            const int32_t n = layer[size_t(r * width + c)];
            if (n == 0) continue;
            // Truncating div and mod: every n <= -1 lands at -48 or less on one
            // axis, and masked_blit clips that to nothing.
            const int64_t image = int64_t(n) - 1;
            const int64_t sx = TILE_SIZE * (image % SHEET_COLUMNS);
            const int64_t sy = TILE_SIZE * (image / SHEET_COLUMNS);
            // masked_blit would clip a rectangle wholly off the sheet to nothing;
            // skipping it here keeps huge tile numbers within int.
            if (!boxMeetsBitmap(sx, sy, sx + TILE_SIZE - 1, sy + TILE_SIZE - 1, sheet->w, sheet->h))
                continue;
            masked_blit(sheet, target, int(sx), int(sy), int(editor.viewX + CELL_SIZE * c),
                        int(editor.viewY + CELL_SIZE * r), TILE_SIZE, TILE_SIZE);
        }
    }
}
